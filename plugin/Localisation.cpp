/*
 * Turns the display language and the settings into a language code, finds the matching translation
 * file and makes its texts JUCE's current mappings. initialiseLocalisation runs these steps in
 * order; a stored code that is no language tag gives way to the default, and a missing or refused
 * file leaves the texts untranslated. File content passes loadTranslations and keepCompleteLines
 * before JUCE parses it. The mappings and the hook are shared by the whole module.
 */
#include "plugin/Localisation.h"

#include "framework/FileBytes.h"
#include "framework/Translation.h"

#include <cstdlib>
#include <mutex>

namespace quen::localisation
{
namespace
{
bool isAsciiLetter(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// The index of the quote that closes a text starting at start (one that no backslash precedes), as
// JUCE's reader finds it; -1 when the line ends first.
int findClosingQuote(const juce::String& line, int start)
{
    // Starting from 0 lets a quote at start itself close an empty text. Just one preceding
    // character counts, so a quote after two backslashes does not close.
    juce::juce_wchar last = 0;
    for (int i = start; i < line.length(); ++i)
    {
        const auto c = line[i];
        if (c == '"' && last != '\\')
            return i;
        last = c;
    }
    return -1;
}

// "text" = "translation": JUCE's reader looks for four quotes; with fewer it reads past the end.
bool isCompleteEntry(const juce::String& line)
{
    // Index 0 is the opening quote that keepCompleteLines has already seen. For "a" = "b" the
    // three searches give 2, 6 and 8; without the last quote the third one fails.
    const int closeText = findClosingQuote(line, 1);
    if (closeText < 0)
        return false;
    const int openTranslation = findClosingQuote(line, closeText + 1);
    return openTranslation >= 0 && findClosingQuote(line, openTranslation + 1) >= 0;
}
} // namespace

juce::String displayLanguageFromLocale(const std::function<const char*(const char*)>& getVariable)
{
    juce::String locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getVariable(name);
        if (value != nullptr && *value != 0)
        {
            locale = juce::String::fromUTF8(value);
            // The first non-empty variable settles it even when its value is unusable: LC_ALL=C
            // with LANG=de_DE.UTF-8 gives "en".
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    const auto language = locale.upToFirstOccurrenceOf(".", false, false)
                              .upToFirstOccurrenceOf("@", false, false)
                              .replaceCharacter('_', '-');
    if (language == "C" || language == "POSIX" || !looksLikeLanguageTag(language))
        return "en";
    return language;
}

juce::String systemDisplayLanguage()
{
    return displayLanguageFromLocale([](const char* name) { return std::getenv(name); });
}

bool looksLikeLanguageTag(const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens(text, "-", "");
    if (parts.size() < 1 || parts.size() > 3)
        return false;
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];
        // Neighbouring or trailing hyphens yield empty tokens, so "de-" and "de--AT" fail here.
        // Digits pass from the second subtag on, as in "es-419".
        if (i == 0 ? (part.length() < 2 || part.length() > 3) : part.isEmpty())
            return false;
        for (const auto c : part)
            if (!isAsciiLetter(c) && !(i > 0 && isAsciiDigit(c)))
                return false;
    }
    return true;
}

juce::String defaultLanguageCode(const juce::String& displayLanguage)
{
    const auto parts = juce::StringArray::fromTokens(displayLanguage, "-", "");
    const auto language = parts.isEmpty() ? juce::String("en") : parts[0];
    if (!language.equalsIgnoreCase("zh"))
        return language;

    // An explicit script decides; otherwise the region.
    for (int i = 1; i < parts.size(); ++i)
    {
        if (parts[i].equalsIgnoreCase("hant"))
            return "zh-hant";
        if (parts[i].equalsIgnoreCase("hans"))
            return "zh-hans";
    }
    // Reached only when no subtag names a script: "zh-Hans-HK" has already returned "zh-hans",
    // while "zh-HK" becomes "zh-hant" here.
    for (int i = 1; i < parts.size(); ++i)
        for (const char* region : {"hk", "tw", "mo"})
            if (parts[i].equalsIgnoreCase(region))
                return "zh-hant";
    return "zh-hans";
}

juce::String chooseLanguageCode(const juce::String& displayLanguage, const juce::PropertySet& settings)
{
    if (settings.containsKey(languageKey))
    {
        const auto stored = settings.getValue(languageKey);
        // A stored tag is returned as written, not reduced to a default code: "de-AT" stays
        // "de-AT". The check also keeps slashes and dots in the settings out of the file name.
        if (looksLikeLanguageTag(stored))
            return stored;
    }
    return defaultLanguageCode(displayLanguage);
}

juce::File getLocalisationFile(const juce::String& productName, const juce::String& code,
                               const juce::File& commonDataFolder)
{
    return commonDataFolder.getChildFile("Quen Digital")
        .getChildFile(productName.replaceCharacter(':', ' '))
        .getChildFile("Localization")
        .getChildFile(productName.removeCharacters(" :") + "_" + code + ".loc");
}

juce::File findLocalisationFile(const juce::String& processorName, const juce::String& settingsName,
                                const juce::String& code, const juce::File& commonDataFolder)
{
    for (const auto& product : {processorName, settingsName})
    {
        const auto file = getLocalisationFile(product, code, commonDataFolder);
        if (file.existsAsFile())
            return file;
    }
    return getLocalisationFile("Sonivela", code, commonDataFolder);
}

juce::String keepCompleteLines(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    juce::StringArray kept;
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim(); // as JUCE's reader sees the line
        // Lines without a leading quote stay, since JUCE's format also has "language:" and
        // "countries:" lines. An incomplete entry costs just its own line.
        if (!trimmed.startsWithChar('"') || isCompleteEntry(trimmed))
            kept.add(trimmed);
    }
    return kept.joinIntoString("\n");
}

std::unique_ptr<juce::LocalisedStrings> loadTranslations(const juce::File& file)
{
    const auto data = files::readFileBytes(file, maxFileBytes);
    if (!data)
        return nullptr;

    auto* bytes = static_cast<const char*>(data->getData());
    auto size = static_cast<int>(data->getSize());
    // A byte order mark left in place would stand before the first line's opening quote, and that
    // entry would not be recognised.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(bytes))
    {
        bytes += 3;
        size -= 3;
    }
    // JUCE's UTF-8 check and string conversion stop at a zero byte, so the rest of such a file
    // would be dropped unnoticed.
    for (int i = 0; i < size; ++i)
        if (bytes[i] == 0)
            return nullptr;
    if (!juce::CharPointer_UTF8::isValidString(bytes, size))
        return nullptr;

    return std::make_unique<juce::LocalisedStrings>(keepCompleteLines(juce::String::fromUTF8(bytes, size)), true);
}

void installTranslationHook()
{
    static std::once_flag installed;
    // Later calls do nothing. The hook holds no mappings and asks juce::translate each time, so a
    // new language needs no second installation.
    std::call_once(installed, [] {
        editing::setTranslationFunction([](const std::string& text) {
            return juce::translate(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))).toStdString();
        });
    });
}

juce::String initialiseLocalisation(const juce::String& processorName, const juce::String& settingsName,
                                    const juce::PropertySet& settings, const PluginEnvironment& environment)
{
    const auto display = environment.displayLanguage ? environment.displayLanguage() : juce::String("en");
    const auto code = chooseLanguageCode(display, settings);
    const auto file = findLocalisationFile(processorName, settingsName, code, environment.commonDataFolder);

    editing::setUILanguageCode(code.toStdString());
    // setCurrentMappings takes ownership of the raw pointer and deletes the previous mappings,
    // hence release. Passing null matters too: it clears the language an earlier instance had set.
    juce::LocalisedStrings::setCurrentMappings(loadTranslations(file).release()); // none: untranslated
    installTranslationHook();
    return code;
}
} // namespace quen::localisation
