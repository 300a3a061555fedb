#pragma once

// The process-wide translation hook of the processing layers, and the user-interface language.
//
// Texts of the processing layers that reach the user (speaker names, "Off"/"On", value texts,
// settings labels) pass through translate(); the host adapter installs a hook backed by the loaded
// translation file. Without a hook translate returns its argument.
//
//     quen::editing::setTranslationFunction([](const std::string& s) { return lookUp(s); });
//     std::string label = quen::editing::translate("Off");
//
// The language is property 4 of the process-wide properties (PropertyContainer.h); its codes:
// en, de, fr, es, it, zh-hans, zh-hant, jp (Japanese is also selected by "ja"; its code stays
// "jp").
//
// Threading: the hook may be replaced while other threads, the audio thread included, call
// translate: each call takes a reference to the installed hook (under an internal spin lock held
// for a pointer copy only) and runs on it; a replaced hook is destroyed when the last call on it
// has returned. The language property has no lock; it is written and read
// on the thread that creates plug-in instances.
// Allocation: translate returns a new text, and takes the hook's reference without allocating;
// setTranslationFunction allocates.

#include "framework/UILanguage.h"

#include <functional>
#include <string>

namespace quen::editing
{
using TranslationFunction = std::function<std::string(const std::string&)>;

// Replaces the hook; an empty function removes it.
void setTranslationFunction(TranslationFunction function);

// The hook's result for text, or text itself when no hook is installed.
std::string translate(const std::string& text);

// The code of the stored language; "en" when none is stored or the value is no language.
std::string getUILanguageCode();

// Stores the language of code (exact, case-sensitive match; any other text selects English) as
// property 4 of the process-wide properties, which notifies their listeners.
void setUILanguageCode(const std::string& code);

// The language of a code, and the code of a language, as above.
UILanguage languageFromCode(const std::string& code);
std::string codeOfLanguage(UILanguage language);

// The key of the language in the process-wide properties.
inline constexpr int uiLanguagePropertyId = 4;
} // namespace quen::editing
