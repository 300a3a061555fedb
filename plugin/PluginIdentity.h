#pragma once

// The plug-in's identity as the adapter uses it at run time; the same values configure JUCE's
// VST3 client at build time (plugin/CMakeLists.txt).
//
// Threading: constants and pure functions. Allocation: none.

#include "plugin/StateChunk.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace quen::identity
{
inline constexpr const char* manufacturer = "Quen Digital";
inline constexpr const char* productName = "Reclarus 3";   // wrapper name, settings and translation files
inline constexpr const char* versionText = "3.0.4";
inline constexpr std::int32_t manufacturerCode = fourCharCode("QUEN");   // also the state chunk's magic
inline constexpr std::int32_t pluginCode = fourCharCode("RCL3");
inline constexpr int maximumChannels = 14;
} // namespace quen::identity

namespace quen
{
// (a << 16) + (b << 8) + c for the text "a.b.c"; missing parts count 0, and each part is JUCE's
// integer value of its text (0 when it has no digits). "3.0.4" gives 0x30004.
std::int32_t versionNumberFromText(const juce::String& versionText);

// The integer value of the text up to its first "." (all of it when there is none).
int majorVersionFromText(const juce::String& versionText);
} // namespace quen
