#pragma once

// The user-interface language and its translations, chosen for the whole module each time a
// plug-in instance is created.
//
// Language code: the "UI-Language" value of the settings file when it looks like a language tag,
// otherwise the default code of the user's display language: "zh" becomes "zh-hant" with the
// script Hant or a region HK, TW or MO (any case) and "zh-hans" otherwise; any other language is
// its first subtag ("de-DE" gives "de").
//
// Translation file: <common data folder>/Quen Digital/<product, ":" as blank>/Localization/
// <product without blanks and ":">_<code>.loc, in JUCE's LocalisedStrings format (keys compared
// ignoring case). It is sought for the processor's name, then the settings name, then "Sonivela"
// (the maker's audio editor, whose files serve its plug-ins too).
//
//     quen::localisation::initialiseLocalisation("Reclarus 3", "Reclarus 3", settings, environment);
//     juce::translate("Reset");                      // "Zurücksetzen" with the German file
//     quen::editing::translate("Off");               // "Aus": the hook reads the same mappings
//
// Both routes end in JUCE's current mappings: the hook that the framework's texts pass through
// (Translation.h) is installed once per module and reads whatever mappings are current, so it is
// never replaced while other threads may call it.
//
// The translation file is untrusted: it is read only when it is at most maxFileBytes long and
// valid UTF-8; a line that begins with a quote is kept only when it has the complete form
// "text" = "translation" (JUCE's reader would otherwise read past the end of the line).
//
// Threading: initialiseLocalisation runs on the thread that creates instances (the host's main
// thread); JUCE's translate guards its mappings with its own lock, so both routes may be called
// from any thread. Allocation: everything here allocates.

#include "plugin/PluginEnvironment.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace quen::localisation
{
inline constexpr const char* languageKey = "UI-Language";
inline constexpr std::int64_t maxFileBytes = std::int64_t{1} << 20;

// The language of a POSIX locale: the first non-empty of LC_ALL, LC_MESSAGES and LANG, without
// its codeset and modifier, "_" as "-" ("zh_TW.UTF-8" gives "zh-TW"); "en" for "C", "POSIX",
// nothing, or a value that is no language tag. getVariable returns null for an unset variable.
juce::String displayLanguageFromLocale(const std::function<const char*(const char*)>& getVariable);

// The same from the process's environment.
juce::String systemDisplayLanguage();

// Two or three ASCII letters, then at most two "-" subtags of ASCII letters and digits.
bool looksLikeLanguageTag(const juce::String& text);

// The default code of a display language (see above).
juce::String defaultLanguageCode(const juce::String& displayLanguage);

// The settings file's code when it is present and looks like a language tag, else the default.
juce::String chooseLanguageCode(const juce::String& displayLanguage, const juce::PropertySet& settings);

// The translation file of product and code below commonDataFolder.
juce::File getLocalisationFile(const juce::String& productName, const juce::String& code,
                               const juce::File& commonDataFolder);

// The first that exists of the files for processorName, settingsName and "Sonivela"; the last
// candidate (which does not exist) when none does.
juce::File findLocalisationFile(const juce::String& processorName, const juce::String& settingsName,
                                const juce::String& code, const juce::File& commonDataFolder);

// The translations of a file; null when it is missing or refused (see above).
std::unique_ptr<juce::LocalisedStrings> loadTranslations(const juce::File& file);

// The text JUCE's reader may be given: only the lines it reads completely.
juce::String keepCompleteLines(const juce::String& text);

// Installs the framework's translation hook (through juce::translate) once per module.
void installTranslationHook();

// Chooses the code, stores the language (setUILanguageCode), makes the file's translations JUCE's
// current mappings (none without a file) and installs the hook. Returns the code.
juce::String initialiseLocalisation(const juce::String& processorName, const juce::String& settingsName,
                                    const juce::PropertySet& settings, const PluginEnvironment& environment);
} // namespace quen::localisation
