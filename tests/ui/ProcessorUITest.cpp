// The processor UI base: notifications from any thread, the UI settings, the settings page rows,
// the parameter finder and control highlighting.
#include "tests/ui/UiTestSupport.h"
#include "framework/Translation.h"
#include "ui/ProcessorUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using quen::audio::ProcessorUI;
using quen::editing::UILanguage;
using Kind = uitest::RecordingListener::Event::Kind;

// What a UI received, kept outside the UI so that it can be read after the UI is gone.
struct Received
{
    int updates = 0;
    std::vector<std::pair<int, float>> parameters;
    int notices = 0;
};

class TestUI : public ProcessorUI
{
public:
    // The log is held by reference and must outlive the UI. Tests compare updates with a count
    // taken after construction, so refreshes during construction do not matter.
    TestUI(quen::audio::BaseAudioProcessor* shown, Received& log) : ProcessorUI(shown), received(log)
    {
        // The first size also becomes the minimum that the width and height properties cannot go
        // below.
        setSize(500, 300);
    }

    void updateFromProcessor() override { ++received.updates; }
    void parameterChanged(int index, float value) override
    {
        received.parameters.emplace_back(index, value);
        // The base answers a parameter change with a full refresh, so each recorded change also
        // adds one to updates.
        ProcessorUI::parameterChanged(index, value);
    }
    using ProcessorUI::parameterChanged;

    void makePreferencesPage()
    {
        preferencesPage = std::make_unique<PropertyEditor>("Preferences", this);
        preferencesPage->disableAutoSize();
        addAndMakeVisible(*preferencesPage);
        // The page's bounds come from the UI's resized(), called by hand here because the UI's
        // size does not change when the page is added.
        resized();
    }
    PropertyEditor* getPreferencesPage() { return preferencesPage.get(); }
    void paint(juce::Graphics& g) override { paintBackground(g, getWidth(), getHeight()); }

protected:
    void showLanguageChangedNotice() override { ++received.notices; }

private:
    Received& received;
};

// Restores the process-wide language that a test changes.
struct LanguageGuard
{
    // Part of the fixture, so the language is put back even when an assertion leaves the test
    // early.
    LanguageGuard() : saved(quen::editing::getUILanguageCode()) {}
    ~LanguageGuard() { quen::editing::setUILanguageCode(saved); }
    std::string saved;
};

struct ProcessorUITest : ::testing::Test
{
    ProcessorUITest() { processor.addListener(&host); }
    ~ProcessorUITest() override { processor.removeListener(&host); }

    // UIs are locals of the test bodies and so are gone before the processor and the log they
    // refer to.
    uitest::FakeProcessor processor;
    uitest::RecordingListener host; // what a host adapter listening to the processor sees
    Received received;
    LanguageGuard languageGuard;
};
} // namespace

TEST_F(ProcessorUITest, ChangesOfOthersComeBackAsMessagesAndTheUIsOwnDoNot)
{
    TestUI ui(&processor, received);
    const int updatesAtStart = received.updates;

    // The source pointer marks who made the change: the UI is not told of its own, while the host
    // listener sees both.
    processor.setParameterValue(2, 40.0f, &ui, true); // the UI's own change
    processor.setParameterValueWithGesture(0, 0.25f);  // e.g. a host's gesture: no source
    EXPECT_TRUE(received.parameters.empty());         // nothing before the messages are delivered
    uitest::pumpMessages();

    ASSERT_EQ(received.parameters.size(), 1u);
    EXPECT_EQ(received.parameters[0], std::make_pair(0, 0.25f));
    EXPECT_EQ(received.updates, updatesAtStart + 1); // the base refreshes everything

    using Event = uitest::RecordingListener::Event;
    // Value events carry the source. The gesture surrounds the value that was set through it, and
    // the UI's direct change has none.
    EXPECT_EQ(host.events(), (std::vector<Event> {{Kind::value, 2, 40.0f, &ui}, {Kind::gestureBegin, 0},
                                                  {Kind::value, 0, 0.25f, nullptr}, {Kind::gestureEnd, 0}}));
}

TEST_F(ProcessorUITest, StateLoadsAndFormatChangesRefreshOnceEach)
{
    TestUI ui(&processor, received);
    const int updatesAtStart = received.updates;

    processor.notifyStateLoaded();
    uitest::pumpMessages();
    EXPECT_EQ(received.updates, updatesAtStart + 1);

    quen::audio::ChannelFormat format;
    format.sampleRate = 44100.0;
    processor.setFormats(format, format);
    uitest::pumpMessages();
    EXPECT_EQ(received.updates, updatesAtStart + 2);
    EXPECT_TRUE(received.parameters.empty());
    EXPECT_EQ(ui.getSampleRate(), 44100.0);
}

TEST_F(ProcessorUITest, ChangesFromAnotherThreadArriveInOrderOnTheMessageThread)
{
    TestUI ui(&processor, received);
    const int updatesAtStart = received.updates;
    constexpr int count = 200;
    std::thread audio([this] {
        // i % 100 + 0.5 stays within 0.5 to 99.5 and is exact as a float, so the order can be
        // checked with plain equality: entry 150 must be 50.5.
        for (int i = 0; i < count; ++i)
            processor.setParameterValue(2, static_cast<float>(i % 100) + 0.5f, nullptr, true);
        processor.notifyStateLoaded();
    });
    // Joined before any message is pumped, so the 200 changes pile up first, well below the 1024
    // that fit.
    audio.join();

    // One refresh for each change and one for the state load. Waiting on a condition is needed as
    // changes from other threads are picked up by a timer, not by a posted message.
    ASSERT_TRUE(uitest::pumpUntil([&] { return received.updates == updatesAtStart + count + 1; }));
    ASSERT_EQ(received.parameters.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(received.parameters[static_cast<std::size_t>(i)].second, static_cast<float>(i % 100) + 0.5f) << i;
}

TEST_F(ProcessorUITest, QueueOverflowFallsBackToOneFullRefresh)
{
    TestUI ui(&processor, received);
    const int updatesAtStart = received.updates;
    constexpr int count = 3000; // more than the queue holds
    std::thread audio([this] {
        for (int i = 0; i < count; ++i)
            processor.setParameterValue(0, (i % 2) == 0 ? 0.25f : 0.75f, nullptr, true);
    });
    // The message thread waits here and takes nothing out, so the first 1024 changes stay queued
    // and the other 1976 are dropped.
    audio.join();

    ASSERT_TRUE(uitest::pumpUntil([&] { return !received.parameters.empty(); }));
    // Runs on past the first delivery, so that a refresh too many would be seen.
    uitest::pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(received.parameters.size(), 1024u);
    // Each delivered change refreshes, and one more refresh stands for the dropped ones.
    EXPECT_EQ(received.updates, updatesAtStart + 1024 + 1);
}

TEST_F(ProcessorUITest, NothingReachesADeletedUI)
{
    {
        TestUI ui(&processor, received);
        processor.setParameterValue(0, 0.75f, nullptr, true); // posted on the message thread
        std::thread audio([this] { processor.setParameterValue(0, 0.5f, nullptr, true); });
        audio.join();                                         // queued for the timer
        // The UI goes at the end of this block with a posted message, a queued change and a state
        // load still undelivered.
        processor.notifyStateLoaded();
    }
    // Taken after the destructor, so anything delivered later shows as a difference. The log
    // belongs to the fixture and is still there to be written to.
    const Received atDeletion = received;
    uitest::pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(received.parameters.size(), atDeletion.parameters.size());
    EXPECT_EQ(received.updates, atDeletion.updates);
}

TEST_F(ProcessorUITest, UIsComeAndGoWhileAnotherThreadNotifies)
{
    std::atomic<bool> running { true };
    std::thread audio([&] {
        float value = 0.0f;
        while (running.load())
        {
            processor.setParameterValue(1, 0.1f + value, nullptr, true);
            value = value > 5.0f ? 0.0f : value + 0.01f;
        }
    });
    for (int i = 0; i < 50; ++i)
    {
        // Declared before the UI and so still alive at its end and during the pump after the
        // reset.
        Received log;
        auto ui = std::make_unique<TestUI>(&processor, log);
        uitest::pumpFor(std::chrono::milliseconds(2));
        // The other thread may be notifying at this very moment, which is what the 50 rounds try
        // to hit.
        ui.reset();
        uitest::pumpMessages();
    }
    running = false;
    // The thread stops before the last pump, so that pump deals with a finite rest. Nothing is
    // compared: the test passes by getting through.
    audio.join();
    uitest::pumpFor(std::chrono::milliseconds(30));
    SUCCEED();
}

TEST_F(ProcessorUITest, WidthAndHeightFollowTheirPropertiesWithinTheFirstSize)
{
    TestUI ui(&processor, received);
    EXPECT_EQ(ui.getProperty(ProcessorUI::widthId, -1), 500);
    EXPECT_EQ(ui.getProperty(ProcessorUI::heightId, -1), 300);
    EXPECT_EQ(ui.getConstrainer().getMinimumWidth(), 500);

    struct Case
    {
        const char* what;
        int id;
        Variant value;
        int width, height;
    };
    // One UI runs through the cases in order, so each keeps what the earlier ones set: 800 from
    // the first is still the width in the second, and 450 survives the third. Values below the
    // first size are raised to it, a string leaves the size alone, and the largest int is cut to
    // the default upper limit of JUCE's bounds constrainer.
    const Case cases[] = {
        {"wider", ProcessorUI::widthId, Variant(800), 800, 300},
        {"taller", ProcessorUI::heightId, Variant(450), 800, 450},
        {"below the first width", ProcessorUI::widthId, Variant(100), 500, 450},
        {"negative height", ProcessorUI::heightId, Variant(-5), 500, 300},
        {"no int: the size stays", ProcessorUI::widthId, Variant(std::string("900")), 500, 300},
        {"beyond the maximum", ProcessorUI::widthId, Variant(0x7fffffff), 0x3fffffff, 300},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.setProperty(c.id, c.value);
        EXPECT_EQ(ui.getWidth(), c.width);
        EXPECT_EQ(ui.getHeight(), c.height);
    }

    // The properties hold the live size after a resize.
    ui.setSize(640, 480);
    EXPECT_EQ(ui.getProperty(ProcessorUI::widthId, -1), 640);
    EXPECT_EQ(ui.getProperty(ProcessorUI::heightId, -1), 480);
    // The 16 by 16 corner sits at the bottom right: 640 - 16 = 624 and 480 - 16 = 464.
    EXPECT_EQ(ui.getResizer().getBounds(), juce::Rectangle<int>(624, 464, 16, 16));

    ProcessorUI::PersistentSettings settings;
    ui.getPersistentSettings(settings);
    // Maps the stored names to property ids. The ids are written as numbers, so a changed constant
    // fails here. The language is not among them.
    EXPECT_EQ(settings, (ProcessorUI::PersistentSettings {{"Width", 4096}, {"Height", 4097}, {"EnableTooltips", 4098}}));
}

TEST_F(ProcessorUITest, FixedSizeIgnoresWidthAndHeightAndDoesNotPersistThem)
{
    TestUI ui(&processor, received);
    ui.disableResizing();
    ui.setProperty(ProcessorUI::widthId, 900);
    ui.setProperty(ProcessorUI::heightId, 700);
    EXPECT_EQ(ui.getBounds(), juce::Rectangle<int>(0, 0, 500, 300));
    EXPECT_FALSE(ui.getResizer().isVisible());

    ProcessorUI::PersistentSettings settings;
    ui.getPersistentSettings(settings);
    EXPECT_EQ(settings, (ProcessorUI::PersistentSettings {{"EnableTooltips", 4098}}));
}

TEST_F(ProcessorUITest, TooltipWindowExistsOnlyWhileAllowedAndEnabled)
{
    TestUI ui(&processor, received);
    EXPECT_TRUE(ui.getProperty(ProcessorUI::enableTooltipsId, false));
    ui.setProperty(ProcessorUI::enableTooltipsId, true);
    EXPECT_EQ(ui.getTooltipWindow(), nullptr); // not allowed yet

    ui.setTooltipsAllowed(true);
    ui.setProperty(ProcessorUI::enableTooltipsId, true);
    ASSERT_NE(ui.getTooltipWindow(), nullptr);
    EXPECT_EQ(ui.getTooltipWindow()->getParentComponent(), &ui);
    ui.setProperty(ProcessorUI::enableTooltipsId, false);
    EXPECT_EQ(ui.getTooltipWindow(), nullptr);

    // The setting must be a bool: an int 1 is not converted but throws, unlike a width of the
    // wrong type, which is ignored.
    EXPECT_THROW(ui.setProperty(ProcessorUI::enableTooltipsId, 1), std::runtime_error);
}

TEST_F(ProcessorUITest, LanguageChangesShowANoticeAndSetTheProcessWideLanguage)
{
    // Must come before the UI is made, as a UI takes the process-wide language over at
    // construction.
    quen::editing::setUILanguageCode("en");
    TestUI ui(&processor, received);
    EXPECT_EQ(ui.getProperty<UILanguage>(ProcessorUI::languageId), UILanguage::english);
    EXPECT_EQ(received.notices, 0);

    // Setting the language it already has is no change and shows no notice.
    ui.setProperty(ProcessorUI::languageId, UILanguage::english);
    EXPECT_EQ(received.notices, 0);
    ui.setProperty(ProcessorUI::languageId, UILanguage::german);
    EXPECT_EQ(received.notices, 1);
    EXPECT_EQ(quen::editing::getUILanguageCode(), "de");
    ui.setProperty(ProcessorUI::languageId, UILanguage::english);
    EXPECT_EQ(received.notices, 2);
    EXPECT_EQ(quen::editing::getUILanguageCode(), "en");

    EXPECT_THROW(ui.setProperty(ProcessorUI::languageId, std::string("de")), std::runtime_error);

    // A UI made later starts with the process-wide language.
    quen::editing::setUILanguageCode("fr");
    TestUI later(&processor, received);
    EXPECT_EQ(later.getProperty<UILanguage>(ProcessorUI::languageId), UILanguage::french);
    // Both UIs write to the same log, so this also shows that starting in French announces
    // nothing.
    EXPECT_EQ(received.notices, 2);
}

TEST_F(ProcessorUITest, ProcessorPropertiesArePassedOn)
{
    TestUI ui(&processor, received);
    ui.setProperty(8192, std::string("value"));
    ui.setProperty(9000, 3);
    ui.setProperty(5000, 4); // neither a UI setting nor the processor's
    EXPECT_EQ(processor.getProperty<std::string>(8192), "value");
    EXPECT_EQ(processor.getProperty(9000, 0), 3);
    EXPECT_FALSE(processor.hasProperty(5000));
    EXPECT_TRUE(host.events().empty()); // no parameter was touched
}

TEST_F(ProcessorUITest, SettingsRowsOfferTheLanguagesAndTheTooltipChoice)
{
    TestUI ui(&processor, received);
    ProcessorUI::Representations rows;
    ui.addSettingsProperties(rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->getType(), quen::BasePropertyRepresentation::headerType);
    EXPECT_EQ(rows[0]->getLabel(), "User Interface Settings");

    const auto& language = dynamic_cast<const quen::MultipleChoiceBase&>(*rows[1]);
    EXPECT_EQ(language.getPropertyId(), 4099);
    EXPECT_EQ(language.getLabel(), "UI language");
    // French exists as a language but is not offered.
    ASSERT_EQ(language.getOptions().size(), 2u);
    EXPECT_EQ(language.getOptions()[0].text, "English (US)");
    EXPECT_EQ(language.getOptions()[0].value, 0);
    EXPECT_EQ(language.getOptions()[1].text, "German (DE)");
    EXPECT_EQ(language.getOptions()[1].value, 1);

    const auto& tooltips = dynamic_cast<const quen::MultipleChoiceBase&>(*rows[2]);
    EXPECT_EQ(tooltips.getPropertyId(), 4098);
    EXPECT_EQ(tooltips.getLabel(), "Show tooltips");
    ASSERT_EQ(tooltips.getOptions().size(), 2u);
    EXPECT_EQ(tooltips.getOptions()[0].text, "No");
    EXPECT_EQ(tooltips.getOptions()[1].text, "Yes");

    // Texts pass through the translation hook.
    quen::editing::setTranslationFunction([](const std::string& text) { return "[" + text + "]"; });
    ui.setShowTooltipSetting(false);
    rows.clear();
    ui.addSettingsProperties(rows);
    // The hook is process-wide and taken out before the assertions, since a failing ASSERT returns
    // at once. The rows keep the bracketed texts because they were translated when built.
    quen::editing::setTranslationFunction({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->getLabel(), "[User Interface Settings]");
    EXPECT_EQ(dynamic_cast<const quen::MultipleChoiceBase&>(*rows[1]).getOptions()[1].text, "[German (DE)]");
}

TEST_F(ProcessorUITest, PreferencesPageEditsTheUISettingsBelowTheHeader)
{
    quen::editing::setUILanguageCode("en");
    // Declared before the UI, so it outlives it even if an assertion skips the last line.
    uitest::TestTheme theme;
    theme.setColour(juce::Label::textColourId, juce::Colour(uitest::TestTheme::foreground));
    TestUI ui(&processor, received);
    ui.setLookAndFeel(&theme);
    ui.setTooltipsAllowed(true);
    ui.makePreferencesPage();
    PropertyEditor& page = *ui.getPreferencesPage();
    // The top 40 pixels stay free for the header: 300 - 40 = 260.
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 40, 500, 260));

    ProcessorUI::Representations rows;
    ui.addSettingsProperties(rows);
    page.addRepresentations(rows);
    page.setVisible(true);
    uitest::pumpMessages();

    const juce::Image image = uitest::snapshot(ui);
    uitest::saveScreenshot(image, "processor-ui-preferences");
    EXPECT_EQ(image.getPixelAt(250, 20), juce::Colour(uitest::TestTheme::panel)); // the UI's own background

    // Switching tooltips off on the page changes the UI's setting and nothing else.
    dynamic_cast<MultipleChoiceUiElement&>(*page.getElements()[2]).getComboBox().setSelectedId(
        MultipleChoiceUiElement::zeroValueId, juce::sendNotificationSync);
    // JUCE delivers triggerClick by a message, so the click takes effect in the pump below.
    page.getOkButton().triggerClick();
    uitest::pumpMessages();
    EXPECT_FALSE(ui.getProperty(ProcessorUI::enableTooltipsId, true));
    EXPECT_EQ(ui.getTooltipWindow(), nullptr);
    // The page also holds the language row; confirming it unchanged must not announce a change.
    EXPECT_EQ(received.notices, 0);
    EXPECT_FALSE(page.isVisible());

    ui.setSize(600, 400);
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 40, 600, 360));
    ui.setLookAndFeel(nullptr);
}

TEST_F(ProcessorUITest, ParameterFinderMatchesNamePrefixesAndSkipsUnnamedParameters)
{
    struct Case
    {
        const char* controlName;
        int index;
    };
    // The parameter's name must be a prefix of the control's name, not the other way round, and
    // the lowest matching index wins. -1 means no match.
    const Case cases[] = {
        {"Mix", 2},
        {"Mix slider", 2},
        {"Reverb", 0},
        {"Reverb time", 0}, // "Reverb" (index 0) is a prefix of it and wins over index 1
        {"reverb", -1},     // case-sensitive
        {"Bypass", 3},
        {"Unknown", -1},
        {"", -1},
    };
    TestUI ui(&processor, received);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.controlName);
        juce::Component control(c.controlName);
        EXPECT_EQ(ui.getControlParameterIndex(control), c.index);
    }

    // A processor whose table has an unnamed parameter and empty entries: an empty name would
    // match every control.
    struct Gapped : quen::audio::BaseAudioProcessor
    {
        Gapped()
        {
            unnamed.initialise("", "", {0.0f, 1.0f}, 0.0f, 2, quen::audio::linearScale);
            level.initialise("Level", "dB", {-10.0f, 10.0f}, 0.0f, 2, quen::audio::linearScale);
            registerParameter(0, &unnamed);
            registerParameter(3, &level); // entries 1 and 2 stay empty
        }
        quen::audio::TypedProcessorParameter<float> unnamed;
        quen::audio::TypedProcessorParameter<float> level;
    } gapped;
    TestUI gappedUI(&gapped, received);
    juce::Component level("Level"), other("Other");
    // 3 and not 0: the unnamed parameter is passed over, and so are the empty entries on the way.
    EXPECT_EQ(gappedUI.getControlParameterIndex(level), 3);
    EXPECT_EQ(gappedUI.getControlParameterIndex(other), -1);
}

TEST_F(ProcessorUITest, HighlightColoursTheControlsOfAParameterAndGivesThemBack)
{
    uitest::TestTheme theme;
    // A colour known in advance, to tell the theme's value from a leftover highlight.
    theme.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xff111111u));
    TestUI ui(&processor, received);
    ui.setLookAndFeel(&theme);
    juce::Slider reverb("Reverb");       // parameter 0
    juce::TextButton reverbTime("Reverb time"); // also bound to parameter 0 by its name
    juce::ToggleButton bypass("Bypass"); // parameter 3
    juce::Slider mix("Mix");             // parameter 2
    // The controls are declared after the UI, so they are destroyed first and leave it by
    // themselves.
    for (juce::Component* control : std::initializer_list<juce::Component*> {&reverb, &reverbTime, &bypass, &mix})
        ui.addAndMakeVisible(control);
    const juce::Colour red(0xffff0000u);
    const juce::Colour mixBefore = mix.findColour(juce::Slider::rotarySliderFillColourId);

    ui.setControlHighlight(0, true, red);
    ui.setControlHighlight(3, true, red);
    // Which colours change depends on the kind of control: the rotary fill of a slider, both text
    // colours of a text button, the text of a toggle button.
    EXPECT_EQ(reverb.findColour(juce::Slider::rotarySliderFillColourId), red);
    EXPECT_EQ(reverbTime.findColour(juce::TextButton::textColourOnId), red);
    EXPECT_EQ(reverbTime.findColour(juce::TextButton::textColourOffId), red);
    EXPECT_EQ(bypass.findColour(juce::ToggleButton::textColourId), red);
    EXPECT_EQ(mix.findColour(juce::Slider::rotarySliderFillColourId), mixBefore);
    // Counted by parameter, not by control: 0 and 3, though three controls are coloured.
    EXPECT_EQ(ui.getHighlightColours().size(), 2u);

    ui.setControlHighlight(0, false, red);
    // Highlighting off removes the control's own colour, so findColour falls back to the theme.
    EXPECT_EQ(reverb.findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0xff111111u)); // the theme's
    EXPECT_EQ(reverbTime.findColour(juce::TextButton::textColourOnId), theme.findColour(juce::TextButton::textColourOnId));
    EXPECT_EQ(ui.getHighlightColours().count(0), 0u);

    // Indices without a parameter change nothing.
    for (int invalid : {-1, 4, 99})
    {
        // The fixture's processor has parameters 0 to 3, so 4 is the first index past them.
        ui.setControlHighlight(invalid, true, juce::Colour(0xff00ff00u));
        EXPECT_EQ(mix.findColour(juce::Slider::rotarySliderFillColourId), mixBefore) << invalid;
    }
    // Parameter 3 is still highlighted; the invalid indices were not stored.
    EXPECT_EQ(ui.getHighlightColours().size(), 1u);
    EXPECT_TRUE(host.events().empty());
    ui.setLookAndFeel(nullptr);
}

TEST_F(ProcessorUITest, HighlightOfAnUnnamedParameterColoursNothing)
{
    struct Unnamed : quen::audio::BaseAudioProcessor
    {
        Unnamed()
        {
            // An empty name is a prefix of any name, so plain prefix matching would colour the
            // slider.
            parameter.initialise("", "", {0.0f, 1.0f}, 0.0f, 2, quen::audio::linearScale);
            registerParameter(0, &parameter);
        }
        quen::audio::TypedProcessorParameter<float> parameter;
    } unnamed;
    TestUI ui(&unnamed, received);
    juce::Slider slider("Anything");
    ui.addAndMakeVisible(slider);
    const juce::Colour before = slider.findColour(juce::Slider::rotarySliderFillColourId);
    ui.setControlHighlight(0, true, juce::Colour(0xffff0000u));
    EXPECT_EQ(slider.findColour(juce::Slider::rotarySliderFillColourId), before);
    EXPECT_TRUE(ui.getHighlightColours().empty());
}

TEST_F(ProcessorUITest, SampleRateNameAndSettingsManager)
{
    TestUI ui(&processor, received);
    EXPECT_EQ(ui.getSampleRate(), 48000.0); // no format yet
    EXPECT_EQ(ui.getName(), "Fake Processor");
    EXPECT_EQ(ui.getSettingsManager(), nullptr);
    EXPECT_EQ(ui.getProcessor(), &processor);
}

TEST_F(ProcessorUITest, BackgroundIsTheThemesPanelOrNothing)
{
    TestUI ui(&processor, received);
    // Declared after the UI and so destroyed before it; the UI must let go of it, which the last
    // line does.
    uitest::TestTheme theme;
    ui.setLookAndFeel(&theme);
    juce::Image image = uitest::snapshot(ui);
    // The area stays clear of the resize corner at (484, 284), so with tolerance 0 all 100000
    // pixels must match.
    EXPECT_EQ(uitest::countPixels(image, {0, 0, 400, 250}, juce::Colour(uitest::TestTheme::panel), 0), 400 * 250);

    juce::LookAndFeel_V4 plain;
    // A plain JUCE look and feel brings no panel colour of the theme, so nothing of it may show.
    ui.setLookAndFeel(&plain);
    image = uitest::snapshot(ui);
    EXPECT_EQ(uitest::countPixels(image, {0, 0, 400, 250}, juce::Colour(uitest::TestTheme::panel), 0), 0);
    ui.setLookAndFeel(nullptr);
}
