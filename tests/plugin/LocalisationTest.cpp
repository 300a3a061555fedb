// The user-interface language: the display language of the locale, the code it gives, the settings
// file's override, the translation file's three places, the checks on an untrusted file, and the
// translations through both routes from the product's first instance on.

#include "dereverb/ReclarusProcessor.h"
#include "framework/Translation.h"
#include "plugin/Localisation.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ProcessorWrapper.h"
#include "plugin/ReclarusWrapper.h"
#include "tests/plugin/TestEnvironment.h"
#include "tests/plugin/TestProcessors.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace quen::localisation;

const juce::File shippedGerman(RECLARUS_GERMAN_TRANSLATIONS);

// A settings object with the given "UI-Language" (none for null).
juce::PropertySet settingsWith(const char* language)
{
    juce::PropertySet settings;
    if (language != nullptr)
        settings.setValue(languageKey, language);
    return settings;
}

TEST(DisplayLanguage, ComesFromTheLocaleVariablesInTheirOrder)
{
    const struct
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "zh_TW.UTF-8", "zh-TW"},
        {nullptr, nullptr, "de_DE", "de-DE"},
        {nullptr, nullptr, "fr", "fr"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "sr-RS"},
        {nullptr, "it_IT.UTF-8", "de_DE.UTF-8", "it-IT"},   // LC_MESSAGES before LANG
        {"es_ES", "it_IT", "de_DE", "es-ES"},               // LC_ALL before both
        {"", "", "ja_JP.eucJP", "ja-JP"},                   // empty values count as unset
        {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, "POSIX", "en"},
        {"C", nullptr, "de_DE", "en"},
        {nullptr, nullptr, nullptr, "en"},
        {nullptr, nullptr, "../../etc/passwd", "en"},       // no language tag
        {nullptr, nullptr, "german", "en"},
    };
    for (const auto& c : cases)
    {
        const std::map<std::string, const char*> variables {{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        EXPECT_EQ(juce::String(c.expected),
                  displayLanguageFromLocale([&](const char* name) { return variables.at(name); }))
            << (c.lang != nullptr ? c.lang : "(unset)");
    }
}

TEST(LanguageCode, TableOfDisplayLanguages)
{
    const struct
    {
        const char* display;
        const char* code;
    } cases[] = {
        {"zh-TW", "zh-hant"}, {"zh-HK", "zh-hant"}, {"zh-MO", "zh-hant"}, {"ZH-tw", "zh-hant"}, {"zh-hk", "zh-hant"},
        {"zh-CN", "zh-hans"}, {"zh-SG", "zh-hans"}, {"zh", "zh-hans"},
        {"zh-Hant", "zh-hant"}, {"zh-Hant-HK", "zh-hant"}, {"zh-Hant-CN", "zh-hant"}, {"zh-Hans-TW", "zh-hans"},
        {"de-DE", "de"}, {"de", "de"}, {"ja-JP", "ja"}, {"en-US", "en"}, {"fr-CA", "fr"}, {"", "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(juce::String(c.code), defaultLanguageCode(c.display)) << c.display;
}

// The stored "UI-Language" is untrusted: it names a file only when it looks like a language tag.
TEST(LanguageCode, SettingsValueOverridesOnlyWhenItLooksLikeATag)
{
    const struct
    {
        const char* stored;
        bool tag;
    } cases[] = {
        {"fr", true}, {"de", true}, {"jp", true}, {"zh-hant", true}, {"zh-Hant-HK", true}, {"fr-CA", true},
        {"es-419", true}, {"gsw", true}, {"EN", true},
        {"", false}, {"f", false}, {"fren", false}, {"fr-", false}, {"-fr", false}, {"fr--CA", false},
        {"a-b-c-d", false}, {"zh-Hant-HK-x", false}, {"12", false}, {"../x", false}, {"fr/../../x", false},
        {"fr CA", false}, {"fr_CA", false}, {"fr-C@", false}, {"d\xc3\xa9", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.tag, looksLikeLanguageTag(juce::String::fromUTF8(c.stored))) << c.stored;
        EXPECT_EQ(c.tag ? juce::String::fromUTF8(c.stored) : juce::String("zh-hant"),
                  chooseLanguageCode("zh-TW", settingsWith(c.stored)))
            << c.stored;
    }
    EXPECT_EQ("zh-hant", chooseLanguageCode("zh-TW", settingsWith(nullptr)));
    EXPECT_EQ("fr", chooseLanguageCode("de-DE", settingsWith("fr")));
}

TEST(TranslationFiles, PathBelowTheCommonDataFolder)
{
    const juce::File common("/data");
    EXPECT_EQ(juce::File("/data/Quen Digital/Reclarus 3/Localization/Reclarus3_de.loc"),
              getLocalisationFile("Reclarus 3", "de", common));
    EXPECT_EQ(juce::File("/data/Quen Digital/Re clarus/Localization/Reclarus_zh-hant.loc"),
              getLocalisationFile("Re:clarus", "zh-hant", common));
    EXPECT_EQ(juce::File("/opt/Quen Digital/Reclarus 3/Localization/Reclarus3_fr.loc"),
              getLocalisationFile("Reclarus 3", "fr", quen::PluginEnvironment::standard().commonDataFolder));
}

// The processor's name first, then the settings name, then the maker's audio editor.
TEST(TranslationFiles, ThreePlacesInTheirOrder)
{
    const quen::test::ScratchEnvironment scratch;
    const auto place = [&](const char* product) { return getLocalisationFile(product, "fr", scratch.common()); };
    const auto create = [&](const char* product) {
        ASSERT_TRUE(place(product).create().wasOk());
    };

    EXPECT_EQ(place("Sonivela"), findLocalisationFile("Test Gain", "Test", "fr", scratch.common()));   // none exists
    create("Sonivela");
    EXPECT_EQ(place("Sonivela"), findLocalisationFile("Test Gain", "Test", "fr", scratch.common()));
    create("Test");
    EXPECT_EQ(place("Test"), findLocalisationFile("Test Gain", "Test", "fr", scratch.common()));
    create("Test Gain");
    EXPECT_EQ(place("Test Gain"), findLocalisationFile("Test Gain", "Test", "fr", scratch.common()));
    ASSERT_TRUE(place("Test").deleteFile());
    EXPECT_EQ(place("Test Gain"), findLocalisationFile("Test Gain", "Test", "fr", scratch.common()));
    // A folder of the file's name is no file.
    ASSERT_TRUE(place("Test Gain").deleteFile());
    ASSERT_TRUE(place("Test Gain").createDirectory());
    EXPECT_EQ(place("Sonivela"), findLocalisationFile("Test Gain", "Test", "fr", scratch.common()));
}

TEST(TranslationFiles, OnlyCompleteLinesReachJucesReader)
{
    const struct
    {
        const char* line;
        bool kept;
    } cases[] = {
        {"\"Off\" = \"Aus\"", true},
        {"   \"Off\"=\"Aus\"  ", true},
        {"\"say \\\"hi\\\"\" = \"sag \\\"hallo\\\"\"", true},
        {"language: German", true},
        {"// a comment with \"quotes", true},
        {"\"Off\"", false},
        {"\"Off", false},
        {"\"Off\" = \"Aus", false},
        {"\"Off\" = ", false},
        {"\"Off\\\" = \"Aus\\\"", false},   // both closing quotes escaped
        {"\"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kept ? juce::String(c.line).trim() : juce::String(), keepCompleteLines(c.line)) << c.line;
}

TEST(TranslationFiles, UntrustedFilesAreCheckedBeforeReading)
{
    const quen::test::ScratchEnvironment scratch;
    const auto file = scratch.root.getChildFile("x.loc");
    const auto load = [&](const juce::MemoryBlock& bytes) {
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return loadTranslations(file);
    };
    const auto bytesOf = [](const std::string& text) { return juce::MemoryBlock(text.data(), text.size()); };

    auto good = load(bytesOf("\xef\xbb\xbf\"Off\" = \"Aus\"\n\"Broken\" = \"\n\"On\" = \"Ein\""));
    ASSERT_NE(nullptr, good);
    EXPECT_EQ("Aus", good->translate("off"));   // keys ignore case
    EXPECT_EQ("Ein", good->translate("On"));
    EXPECT_EQ("Broken", good->translate("Broken"));

    EXPECT_EQ(nullptr, load(bytesOf(std::string("\"Off\" = \"Aus\"\0\"On\" = \"Ein\"", 28))));   // a NUL
    EXPECT_EQ(nullptr, load(bytesOf("\"Off\" = \"A\xff\xfe\"")));                                // not UTF-8
    EXPECT_EQ(nullptr, load(bytesOf("\"Off\" = \"A\xc3\"")));                                    // truncated
    juce::MemoryBlock large(static_cast<std::size_t>(maxFileBytes) + 1, true);
    large.fillWith(' ');
    EXPECT_EQ(nullptr, load(large));
    EXPECT_EQ(nullptr, loadTranslations(scratch.root.getChildFile("missing.loc")));
    EXPECT_EQ(nullptr, loadTranslations(scratch.root));
}

// An instance in a scratch environment whose translation files the test installs.
struct LanguageFixture : ::testing::Test
{
    quen::test::ScratchEnvironment scratch;

    void install(const char* product, const char* code, const char* utf8Text) const
    {
        const auto file = getLocalisationFile(product, code, scratch.common());
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(utf8Text)));
    }

    void installGerman(const char* product = "Reclarus 3") const
    {
        ASSERT_TRUE(shippedGerman.existsAsFile());
        const auto file = getLocalisationFile(product, "de", scratch.common());
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(shippedGerman.copyFileTo(file));
    }

    void store(const char* language) const
    {
        const auto options = quen::SettingsFile::makeOptions("Reclarus 3", 3);
        quen::SettingsFile settings(quen::SettingsFile::locate(scratch.user(), options), options);
        settings.setValue(languageKey, language);
    }

    juce::String stored() const
    {
        const auto options = quen::SettingsFile::makeOptions("Reclarus 3", 3);
        return quen::SettingsFile(quen::SettingsFile::locate(scratch.user(), options), options).getValue(languageKey);
    }

    std::unique_ptr<quen::ReclarusWrapper> product() const { return quen::ReclarusWrapper::create(scratch.environment()); }

    void TearDown() override { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

// Both routes read the one table: the framework's texts through its hook, JUCE-facing ones
// through juce::translate.
TEST_F(LanguageFixture, GermanThroughBothRoutes)
{
    installGerman();
    store("de");
    auto wrapper = product();
    EXPECT_EQ("de", quen::editing::getUILanguageCode());

    const struct
    {
        const char* english;
        const char* german;
    } cases[] = {
        {"Off", "Aus"}, {"On", "Ein"}, {"Voice", "Stimme"}, {"Invalid", "Ung\xc3\xbcltig"}, {"Left", "Links"},
        {"Reset", "Zur\xc3\xbc" "cksetzen"}, {"Factory presets", "Werksvoreinstellungen"}, {"Cancel", "Abbrechen"},
        {"Reverb\ntime (sec)", "Nachhall-\nzeit (s)"},
        {"The language will be changed when you restart your host application.",
         "Die Sprache wird beim n\xc3\xa4" "chsten Start Ihrer Host-Anwendung ge\xc3\xa4ndert."},
        {"no entry", "no entry"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(juce::String::fromUTF8(c.german), juce::translate(c.english)) << c.english;
        EXPECT_EQ(std::string(c.german), quen::editing::translate(c.english)) << c.english;
    }
    EXPECT_EQ("Aus", juce::translate("OFF"));   // keys ignore case
}

// The language and the mappings are in place before the product's processor is made, so the
// first instance of a process shows the same translated parameter and preset texts as any later
// one.
TEST_F(LanguageFixture, FirstInstanceIsTranslatedLikeLaterOnes)
{
    ASSERT_EQ(juce::String(quen::identity::productName),
              juce::String(quen::audio::ReclarusProcessor(scratch.common().getChildFile("none.rna"),
                                                          {scratch.common(), scratch.user()})
                               .getName()));   // the name create chooses by before the processor exists
    installGerman();
    store("de");
    juce::LocalisedStrings::setCurrentMappings(nullptr);   // as in a fresh process
    quen::editing::setUILanguageCode("en");

    for (int instance = 0; instance < 2; ++instance)
    {
        auto wrapper = product();
        const auto& parameters = wrapper->getParameters();
        EXPECT_EQ("Stimme", parameters[0]->getText(0.0f, 100)) << instance;        // "Processing mode"
        EXPECT_EQ("Aus", parameters[5]->getText(0.0f, 100)) << instance;           // "Enable ER curve"
        EXPECT_EQ(juce::String::fromUTF8("Zur\xc3\xbc" "cksetzen"), wrapper->getProgramName(0)) << instance;
    }
    EXPECT_EQ("de", stored());
}

TEST_F(LanguageFixture, LanguageChoiceAndWhatIsStored)
{
    // Portuguese display language: code "pt" is no code of the language property, so the language
    // is English, Reclarus3_pt.loc is still used, and "en" is stored at the end.
    scratch.language = "pt-BR";
    install("Reclarus 3", "pt", "\"Reset\" = \"PT-Reset\"");
    {
        auto wrapper = product();
        EXPECT_EQ("en", quen::editing::getUILanguageCode());
        EXPECT_EQ("PT-Reset", juce::translate("Reset"));
    }
    EXPECT_EQ("en", stored());

    // "fr" stored: French whatever the display language; only the maker's audio editor has a
    // French file, and it serves.
    install("Sonivela", "fr", "\"Reset\" = \"R\xc3\xa9initialiser\"");
    store("fr");
    {
        auto wrapper = product();
        EXPECT_EQ("fr", quen::editing::getUILanguageCode());
        EXPECT_EQ(juce::String::fromUTF8("R\xc3\xa9initialiser"), wrapper->getProgramName(0));
    }
    EXPECT_EQ("fr", stored());

    // A stored value that is no language tag is ignored: the display language (Portuguese) is used.
    store("../../../../tmp/evil");
    {
        auto wrapper = product();
        EXPECT_EQ("PT-Reset", juce::translate("Reset"));
    }

    // No file in any place: no mappings, English texts.
    scratch.language = "it-IT";
    store("it");
    {
        auto wrapper = product();
        EXPECT_EQ("it", quen::editing::getUILanguageCode());
        EXPECT_EQ(nullptr, juce::LocalisedStrings::getCurrentMappings());
        EXPECT_EQ("Reset", wrapper->getProgramName(0));
    }
}

// The hook is installed once per module and then left alone: a later instance does not replace
// it (another thread may be inside it), it reads whatever mappings are current.
TEST_F(LanguageFixture, HookIsInstalledOnceAndNeverReplaced)
{
    installGerman();
    store("de");
    product();
    EXPECT_EQ("Aus", quen::editing::translate("Off"));

    quen::editing::setTranslationFunction([](const std::string& text) { return "[" + text + "]"; });
    product();   // a new instance chooses the language again
    EXPECT_EQ("[Off]", quen::editing::translate("Off"));
    EXPECT_EQ("Aus", juce::translate("Off"));

    // The module's hook back, as it was.
    quen::editing::setTranslationFunction([](const std::string& text) {
        return juce::translate(juce::String::fromUTF8(text.c_str())).toStdString();
    });
}

// The German file that ships is read completely: every entry line survives the checks.
TEST(ShippedTranslations, GermanFileIsReadCompletely)
{
    ASSERT_TRUE(shippedGerman.existsAsFile());
    const auto text = shippedGerman.loadFileAsString();
    juce::StringArray lines;
    lines.addLines(text);
    int entries = 0;
    for (const auto& line : lines)
        if (line.trim().startsWithChar('"'))
        {
            ++entries;
            EXPECT_EQ(line.trim(), keepCompleteLines(line)) << line;
        }
    const auto german = loadTranslations(shippedGerman);
    ASSERT_NE(nullptr, german);
    EXPECT_EQ("German", german->getLanguageName());
    EXPECT_GT(entries, 100);
}
} // namespace
