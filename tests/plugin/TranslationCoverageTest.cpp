// Every text the plug-in passes through translate has its entry in the shipped German file.
//
// Two nets catch a text that lacks one:
//  - the sources: every string literal written directly as the argument of translate(...),
//    TRANS(...) or NEEDS_TRANS(...) (JUCE's marker for a text translated elsewhere) in the
//    plug-in's source folders, the user interface included;
//  - the processing layers at run time: every text that reaches the framework's hook while the
//    product processor is made, its parameter texts are formatted, every loudspeaker is named and
//    the editor's Preferences rows are made with every language offered.
// A text that code translates from a variable must be marked with NEEDS_TRANS("...") where it is
// written (or be reached by the run-time net), so that the first net sees it.

#include "dereverb/ReclarusProcessor.h"
#include "framework/ChannelFormat.h"
#include "framework/Translation.h"
#include "plugin/Localisation.h"
#include "tests/plugin/TestEnvironment.h"
#include "ui/ProcessorUI.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>

namespace
{
const juce::File sourceRoot(RECLARUS_SOURCE_DIR);
const juce::File shippedGerman(RECLARUS_GERMAN_TRANSLATIONS);

// The text of a C++ string literal's body.
std::string unescape(const std::string& body)
{
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i)
    {
        if (body[i] != '\\' || i + 1 == body.size())
        {
            text += body[i];
            continue;
        }
        const char next = body[++i];
        text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return text;
}

// A source without its whole-line comments (usage examples there are no texts of the plug-in).
std::string withoutCommentLines(const juce::String& source)
{
    juce::StringArray lines;
    lines.addLines(source);
    juce::StringArray code;
    for (const auto& line : lines)
        if (!line.trimStart().startsWith("//"))
            code.add(line);
    return code.joinIntoString("\n").toStdString();
}

// (file, text) of every literal argument of translate, TRANS and NEEDS_TRANS below the folders.
std::set<std::pair<std::string, std::string>> literalTexts()
{
    static const std::regex call(R"re(\b(?:translate|TRANS|NEEDS_TRANS)\s*\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
    std::set<std::pair<std::string, std::string>> texts;
    for (const char* folder : {"framework", "neural", "dereverb", "plugin", "ui"})
    {
        for (const auto& entry : juce::RangedDirectoryIterator(sourceRoot.getChildFile(folder), true, "*.cpp;*.h",
                                                               juce::File::findFiles))
        {
            const auto source = withoutCommentLines(entry.getFile().loadFileAsString());
            for (auto match = std::sregex_iterator(source.begin(), source.end(), call); match != std::sregex_iterator(); ++match)
                texts.emplace(entry.getFile().getRelativePathFrom(sourceRoot).toStdString(), unescape((*match)[1].str()));
        }
    }
    return texts;
}

bool hasEntry(const juce::LocalisedStrings& german, const std::string& text)
{
    const juce::String missing = "\x01missing";
    return german.translate(juce::String::fromUTF8(text.c_str()), missing) != missing;
}

TEST(TranslationCoverage, EveryLiteralPassedToTranslateHasAGermanEntry)
{
    const auto german = quen::localisation::loadTranslations(shippedGerman);
    ASSERT_NE(nullptr, german);
    const auto texts = literalTexts();
    ASSERT_GT(texts.size(), 5u);   // the scan found the framework's own calls
    for (const auto& [file, text] : texts)
        EXPECT_TRUE(hasEntry(*german, text)) << "\"" << text << "\" (" << file << ") has no entry in " << shippedGerman.getFileName();
}

// The preset list shows the factory presets by their file names, translated.
TEST(TranslationCoverage, EveryFactoryPresetNameHasAGermanEntry)
{
    const auto german = quen::localisation::loadTranslations(shippedGerman);
    ASSERT_NE(nullptr, german);
    int presets = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(sourceRoot.getChildFile("resources/presets"), false, "*.xml",
                                                           juce::File::findFiles))
    {
        ++presets;
        const auto name = entry.getFile().getFileNameWithoutExtension().toStdString();
        EXPECT_TRUE(hasEntry(*german, name)) << "\"" << name << "\" has no entry in " << shippedGerman.getFileName();
    }
    EXPECT_GT(presets, 0);
}

// Records every text that reaches the framework's hook; gives the module's hook back afterwards.
struct RecordingHook : ::testing::Test
{
    std::mutex guard;
    std::set<std::string> heard;

    void SetUp() override
    {
        quen::editing::setTranslationFunction([this](const std::string& text) {
            const std::lock_guard<std::mutex> lock(guard);
            heard.insert(text);
            return text;
        });
    }

    void TearDown() override
    {
        quen::editing::setTranslationFunction([](const std::string& text) {
            return juce::translate(juce::String::fromUTF8(text.c_str())).toStdString();
        });
    }
};

TEST_F(RecordingHook, EveryTextOfTheProcessingLayersHasAGermanEntry)
{
    const quen::test::ScratchEnvironment scratch;
    quen::audio::ReclarusProcessor processor(scratch.common().getChildFile("none.rna"), {scratch.common(), scratch.user()});
    for (int index = 0; index < processor.getNumParameters(); ++index)
        if (processor.hasParameter(index))
            for (const float value : {-1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 1000.0f})
                processor.getParameterText(index, value);
    for (int type = -1; type <= 30; ++type)
        quen::audio::SpeakerDescription description(type);

    struct EveryLanguageUI : quen::audio::ProcessorUI
    {
        explicit EveryLanguageUI(quen::audio::BaseAudioProcessor* owner) : ProcessorUI(owner)
        {
            for (int language = 0; language <= 7; ++language)
                offeredLanguages.insert(static_cast<quen::editing::UILanguage>(language));
        }
        void updateFromProcessor() override {}
    } ui(&processor);
    quen::audio::ProcessorUI::Representations rows;
    ui.addSettingsProperties(rows);

    const auto german = quen::localisation::loadTranslations(shippedGerman);
    ASSERT_NE(nullptr, german);
    EXPECT_TRUE(heard.contains("Invalid"));
    EXPECT_TRUE(heard.contains("Top side right"));
    EXPECT_TRUE(heard.contains("Traditional Chinese (ZH-HANT)"));
    for (const auto& text : heard)
        EXPECT_TRUE(hasEntry(*german, text)) << "\"" << text << "\" has no entry in " << shippedGerman.getFileName();
}
} // namespace
