#pragma once

// The languages of the user interface, stored as a 32-bit value (in settings files and as
// property 4 of the process-wide properties). Translation.h maps them to and from their codes.

#include <cstdint>

namespace quen::editing
{
enum class UILanguage : std::int32_t
{
    english = 0,            // "en"
    german = 1,             // "de"
    french = 2,             // "fr"
    spanish = 3,            // "es"
    italian = 4,            // "it"
    simplifiedChinese = 5,  // "zh-hans"
    traditionalChinese = 6, // "zh-hant"
    japanese = 7,           // "jp"
};
} // namespace quen::editing
