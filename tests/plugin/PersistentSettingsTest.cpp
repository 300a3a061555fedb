// The settings elements of the settings file: what is written for a container, how an element
// from the file is applied child by child, the processor settings through the wrapper, and the
// clamping of an editor size read from the file.

#include "framework/Translation.h"
#include "plugin/PersistentSettings.h"
#include "plugin/ProcessorWrapper.h"
#include "tests/plugin/TestEnvironment.h"
#include "tests/plugin/TestProcessors.h"
#include "ui/DarkTheme.h"
#include "ui/ProcessorUI.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{
using namespace quen::settings;

// A container that records its own hook, as the editor and processors see property changes.
struct RecordingContainer : quen::PropertyContainer
{
    std::vector<std::pair<int, std::string>> heard;
    void propertyChanged(int id, const Variant& value) override { heard.emplace_back(id, value.toString()); }
};

struct ThrowingListener : quen::PropertyContainer::Listener
{
    int failingId = -1;
    std::vector<int> heard;
    void propertyChanged(int id, const Variant&) override
    {
        heard.push_back(id);
        if (id == failingId)
            throw std::runtime_error("listener failed");
    }
};

const PersistentList uiList = {{"Width", 4096}, {"Height", 4097}, {"EnableTooltips", 4098}};

std::unique_ptr<juce::XmlElement> parse(const char* text)
{
    return juce::parseXML(juce::String(text));
}

TEST(PersistentSettings, KeysFollowTheProcessorName)
{
    EXPECT_EQ("Reclarus-3-Settings", uiSettingsKey("Reclarus 3"));
    EXPECT_EQ("Reclarus-3-Processor-Settings", processorSettingsKey("Reclarus 3"));
    EXPECT_EQ("A-B--C-Settings", uiSettingsKey("A B  C"));
}

TEST(PersistentSettings, ElementListsPresentSettingsInListOrder)
{
    quen::PropertyContainer ui;
    ui.setProperty(4098, true);
    ui.setProperty(4096, 900);
    ui.setProperty(4100, 5);   // not persistent
    EXPECT_EQ("<UI-SETTINGS><Width val=\"900\"/><EnableTooltips val=\"1\"/></UI-SETTINGS>",
              makeSettingsElement(uiSettingsTag, ui, uiList)->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    // Not resizable: only the tooltips are listed.
    EXPECT_EQ("<UI-SETTINGS><EnableTooltips val=\"1\"/></UI-SETTINGS>",
              makeSettingsElement(uiSettingsTag, ui, {{"EnableTooltips", 4098}})->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    EXPECT_EQ("<PROCESSOR-SETTINGS/>", makeSettingsElement(processorSettingsTag, ui, {})->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

// Each child stands alone: whatever goes wrong with one leaves that setting as it was and the
// others are still applied, in document order, each announced as a set property is.
TEST(PersistentSettings, EachChildFailsOnItsOwn)
{
    const struct
    {
        const char* what;
        const char* xml;
        int width, height;
        bool tooltips;
    } cases[] = {
        {"all good", "<UI-SETTINGS><Width val=\"900\"/><Height val=\"600\"/><EnableTooltips val=\"0\"/></UI-SETTINGS>", 900, 600, false},
        {"missing val", "<UI-SETTINGS><Width/><Height val=\"600\"/><EnableTooltips val=\"0\"/></UI-SETTINGS>", 700, 600, false},
        {"not a number", "<UI-SETTINGS><Width val=\"abc\"/><Height val=\"600\"/><EnableTooltips val=\"0\"/></UI-SETTINGS>", 700, 600, false},
        {"out of the type's range", "<UI-SETTINGS><Width val=\"99999999999\"/><Height val=\"600\"/><EnableTooltips val=\"0\"/></UI-SETTINGS>", 700, 600, false},
        {"unknown names and other tags", "<UI-SETTINGS><Colour val=\"3\"/><width val=\"1\"/><Height val=\"601\"/></UI-SETTINGS>", 700, 601, true},
        {"last child wins", "<UI-SETTINGS><Height val=\"300\"/><Height val=\"301\"/></UI-SETTINGS>", 700, 301, true},
        {"no children", "<UI-SETTINGS/>", 700, 500, true},
    };
    for (const auto& c : cases)
    {
        RecordingContainer ui;
        ui.setProperty(4096, 700);
        ui.setProperty(4097, 500);
        ui.setProperty(4098, true);
        ui.heard.clear();
        applySettingsElement(*parse(c.xml), ui, uiList);
        EXPECT_EQ(c.width, ui.getProperty(4096, -1)) << c.what;
        EXPECT_EQ(c.height, ui.getProperty(4097, -1)) << c.what;
        EXPECT_EQ(c.tooltips, ui.getProperty(4098, !c.tooltips)) << c.what;
        EXPECT_TRUE(ui.hasPropertyOfType<bool>(4098)) << c.what;   // the type is kept
    }

    // A listener that throws skips its setting only; the hook heard each applied child in order.
    RecordingContainer ui;
    ui.setProperty(4096, 700);
    ui.setProperty(4097, 500);
    ui.setProperty(4098, true);
    ui.heard.clear();
    ThrowingListener listener;
    listener.failingId = 4097;
    ui.addListener(&listener);
    applySettingsElement(*parse("<UI-SETTINGS><EnableTooltips val=\"0\"/><Height val=\"600\"/><Width val=\"800\"/></UI-SETTINGS>"),
                         ui, uiList);
    ui.removeListener(&listener);
    EXPECT_EQ((std::vector<int> {4098, 4097, 4096}), listener.heard);
    EXPECT_EQ((std::vector<std::pair<int, std::string>> {{4098, "0"}, {4097, "600"}, {4096, "800"}}), ui.heard);
    EXPECT_EQ(800, ui.getProperty(4096, -1));
    EXPECT_FALSE(ui.getProperty(4098, true));
}

TEST(PersistentSettings, OnlyIdsTheTargetHoldsAreApplied)
{
    RecordingContainer ui;
    ui.setProperty(4098, true);   // no width, no height
    ui.heard.clear();
    applySettingsElement(*parse("<UI-SETTINGS><Width val=\"900\"/><EnableTooltips val=\"0\"/></UI-SETTINGS>"), ui, uiList);
    EXPECT_FALSE(ui.hasProperty(4096));
    EXPECT_EQ(1u, ui.heard.size());

    // A later pair of the same name replaces the earlier one.
    ui.setProperty(5000, 1);
    applySettingsElement(*parse("<UI-SETTINGS><EnableTooltips val=\"7\"/></UI-SETTINGS>"), ui,
                         {{"EnableTooltips", 4098}, {"EnableTooltips", 5000}});
    EXPECT_EQ(7, ui.getProperty(5000, -1));
    EXPECT_FALSE(ui.getProperty(4098, true));
}

// A size read from the file is kept within the constrainer's range and the display's user area;
// the constrainer's minimum wins over a display smaller than it.
TEST(PersistentSettings, EditorDimensionsAreClamped)
{
    const struct
    {
        int requested, minimum, maximum, display, expected;
    } cases[] = {
        {900, 600, 0x3fffffff, 1920, 900},
        {100, 600, 0x3fffffff, 1920, 600},
        {-5, 600, 0x3fffffff, 1920, 600},
        {50000, 600, 0x3fffffff, 1920, 1920},
        {2147483647, 600, 0x3fffffff, 0, 0x3fffffff},   // no display known
        {1500, 600, 1200, 1920, 1200},
        {1500, 600, 1200, 400, 600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, clampEditorDimension(c.requested, c.minimum, c.maximum, c.display))
            << c.requested << " in " << c.minimum << ".." << c.maximum << ", display " << c.display;
}

// The editor's settings through the settings file: the size read back is clamped before anyone
// hears it; an editor that is not resizable stores and restores the tooltips alone.
TEST(PersistentSettings, EditorSettingsThroughTheFile)
{
    const quen::test::ScratchEnvironment scratch;
    const auto options = quen::SettingsFile::makeOptions("Reclarus 3", 3);
    quen::SettingsFile file(quen::SettingsFile::locate(scratch.user(), options), options);
    juce::ComponentBoundsConstrainer constrainer;
    constrainer.setMinimumSize(640, 480);
    constrainer.setMaximumSize(0x3fffffff, 0x3fffffff);

    RecordingContainer closing;
    closing.setProperty(4096, 100000);
    closing.setProperty(4097, 10);
    closing.setProperty(4098, false);
    saveUISettings(file, "Reclarus 3", closing, uiList);
    EXPECT_EQ("<UI-SETTINGS><Width val=\"100000\"/><Height val=\"10\"/><EnableTooltips val=\"0\"/></UI-SETTINGS>",
              file.getValue("Reclarus-3-Settings"));

    RecordingContainer opening;
    opening.setProperty(4096, 0);
    opening.setProperty(4097, 0);
    opening.setProperty(4098, true);
    opening.heard.clear();
    loadUISettings(file, "Reclarus 3", opening, uiList, constrainer, {0, 0, 1920, 1080});
    EXPECT_EQ((std::vector<std::pair<int, std::string>> {{4096, "1920"}, {4097, "480"}, {4098, "0"}}), opening.heard);

    // Not resizable: only "EnableTooltips" is listed, written and read; the size stays.
    const PersistentList tooltipsOnly = {{"EnableTooltips", 4098}};
    closing.setProperty(4098, true);
    saveUISettings(file, "Reclarus 3", closing, tooltipsOnly);
    EXPECT_EQ("<UI-SETTINGS><EnableTooltips val=\"1\"/></UI-SETTINGS>", file.getValue("Reclarus-3-Settings"));
    opening.heard.clear();
    loadUISettings(file, "Reclarus 3", opening, tooltipsOnly, constrainer, {});
    EXPECT_EQ((std::vector<std::pair<int, std::string>> {{4098, "1"}}), opening.heard);
    EXPECT_EQ(1920, opening.getProperty(4096, -1));
}

// A processor with persistent settings: two of its properties, heard by its own hook.
class PersistentGainProcessor : public quen::test::PresetGainProcessor
{
public:
    using PresetGainProcessor::PresetGainProcessor;
    std::vector<int> heard;
    void getPersistentProperties(std::vector<std::pair<std::string, int>>& list) override
    {
        list.emplace_back("Colour", 8200);
        list.emplace_back("Meter", 8201);
    }

protected:
    void propertyChanged(int id, const Variant&) override { heard.push_back(id); }
};

struct ProcessorSettingsFixture : ::testing::Test
{
    quen::test::ScratchEnvironment scratch;
    juce::File file = quen::SettingsFile::locate(scratch.user(), quen::SettingsFile::makeOptions("Test", 3));

    std::unique_ptr<quen::ProcessorWrapper> wrap(std::shared_ptr<quen::audio::BaseAudioProcessor> processor) const
    {
        return std::make_unique<quen::ProcessorWrapper>(
            processor, "Test", "Test Gain", "3.0.4",
            quen::ProcessorWrapper::BusesProperties()
                .withInput("Input", juce::AudioChannelSet::stereo(), true)
                .withOutput("Output", juce::AudioChannelSet::stereo(), true),
            scratch.environment());
    }

    std::shared_ptr<PersistentGainProcessor> makeProcessor() const
    {
        return std::make_shared<PersistentGainProcessor>(
            quen::ProcessorSettingsManager::FolderRoots {scratch.common(), scratch.user()});
    }
};

TEST_F(ProcessorSettingsFixture, ProcessorSettingsSurviveTheInstance)
{
    {
        auto processor = makeProcessor();
        processor->setProperty(8200, 0xff00ff00u);
        processor->setProperty(8201, true);
        wrap(processor);   // made and destroyed: the destructor stores the settings
    }
    EXPECT_TRUE(file.loadFileAsString().replace("\r\n", "\n").contains(
        "<VALUE name=\"Test-Gain-Processor-Settings\">\n    <PROCESSOR-SETTINGS>\n      <Colour val=\"4278255360\"/>\n"
        "      <Meter val=\"1\"/>\n    </PROCESSOR-SETTINGS>"))
        << file.loadFileAsString();

    auto processor = makeProcessor();
    processor->setProperty(8200, 0u);   // only ids the processor holds are applied
    processor->heard.clear();
    auto wrapper = wrap(processor);
    EXPECT_EQ(0xff00ff00u, processor->getProperty(8200, 0u));
    EXPECT_FALSE(processor->hasProperty(8201));
    EXPECT_NE(std::find(processor->heard.begin(), processor->heard.end(), 8200), processor->heard.end());
}

// A processor that declares none (the product's) never writes the key, and an existing one
// changes nothing.
TEST_F(ProcessorSettingsFixture, ProcessorWithoutPersistentSettingsWritesNone)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES><VALUE name=\"Test-Gain-Processor-Settings\">"
                                     "<PROCESSOR-SETTINGS><Colour val=\"5\"/></PROCESSOR-SETTINGS></VALUE></PROPERTIES>"));
    auto processor = std::make_shared<quen::test::PresetGainProcessor>(
        quen::ProcessorSettingsManager::FolderRoots {scratch.common(), scratch.user()});
    processor->setProperty(8200, 1);
    wrap(processor);
    EXPECT_EQ(1, processor->getProperty(8200, -1));

    ASSERT_TRUE(file.deleteFile());
    wrap(std::make_shared<quen::test::GainProcessor>());
    EXPECT_FALSE(file.loadFileAsString().contains("Processor-Settings"));
    EXPECT_TRUE(file.loadFileAsString().contains("<VALUE name=\"UI-Language\" val=\"en\"/>"));
}

// The fault an instance's own copy would cause: the older instance, destroyed last, wrote back
// the file as it was when it was made and dropped what the newer one had saved.
TEST_F(ProcessorSettingsFixture, AnOlderInstanceKeepsWhatANewerOneSaved)
{
    auto older = wrap(std::make_shared<quen::test::GainProcessor>());
    auto newerProcessor = makeProcessor();
    newerProcessor->setProperty(8200, 42u);
    auto newer = wrap(newerProcessor);
    newer.reset();
    older.reset();
    EXPECT_TRUE(file.loadFileAsString().contains("<Colour val=\"42\"/>")) << file.loadFileAsString();
}
} // namespace

namespace
{
// An editor over the test processor: first size 640 x 480; the language notice is counted, not
// shown.
struct GainUI : quen::audio::ProcessorUI
{
    explicit GainUI(quen::audio::BaseAudioProcessor* owner) : ProcessorUI(owner) { setSize(640, 480); }
    void updateFromProcessor() override {}
    int notices = 0;

protected:
    void showLanguageChangedNotice() override { ++notices; }
};

TEST_F(ProcessorSettingsFixture, EditorSettingsPersistThroughTheWrapper)
{
    auto processor = std::make_shared<quen::test::GainProcessor>();
    {
        auto wrapper = wrap(processor);
        GainUI ui(processor.get());
        ui.setSize(900, 700);
        ui.setProperty(4098, false);
        wrapper->saveUISettings(&ui);
    }
    EXPECT_TRUE(file.loadFileAsString().replace("\r\n", "\n").contains(
        "<VALUE name=\"Test-Gain-Settings\">\n    <UI-SETTINGS>\n      <Width val=\"900\"/>\n      <Height val=\"700\"/>\n"
        "      <EnableTooltips val=\"0\"/>\n    </UI-SETTINGS>"))
        << file.loadFileAsString();

    auto wrapper = wrap(processor);
    GainUI reopened(processor.get());
    wrapper->loadUISettings(&reopened);
    EXPECT_EQ(900, reopened.getWidth());
    EXPECT_EQ(700, reopened.getHeight());
    EXPECT_FALSE(reopened.getProperty(4098, true));

    // A size below the UI's first size is raised to it; content that is no ProcessorUI is ignored.
    juce::XmlElement small("UI-SETTINGS");
    small.createNewChildElement("Width")->setAttribute("val", "-20");
    small.createNewChildElement("Height")->setAttribute("val", "100");
    wrapper->getSettingsFile().setValue("Test-Gain-Settings", &small);
    GainUI third(processor.get());
    wrapper->loadUISettings(&third);
    EXPECT_EQ(640, third.getWidth());
    EXPECT_EQ(480, third.getHeight());
    juce::Component plain;
    wrapper->saveUISettings(&plain);
    wrapper->loadUISettings(nullptr);
    EXPECT_EQ(juce::String(small.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())),
              wrapper->getSettingsFile().getValue("Test-Gain-Settings"));
}

TEST_F(ProcessorSettingsFixture, FixedSizeEditorKeepsOnlyTheTooltipsChoice)
{
    auto processor = std::make_shared<quen::test::GainProcessor>();
    {
        auto wrapper = wrap(processor);
        GainUI ui(processor.get());
        ui.disableResizing();
        ui.setProperty(4098, false);
        wrapper->saveUISettings(&ui);
        EXPECT_EQ("<UI-SETTINGS><EnableTooltips val=\"0\"/></UI-SETTINGS>", wrapper->getSettingsFile().getValue("Test-Gain-Settings"));
    }
    auto wrapper = wrap(processor);
    GainUI reopened(processor.get());
    wrapper->loadUISettings(&reopened);
    EXPECT_FALSE(reopened.getProperty(4098, true));
    EXPECT_EQ(640, reopened.getWidth());   // the editor's default size
}

// The editor as a host gets it (createEditor): the settings restored into it and saved when the host
// closes it; in a host that fixes the editor's size (EDIUS) the restriction comes first, so a size
// saved elsewhere is not applied there and none is saved.
class HostedWrapper : public quen::ProcessorWrapper
{
public:
    HostedWrapper(std::shared_ptr<quen::audio::BaseAudioProcessor> shown, const quen::PluginEnvironment& environment,
                  juce::String path)
        : ProcessorWrapper(std::move(shown), "Test", "Test Gain", "3.0.4",
                           BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true),
                           environment),
          hostPath(std::move(path))
    {
    }
    juce::Component* createProcessorUI() override { return new GainUI(getProcessor().get()); }

protected:
    juce::String getHostPath() const override { return hostPath; }

private:
    juce::String hostPath;
};

TEST_F(ProcessorSettingsFixture, EditorFromCreateEditorKeepsItsSizeExceptWhereTheHostFixesIt)
{
    auto processor = std::make_shared<quen::test::GainProcessor>();
    const auto open = [&](const char* host) {
        auto wrapper = std::make_unique<HostedWrapper>(processor, scratch.environment(), host);
        std::unique_ptr<juce::AudioProcessorEditor> editor(wrapper->createEditor());
        return std::make_pair(std::move(wrapper), std::move(editor));
    };
    {
        auto [wrapper, editor] = open("/usr/bin/ardour8");
        EXPECT_NE(dynamic_cast<DarkTheme*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()), nullptr);
        EXPECT_EQ(editor->getWidth(), 640);
        editor->getChildComponent(0)->setSize(900, 700); // the editor's resize corner
        EXPECT_EQ(editor->getWidth(), 900);
        editor.reset(); // closed by the host: the settings are saved
    }
    {
        auto [wrapper, editor] = open("/usr/bin/ardour8");
        EXPECT_EQ(editor->getWidth(), 900);
        EXPECT_EQ(editor->getHeight(), 700);
    }
    {
        auto [wrapper, editor] = open("C:\\Program Files\\Grass Valley\\EDIUS 9\\EDIUS.exe");
        EXPECT_EQ(editor->getWidth(), 640); // the default size, not the saved one
        EXPECT_EQ(editor->getHeight(), 480);
        EXPECT_FALSE(editor->isResizable());
        editor.reset();
        EXPECT_EQ("<UI-SETTINGS><EnableTooltips val=\"1\"/></UI-SETTINGS>", wrapper->getSettingsFile().getValue("Test-Gain-Settings"));
    }
}

// A language picked in the Preferences is the process-wide language: the instance stores it when
// it goes, and the next instance starts in it.
TEST_F(ProcessorSettingsFixture, LanguagePickedInThePreferencesHoldsAtTheNextStart)
{
    auto processor = std::make_shared<quen::test::GainProcessor>();
    {
        auto wrapper = wrap(processor);
        EXPECT_EQ("en", quen::editing::getUILanguageCode());
        GainUI ui(processor.get());
        ui.setProperty(4099, quen::editing::UILanguage::german);
        EXPECT_EQ(1, ui.notices);
        EXPECT_EQ("de", quen::editing::getUILanguageCode());
    }
    EXPECT_EQ("de", quen::SettingsFile(file, quen::SettingsFile::makeOptions("Test", 3)).getValue("UI-Language"));

    quen::editing::setUILanguageCode("en");
    auto wrapper = wrap(processor);
    EXPECT_EQ("de", quen::editing::getUILanguageCode());
    GainUI reopened(processor.get());
    EXPECT_EQ(quen::editing::UILanguage::german, reopened.getProperty<quen::editing::UILanguage>(4099));
}
} // namespace
