// The product editor on the real processor (with no model file and scratch preset folders) and a
// fake of the engine's display data: layout, bindings, visibility rules, gestures and undo steps as
// a host sees them, the display's curves and axes, and the coalescing of notifications.
#include "ui/ReclarusUI.h"

#include "dereverb/ReclarusProcessor.h"
#include "ui/DarkTheme.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using quen::audio::ReclarusProcessor;
using Engine = quen::audio::Dereverberation;
using Signal = quen::audio::Signal<>;
using Events = std::vector<std::string>;

// Display data prepared by the test.
class FakeDisplayData : public quen::audio::ReclarusDisplayData
{
public:
    // The getters hand back whatever the test last put in the fields, so a test changes the
    // picture by assigning a field and then calling timerCallback on the editor or delivering a
    // notification.
    Signal getInputSpectrum() override { return input; }
    Signal getOutputSpectrum() override { return output; }
    Signal getReverbSpectrum() override { return reverb; }
    Signal getEarlyReflectionResponse() override { return response; }
    bool hasEarlyReflections() const override { return learned; }
    int getEarlyReflectionBinCount() const override { return bins; }
    // One channel with one value for each frequency asked for. The result, about 0.631 as a linear
    // magnitude, does not depend on any parameter, so moving the early reflection handles does not
    // change what this returns.
    Signal computeEarlyReflectionCurve(const std::vector<float>& frequencies) const override
    {
        // -4 dB everywhere.
        return Signal(1, static_cast<int>(frequencies.size()), std::pow(10.0f, -4.0f / 20.0f));
    }
    // Counts the call and forgets the learned state at once, so the next refresh of the editor
    // finds nothing learned. The gesture test compares the count to see that an edit clears the
    // data exactly as often as it should.
    void clearEarlyReflections() override
    {
        ++clears;
        learned = false;
    }
    double getDisplaySampleRate() const override { return rate; }

    // Default-constructed signals mean that there is nothing to draw; a test fills only those it
    // wants to see.
    Signal input, output, reverb, response;
    bool learned = false;
    int bins = 1024;
    double rate = 48000.0;
    int clears = 0;
};

// The magnitude is linear, not in dB: 0.01 is -40 dB and 0.1 is -20 dB. One channel, with the same
// value in each bin, so the drawn curve is flat.
Signal constantSpectrum(float magnitude, int bins = 513)
{
    return Signal(1, bins, magnitude);
}

// What a host sees, as "begin i", "set i" and "end i"; repeated sets of one parameter count once.
Events seen(const uitest::RecordingListener& recorder)
{
    using Kind = uitest::RecordingListener::Event::Kind;
    // Only the two gesture kinds and value changes are translated; an event of another kind is
    // skipped and does not separate two sets from each other.
    Events result;
    for (const auto& event : recorder.events())
    {
        std::string text;
        if (event.kind == Kind::gestureBegin)
            text = "begin " + std::to_string(event.index);
        else if (event.kind == Kind::gestureEnd)
            text = "end " + std::to_string(event.index);
        else if (event.kind == Kind::value)
            text = "set " + std::to_string(event.index);
        else
            continue;
        // Only neighbouring repeats of a set are merged. Sets of 18, 18, 19, 18 become "set 18,
        // set 19, set 18", which is how two drag moves of a band stay visible. A repeated begin or
        // end is kept, so a gesture opened twice shows up as a failure.
        if (result.empty() || result.back() != text || text.rfind("set", 0) != 0)
            result.push_back(text);
    }
    return result;
}

// A single string makes a failed comparison print the whole sequence on both sides.
juce::String joined(const Events& events)
{
    juce::StringArray parts;
    for (const auto& e : events)
        parts.add(e);
    return parts.joinIntoString(", ");
}

// Mouse events for one component at pixel positions.
class Mouse
{
public:
    // Keeps a reference only, so the component has to outlive this object; the tests make one
    // Mouse per edit and let it go before the editor is replaced.
    explicit Mouse(juce::Component& target) : component(target) {}

    // Must come before drag and up: the position stored here is sent along with the later events
    // as the place where the button went down, and a drag is measured from it.
    void down(juce::Point<float> at, int clicks = 1)
    {
        pressed = at;
        component.mouseDown(event(at, left(), false, clicks));
    }
    // Positions are absolute within the component, not steps from the previous call. The flag is
    // remembered so that the release that follows is also reported as the end of a drag.
    void drag(juce::Point<float> to) { component.mouseDrag(event(to, left(), true)); moved = true; }
    // Clearing the flag after the event is sent lets the same object make a plain click next;
    // clearing it earlier would report a drag as a click.
    void up(juce::Point<float> at)
    {
        component.mouseUp(event(at, {}, moved));
        moved = false;
    }
    // Two full presses, the second with a click count of 2. The double-click handler runs while
    // that second press is still held and the release comes last, so a control that opens a
    // gesture on each press would show more than one begin.
    void doubleClick(juce::Point<float> at)
    {
        down(at);
        up(at);
        down(at, 2);
        component.mouseDoubleClick(event(at, left(), false, 2));
        up(at);
    }
    // No button is held, and the details are zeroed first, so only the vertical movement is set
    // and there is no horizontal, reversed or smooth scrolling.
    void wheel(juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        component.mouseWheelMove(event(at, {}, false), details);
    }

private:
    static juce::ModifierKeys left() { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier); }
    juce::MouseEvent event(juce::Point<float> position, juce::ModifierKeys mods, bool wasDragged, int clicks = 1)
    {
        // Time advances by one millisecond per event. juce::Slider ignores a wheel event that
        // carries the same time as the one before it, so equal times would lose steps. The press
        // time is given the same value, as no test here depends on how long a button was held.
        const juce::Time time(++eventTime);
        // The target is both the event's component and its originator, so the positions are read
        // in the target's own coordinates without conversion.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                &component, time, pressed, time, clicks, wasDragged);
    }

    juce::Component& component;
    juce::Point<float> pressed;
    bool moved = false;
    juce::int64 eventTime = 2000000;
};

// Gives each test a real processor in a scratch folder, an editor open on it and a listener
// standing in for the host. The editor gets plain pointers to the processor and to the fake data,
// so it has to be destroyed before either is replaced or freed. The recorder listens only between
// open and close, and hostSets and click deliver the messages they cause, so a test can check the
// editor on the next line.
class ReclarusUITest : public ::testing::Test
{
protected:
    // createTempFile only chooses an unused name, so the directory has to be created separately.
    // The processor comes before open because the editor is built on it.
    void SetUp() override
    {
        folder = juce::File::createTempFile("reclarus-ui");
        folder.createDirectory();
        processor = makeProcessor();
        open();
    }
    // A test may already have closed the editor, hence the null check. After that the order is
    // editor, processor, folder, each being used by the one before it.
    void TearDown() override
    {
        if (ui != nullptr)
            close();
        processor.reset();
        folder.deleteRecursively();
    }
    // The model path points into the new folder, where nothing puts such a file, and both settings
    // roots lie there too, so presets on the machine running the tests have no influence.
    std::unique_ptr<ReclarusProcessor> makeProcessor()
    {
        return std::make_unique<ReclarusProcessor>(
            folder.getChildFile("missing.rna"),
            quen::ProcessorSettingsManager::FolderRoots{folder.getChildFile("common"), folder.getChildFile("user")});
    }
    // The recorder is attached after the editor is built and cleared after the queue is emptied,
    // so a test starts with no events left over from opening. Call close first if an editor is
    // already open; otherwise the new one replaces it without that order being kept.
    void open()
    {
        ui = std::make_unique<ReclarusUI>(processor.get(), &data);
        static_cast<quen::audio::BaseAudioProcessor&>(*processor).addListener(&recorder);
        uitest::pumpMessages();
        recorder.clear();
    }
    // The editor goes first, while the recorder is still listening: gestures that its destructor
    // ends have to be seen. With the two lines swapped, closing in the middle of a drag would show
    // a begin without an end.
    void close()
    {
        ui.reset();
        static_cast<quen::audio::BaseAudioProcessor&>(*processor).removeListener(&recorder);
    }
    // A host's change: notified, from outside the editor, then delivered.
    void hostSets(int index, float value)
    {
        // The last argument asks for notification. Tests that imitate a silent write by the engine
        // pass false instead, and then nothing reaches the editor until its timer callback runs.
        processor->setParameterValue(index, value, &recorder, true);
        // The editor refreshes when the message queue is drained, not inside setParameterValue, so
        // without this the next check would still see the old controls.
        uitest::pumpMessages();
    }
    // Tests compare this count before and after an edit; the absolute number has no meaning for
    // them.
    std::size_t undoSteps() { return processor->getNumUndoSnapshots(); }
    void click(juce::Button& button)
    {
        // triggerClick only posts a message in JUCE; the click itself happens when the queue is
        // pumped on the next line.
        button.triggerClick();
        uitest::pumpMessages();
    }
    // Handles hold positions as values of the curve display, from 0 to 1 for the early reflection
    // ones, and the mouse needs pixels. The same ids serve the equalizer bands, so 1 gives the
    // handle of band 1. Ask again after a refresh, as the handle may have moved.
    juce::Point<float> handlePixel(int id)
    {
        const auto handle = ui->spectrumCurveEditor.getHandle(id);
        return {ui->spectrumCurveEditor.valueToX(handle.x), ui->spectrumCurveEditor.valueToY(handle.y)};
    }
    // Learned data, "ER mode" Enabled and the curve on: the three handles show.
    void showEarlyReflectionHandles()
    {
        // Set before the host's changes, because the refreshes they cause read it: with nothing
        // learned, mode 2 and the curve switch alone show no handles. The final clear keeps this
        // preparation out of the recorded events.
        data.learned = true;
        hostSets(Engine::erModeIndex, 2.0f);
        hostSets(Engine::enableErCurveIndex, 1.0f);
        recorder.clear();
    }

    // Declaration order matters: members are destroyed from the last to the first, so the editor
    // goes before the fake data and the processor it points to, even if it was not closed.
    juce::File folder;
    std::unique_ptr<ReclarusProcessor> processor;
    FakeDisplayData data;
    std::unique_ptr<ReclarusUI> ui;
    uitest::RecordingListener recorder;
};

// Sliders, axes and the header match none of these types and give an empty string, which is what
// the layout table lists for them.
juce::String textOf(juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*>(&c))
        return label->getText();
    if (auto* group = dynamic_cast<juce::GroupComponent*>(&c))
        return group->getText();
    if (auto* button = dynamic_cast<juce::Button*>(&c))
        return button->getButtonText();
    return {};
}

// An empty result means either that no tooltip is set or that the component cannot hold one.
juce::String tooltipOf(juce::Component& c)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&c))
        return client->getTooltip();
    return {};
}
} // namespace

// ---- layout and bindings --------------------------------------------------------------------------

TEST_F(ReclarusUITest, EveryControlHasItsBoundsNameTextTooltipAndParameterAtTheDefaultSize)
{
    // Fatal on purpose: the rows below hold for this size only, and a wrong size would make many
    // of them fail for the same reason.
    ASSERT_EQ(ui->getBounds(), juce::Rectangle<int>(0, 0, 736, 400));
    // A parameter of -1 marks a control that is not bound to any. Buttons that set the same
    // parameter share its name, as with the two "Processing mode" buttons on parameter 0.
    struct Row
    {
        juce::Component* control;
        const char* name;
        juce::Rectangle<int> bounds;
        const char* text;
        const char* tooltip;
        int parameter;
    };
    auto& u = *ui;
    // The sensitivity controls and the reverb time and level controls overlap on purpose: the
    // processing mode shows one set or the other, and bounds are checked whether visible or not.
    // The axes reach 16 pixels past the curve area at both ends: it spans 64 to 232 vertically and
    // the level axis 48 to 248; it spans 280 to 684 horizontally and the frequency axis 264 to
    // 700.
    const Row rows[] = {
        {&u.header, "header", {0, 0, 736, 48}, "", "", -1},
        {&u.reverbEstimationGroup, "reverbEstimationGroup", {16, 56, 208, 224}, "Reverb Estimation", "", -1},
        {&u.voiceButton, "Processing mode", {32, 96, 88, 28}, "Voice",
         "Enables AI based reverb estimation for voice, vocals and dialogue.", 0},
        {&u.otherButton, "Processing mode", {120, 96, 88, 28}, "Other",
         "Enables conventional reverb estimation based on reverb time and reverb level. ", 0},
        {&u.sensitivityLabel, "sensitivityLabel", {32, 136, 176, 16}, "Sensitivity (%)", "", -1},
        {&u.sensitivitySlider, "Voice detection sensitivity", {66, 156, 112, 100}, "",
         "The sensitivity of the AI based reverb detection in percent.", 1},
        {&u.reverbTimeLabel, "reverbTimeLabel", {36, 136, 88, 32}, "Reverb\ntime (sec)", "", -1},
        {&u.reverbTimeSlider, "Reverb time", {36, 172, 88, 80}, "", "The input reverberation time in seconds", 2},
        {&u.reverbLevelLabel, "reverbLevelLabel", {120, 136, 88, 32}, "Reverb\nlevel (dB)", "", -1},
        {&u.reverbLevelSlider, "Input reverb level", {120, 172, 88, 80}, "",
         "The amount of reverberation in the input signal specified in dB. Start at low level and increase until "
         "the reverberation is reduced without affecting the direct signal.",
         3},
        {&u.estimateButton, "Estimate reverb time", {29, 231, 22, 22}, "A",
         "Automatically estimates the source reverb settings based on the input audio signal.", 9},
        {&u.earlyReflectionsGroup, "earlyReflectionsGroup", {16, 296, 208, 92}, "Early Reflections", "", -1},
        {&u.learnButton, "ER mode", {32, 338, 96, 28}, "Learn", "Click to start the early reflections estimation", 4},
        {&u.erCurveButton, "Enable ER curve", {128, 338, 40, 28}, "Enable",
         "Click to show or hide the early reflections filter controls", 5},
        {&u.erEnableButton, "ER mode", {168, 338, 40, 28}, "Enable",
         "Click to enable or disable the early reflections filter", 4},
        {&u.spectrumAxis, "spectrumAxis", {236, 48, 44, 200}, "", "", -1},
        {&u.spectrumCurveEditor, "spectrumCurveEditor", {280, 64, 404, 168}, "", "", -1},
        {&u.emphasisAxis, "emphasisAxis", {684, 48, 44, 200}, "", "", -1},
        {&u.horizontalAxis, "horizontalAxis", {264, 232, 436, 42}, "", "", -1},
        {&u.smoothingLabel, "smoothingLabel", {236, 272, 112, 32}, "Spectral\nsmoothing (%)", "", -1},
        {&u.smoothingSlider, "Spectral smoothing", {248, 304, 88, 80}, "",
         "Spectral smoothing for artifact reduction (in percent). Lower values increase the level of reverb "
         "reduction",
         27},
        {&u.dryLevelLabel, "outputDryLevelLabel", {378, 272, 88, 32}, "Dry\nlevel (dB)", "", -1},
        {&u.dryLevelSlider, "Output dry level", {378, 304, 88, 80}, "",
         "The level of the estimated direct signal in the output mix", 11},
        {&u.dryEnableButton, "Enable dry signal", {371, 362, 23, 24}, "", "Enable or disable the estimated dry signal",
         10},
        {&u.outputReverbLabel, "outputReverbLevelLabel", {478, 272, 88, 32}, "Reverb\nlevel (dB)", "", -1},
        {&u.outputReverbSlider, "Output reverb level", {478, 304, 88, 80}, "",
         "The level of the estimated reverb signal in the output mix", 13},
        {&u.reverbEnableButton, "Enable reverb signal", {471, 362, 23, 24}, "",
         "Enable or disable the estimated reverb signal", 12},
        {&u.inputLegendLabel, "inputLegendLabel", {616, 260, 56, 16}, "Input", "", -1},
        {&u.outputLegendLabel, "outputLegendLabel", {616, 276, 56, 16}, "Output", "", -1},
        {&u.reverbLegendLabel, "reverbLegendLabel", {616, 292, 96, 16}, "Reverberation", "", -1},
        {&u.emphasisButton, "Enable emphasis filter", {600, 320, 120, 28}, "Emphasis",
         "Enable or disable the reverb profile emphasis curve", 14},
        {&u.differenceButton, "Residual mode", {600, 356, 120, 28}, "Difference",
         "Enables or disables the difference monitoring. Use this to listen to the signal being removed.", 28},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each control is a direct child of the editor, also those drawn inside a group frame, so
        // their bounds are in the editor's coordinates and moving a group does not carry its
        // controls along.
        EXPECT_EQ(row.control->getParentComponent(), ui.get());
        EXPECT_EQ(row.control->getName(), row.name);
        EXPECT_EQ(row.control->getBounds(), row.bounds);
        EXPECT_EQ(textOf(*row.control), row.text);
        EXPECT_EQ(tooltipOf(*row.control), row.tooltip);
        EXPECT_EQ(ui->getControlParameterIndex(*row.control), row.parameter);
    }
}

TEST_F(ReclarusUITest, KnobsTakeTheirParametersRangesAndTheirSettings)
{
    struct Row
    {
        ProcessorParameterSlider* slider;
        int parameter;
        double minimum, maximum;
    };
    const Row rows[] = {
        {&ui->sensitivitySlider, 1, -100.0, 100.0}, {&ui->reverbTimeSlider, 2, 0.1, 12.0},
        {&ui->reverbLevelSlider, 3, -48.0, 0.0},    {&ui->dryLevelSlider, 11, -48.0, 12.0},
        {&ui->outputReverbSlider, 13, -48.0, 12.0}, {&ui->smoothingSlider, 27, 0.0, 100.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.slider->getName());
        EXPECT_EQ(row.slider->getParameterIndex(), row.parameter);
        EXPECT_NEAR(row.slider->getMinimum(), row.minimum, 1e-6);
        EXPECT_NEAR(row.slider->getMaximum(), row.maximum, 1e-6);
        EXPECT_EQ(row.slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ(row.slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ(row.slider->getTextBoxWidth(), 54);
        EXPECT_EQ(row.slider->getTextBoxHeight(), 20);
        // Passes only if the text box is editable, so that a value can be typed as well as
        // dragged.
        EXPECT_FALSE(row.slider->isTextBoxEditable() == false);
    }
    // A skew below 1 gives the short times more of the knob's travel. Half way round is 0.1 + 11.9
    // * 0.5^(1/0.7), about 4.5 seconds, where an even scale would give 6.05.
    EXPECT_NEAR(ui->reverbTimeSlider.getSkewFactor(), 0.7, 1e-9);
}

TEST_F(ReclarusUITest, EachControlMovesExactlyItsParameterAndEachParameterExactlyItsControl)
{
    hostSets(Engine::processingModeIndex, 1.0f); // the Other knobs show
    struct Knob
    {
        ProcessorParameterSlider* slider;
        int parameter;
        float value;
    };
    // Each value lies inside its parameter's range and on no limit, so it has to come back from
    // the processor unchanged.
    const Knob knobs[] = {
        {&ui->sensitivitySlider, 1, 25.0f},    {&ui->reverbTimeSlider, 2, 3.5f},  {&ui->reverbLevelSlider, 3, -20.0f},
        {&ui->dryLevelSlider, 11, -6.0f},      {&ui->outputReverbSlider, 13, 4.0f}, {&ui->smoothingSlider, 27, 40.0f},
    };
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE(knob.slider->getName());
        recorder.clear();
        // The synchronous notification runs the slider's listeners inside this call, so the events
        // can be read without pumping. With no mouse press to open a gesture, the control has to
        // wrap the change in one of its own.
        knob.slider->setValue(knob.value, juce::sendNotificationSync);
        EXPECT_EQ(joined(seen(recorder)), juce::String("begin ") + juce::String(knob.parameter) + ", set " +
                                              juce::String(knob.parameter) + ", end " + juce::String(knob.parameter));
        EXPECT_FLOAT_EQ(processor->getParameterValue(knob.parameter), knob.value);
    }
    // The host moves each parameter: its knob follows, no other knob moves.
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE(knob.slider->getName());
        // All the knobs are noted before the host's change, so a parameter wired to a second knob
        // is found as well.
        std::vector<double> before;
        for (const auto& other : knobs)
            before.push_back(other.slider->getValue());
        // Gives a value that is in range and differs from the one set above: 25 becomes 13, -20
        // becomes -9.5 and 3.5 becomes 2.25. An equal value would prove nothing, as the knob would
        // already stand there.
        const float hostValue = knob.value / 2.0f + 0.5f;
        hostSets(knob.parameter, hostValue);
        for (std::size_t i = 0; i < std::size(knobs); ++i)
        {
            if (knobs[i].slider == knob.slider)
            {
                EXPECT_NEAR(knob.slider->getValue(), hostValue, 1e-4);
            }
            else
            {
                // Exact comparison, since a knob whose parameter did not change should not have
                // been moved, not even by rounding.
                EXPECT_EQ(knobs[i].slider->getValue(), before[i]) << knobs[i].slider->getName();
            }
        }
    }

    struct Toggle
    {
        juce::Button* button;
        int parameter;
    };
    // These four are plain on and off switches. The buttons that choose a mode set one of several
    // values and have tests of their own.
    const Toggle toggles[] = {
        {&ui->dryEnableButton, 10}, {&ui->reverbEnableButton, 12}, {&ui->differenceButton, 28}, {&ui->emphasisButton, 14}};
    for (const auto& toggle : toggles)
    {
        SCOPED_TRACE(toggle.button->getName());
        // The starting state is read, not assumed, so the check works for switches that are on by
        // default and for those that are off.
        const bool was = toggle.button->getToggleState();
        recorder.clear();
        click(*toggle.button);
        const auto p = juce::String(toggle.parameter);
        EXPECT_EQ(joined(seen(recorder)), "begin " + p + ", set " + p + ", end " + p);
        EXPECT_EQ(processor->getParameterValue(toggle.parameter) > 0.5f, !was);
        EXPECT_EQ(toggle.button->getToggleState(), !was);
        // The host puts the old state back, which checks the way from parameter to button and
        // leaves the processor as it was for the next switch.
        hostSets(toggle.parameter, was ? 1.0f : 0.0f);
        EXPECT_EQ(toggle.button->getToggleState(), was);
        for (const auto& other : toggles)
        {
            if (other.button == toggle.button)
                continue;
            // Compared with each button's own parameter, so a button that moved without its
            // parameter, or the reverse, is caught.
            EXPECT_EQ(other.button->getToggleState(), processor->getParameterValue(other.parameter) > 0.5f);
        }
    }
}

TEST_F(ReclarusUITest, ResizingMovesTheDisplayAndBottomRowButNotTheLeftColumnAndNeverShrinksBelowTheDefault)
{
    const auto group = ui->reverbEstimationGroup.getBounds();
    const auto learn = ui->learnButton.getBounds();
    ui->setSize(1000, 600);
    // The window gains 264 by 200 pixels, and the display takes all of it: 404 + 264 = 668 wide
    // and 168 + 200 = 368 high, with its corner in place.
    EXPECT_EQ(ui->spectrumCurveEditor.getBounds(), juce::Rectangle<int>(280, 64, 668, 368));
    // Follows the lower right corner without growing: 600 + 264 = 864 and 356 + 200 = 556.
    EXPECT_EQ(ui->differenceButton.getBounds(), juce::Rectangle<int>(864, 556, 120, 28));
    EXPECT_EQ(ui->reverbEstimationGroup.getBounds(), group);
    EXPECT_EQ(ui->learnButton.getBounds(), learn);
    EXPECT_EQ(ui->getConstrainer().getMinimumWidth(), 736);
    EXPECT_EQ(ui->getConstrainer().getMinimumHeight(), 400);
}

// ---- visibility and states ------------------------------------------------------------------------

TEST_F(ReclarusUITest, ProcessingModeShowsEitherTheVoiceOrTheOtherControls)
{
    // Going back to 0 at the end checks that the voice controls return after having been hidden.
    for (const int mode : {0, 1, 0})
    {
        SCOPED_TRACE(mode);
        hostSets(Engine::processingModeIndex, static_cast<float>(mode));
        const bool voice = mode == 0;
        EXPECT_EQ(ui->voiceButton.getToggleState(), voice);
        EXPECT_EQ(ui->otherButton.getToggleState(), !voice);
        EXPECT_EQ(ui->sensitivitySlider.isVisible(), voice);
        EXPECT_EQ(ui->sensitivityLabel.isVisible(), voice);
        // The initializer list needs its type spelled out because the elements are pointers to
        // different classes.
        for (juce::Component* c : std::initializer_list<juce::Component*>{&ui->reverbTimeSlider, &ui->reverbTimeLabel,
                                                                           &ui->reverbLevelSlider, &ui->reverbLevelLabel,
                                                                           &ui->estimateButton})
            EXPECT_EQ(c->isVisible(), !voice) << c->getName();
    }
}

TEST_F(ReclarusUITest, OneRuleDecidesTheEarlyReflectionButtonsCurveAndHandles)
{
    // The rows follow from three inputs. Learn is lit in mode 1. Enable can be used once something
    // is learned and is lit if the mode is also 2; the eye can be used under that same condition.
    // The eye is lit, and the handles and curve show, if the curve parameter is on as well. In the
    // last row data is learned and the curve is on, but mode 0 leaves only Enable usable.
    struct Case
    {
        const char* name;
        int erMode;
        bool learned;
        bool curveOn;
        bool learnOn, enableOn, enableEnabled, eyeOn, eyeEnabled, handles;
    };
    const Case cases[] = {
        {"disabled, nothing learned", 0, false, false, false, false, false, false, false, false},
        {"estimating", 1, false, true, true, false, false, false, false, false},
        {"enabled, learned, curve on", 2, true, true, false, true, true, true, true, true},
        {"enabled, learned, curve off", 2, true, false, false, true, true, false, true, false},
        // A state loaded with the curve on and nothing learned shows no handles the eye cannot hide.
        {"enabled, nothing learned, curve on", 2, false, true, false, false, false, false, false, false},
        {"disabled, learned, curve on", 0, true, true, false, false, true, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        data.learned = c.learned;
        hostSets(Engine::erModeIndex, static_cast<float>(c.erMode));
        hostSets(Engine::enableErCurveIndex, c.curveOn ? 1.0f : 0.0f);
        // The learned flag is not a parameter, so a change of it notifies nobody, and a row may
        // repeat the parameter values of the row before. The explicit refresh makes the editor
        // apply the rule again in any case.
        ui->updateFromProcessor();
        EXPECT_EQ(ui->learnButton.getToggleState(), c.learnOn);
        EXPECT_EQ(ui->erEnableButton.getToggleState(), c.enableOn);
        EXPECT_EQ(ui->erEnableButton.isEnabled(), c.enableEnabled);
        EXPECT_EQ(ui->erCurveButton.getToggleState(), c.eyeOn);
        EXPECT_EQ(ui->erCurveButton.isEnabled(), c.eyeEnabled);
        for (int id : {ReclarusUI::erGainHandle, ReclarusUI::erLowCutHandle, ReclarusUI::erHighCutHandle})
            EXPECT_EQ(ui->spectrumCurveEditor.hasHandle(id), c.handles) << id;
        // The curve and its three handles appear and vanish together, so the same expected value
        // serves for both.
        EXPECT_EQ(ui->spectrumCurveEditor.hasCurve(ReclarusUI::erCurve), c.handles);
    }
}

TEST_F(ReclarusUITest, TheEstimateToggleStartsOffAndWhileOnTheKnobFollowsTheEngine)
{
    // Written silently and before the new editor exists, so the parameter is already 1 when it
    // opens; the toggle has to start off in spite of that.
    processor->setParameterValue(Engine::estimateReverbTimeIndex, 1.0f, nullptr, false);
    close();
    open();
    // The estimate toggle and the reverb time knob are shown only in this mode.
    hostSets(Engine::processingModeIndex, 1.0f);
    EXPECT_FALSE(ui->estimateButton.getToggleState());
    EXPECT_TRUE(ui->reverbTimeSlider.isEnabled());

    click(ui->estimateButton);
    EXPECT_TRUE(ui->estimateButton.getToggleState());
    EXPECT_FLOAT_EQ(processor->getParameterValue(Engine::estimateReverbTimeIndex), 1.0f);
    // While the estimate runs the value belongs to the engine, so the knob shows it but cannot be
    // turned.
    EXPECT_FALSE(ui->reverbTimeSlider.isEnabled());
    // The engine writes its estimate without telling anyone; the timer picks it up.
    processor->setParameterValue(Engine::reverbTimeIndex, 2.75f, nullptr, false);
    // Called directly, so the test does not have to wait for a real timer tick.
    ui->timerCallback();
    EXPECT_NEAR(ui->reverbTimeSlider.getValue(), 2.75, 1e-4);
    // Another refresh keeps the knob disabled while "A" is on.
    ui->updateFromProcessor();
    EXPECT_FALSE(ui->reverbTimeSlider.isEnabled());

    click(ui->estimateButton);
    EXPECT_FALSE(ui->estimateButton.getToggleState());
    EXPECT_FLOAT_EQ(processor->getParameterValue(Engine::estimateReverbTimeIndex), 0.0f);
    EXPECT_TRUE(ui->reverbTimeSlider.isEnabled());
    // The same silent write as before, now with the toggle off. The timer does not fetch the value
    // any more, so the knob stays at 2.75 although the parameter holds 5.
    processor->setParameterValue(Engine::reverbTimeIndex, 5.0f, nullptr, false);
    ui->timerCallback();
    EXPECT_NEAR(ui->reverbTimeSlider.getValue(), 2.75, 1e-4);
}

// ---- gestures and undo ----------------------------------------------------------------------------

TEST_F(ReclarusUITest, EveryEditIsOneUndoStepWithTheGesturesAHostExpects)
{
    // The setUp function runs before the recorder is cleared, so only what edit does is compared
    // with events. The clears field counts calls that drop the learned data and is 0 unless a row
    // says otherwise.
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> edit;
        const char* events;
        int clears = 0;
    };
    auto knobCentre = [this](juce::Slider& s) { return s.getLocalBounds().getCentre().toFloat(); };
    auto emphasisOn = [this] { hostSets(Engine::enableEmphasisIndex, 1.0f); };
    // The lambdas look up the editor when they run, not when the table is built. That matters
    // because the loop closes the editor and opens a new one for each row.
    const Case cases[] = {
        {"knob drag", [this] { hostSets(0, 1.0f); },
         [&] {
             // Both moves are upwards, to 10 and then 30 pixels above the press. They give several
             // value changes of parameter 3 inside one gesture, which the recorder's summary
             // merges into a single set.
             Mouse mouse(ui->reverbLevelSlider);
             const auto c = knobCentre(ui->reverbLevelSlider);
             mouse.down(c);
             mouse.drag(c + juce::Point<float>(0, -10));
             mouse.drag(c + juce::Point<float>(0, -30));
             mouse.up(c + juce::Point<float>(0, -30));
         },
         "begin 3, set 3, end 3"},
        {"typed value", [this] { hostSets(0, 1.0f); },
         [&] {
             // The slider's text box is a child Label. Setting its text with a synchronous
             // notification takes the same path as a value typed in and confirmed.
             for (auto* child : ui->reverbLevelSlider.getChildren())
                 if (auto* box = dynamic_cast<juce::Label*>(child))
                     box->setText("-30", juce::sendNotificationSync);
         },
         "begin 3, set 3, end 3"},
        {"double-click reset", [this] { hostSets(11, -20.0f); },
         [&] { Mouse(ui->dryLevelSlider).doubleClick(knobCentre(ui->dryLevelSlider)); }, "begin 11, set 11, end 11"},
        {"wheel step", [] {},
         [&] { Mouse(ui->smoothingSlider).wheel(knobCentre(ui->smoothingSlider), 0.5f); }, "begin 27, set 27, end 27"},
        {"band drag", emphasisOn,
         [&] {
             // Pressing a band's handle opens gestures for its three parameters, 18 to 20, before
             // it is known which will change. The two moves each set 18 and 19; 20 is opened and
             // closed without a set, and the host still sees a matched pair.
             Mouse mouse(ui->spectrumCurveEditor);
             const auto at = handlePixel(1);
             mouse.down(at);
             mouse.drag(at + juce::Point<float>(10, -5));
             mouse.drag(at + juce::Point<float>(30, -20));
             mouse.up(at + juce::Point<float>(30, -20));
         },
         "begin 18, begin 19, begin 20, set 18, set 19, set 18, set 19, end 18, end 19, end 20"},
        {"band double-click resets its band",
         [&] {
             // The three values are moved away from where a reset puts them, so each one gives a
             // set. The reset makes three separate gestures but has to count as one undo step.
             emphasisOn();
             hostSets(21, 1000.0f);
             hostSets(22, 3.0f);
             hostSets(23, 2.0f);
         },
         [&] { ui->bandDoubleClicked(&ui->spectrumCurveEditor, 2); },
         "begin 21, set 21, end 21, begin 22, set 22, end 22, begin 23, set 23, end 23"},
        {"handle drag", [this] { showEarlyReflectionHandles(); },
         [&] {
             // This handle only follows vertical movement, so a single parameter is involved,
             // unlike the drag of a band.
             Mouse mouse(ui->spectrumCurveEditor);
             const auto at = handlePixel(ReclarusUI::erGainHandle);
             mouse.down(at);
             mouse.drag(at + juce::Point<float>(0, 20));
             mouse.drag(at + juce::Point<float>(0, 40));
             mouse.up(at + juce::Point<float>(0, 40));
         },
         "begin 6, set 6, end 6"},
        {"Other", [] {}, [&] { click(ui->otherButton); }, "begin 0, set 0, end 0"},
        // The same value again: the host sees the gesture; the value does not change.
        {"Voice again in Voice mode", [] {}, [&] { click(ui->voiceButton); }, "begin 0, end 0"},
        {"Learn switches to the response view", [] {}, [&] { click(ui->learnButton); }, "begin 4, set 4, end 4", 1},
        {"Enable off also hides the curve", [this] { showEarlyReflectionHandles(); },
         [&] { click(ui->erEnableButton); }, "begin 4, set 4, end 4, begin 5, set 5, end 5"},
        {"Emphasis", [] {}, [&] { click(ui->emphasisButton); }, "begin 14, set 14, end 14"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh processor for each row keeps values and undo snapshots of earlier rows out. The
        // editor has to be closed before the processor it points to is replaced, and the fake data
        // is reset while no editor is reading it.
        close();
        processor = makeProcessor();
        data = FakeDisplayData();
        open();
        // With the timer stopped, nothing refreshes the display or polls the processor between the
        // recorded events except the edit itself.
        ui->stopTimer();
        c.setUp();
        uitest::pumpMessages();
        recorder.clear();
        // Counted after the preparation, so that the difference belongs to the edit alone.
        const auto steps = undoSteps();
        c.edit();
        uitest::pumpMessages();
        EXPECT_EQ(joined(seen(recorder)), juce::String(c.events));
        // Exactly one step for each row, however many parameters it touches. Pressing Voice in
        // Voice mode counts too, although no value changes.
        EXPECT_EQ(undoSteps(), steps + 1);
        // A gesture left open would make a host go on treating the parameter as held by the user.
        EXPECT_TRUE(ui->getOpenGestures().empty());
        // Learn is the one row that expects a call: starting a new estimate drops the data learned
        // before.
        EXPECT_EQ(data.clears, c.clears);
    }
}

// The snapshot is taken before the edit changes anything: undo brings back the value before it.
TEST_F(ReclarusUITest, UndoAfterAnEditRestoresTheValueBeforeIt)
{
    // The reverb level knob belongs to this mode, and -20 gives the typed value of -30 a known and
    // different value to return to.
    hostSets(Engine::processingModeIndex, 1.0f);
    hostSets(Engine::inputReverbLevelIndex, -20.0f);
    struct Case
    {
        const char* name;
        int parameter;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"typed value", Engine::inputReverbLevelIndex,
         [this] {
             for (auto* child : ui->reverbLevelSlider.getChildren())
                 if (auto* box = dynamic_cast<juce::Label*>(child))
                     box->setText("-30", juce::sendNotificationSync);
         }},
        {"wheel step", Engine::spectralSmoothingIndex,
         [this] { Mouse(ui->smoothingSlider).wheel(ui->smoothingSlider.getLocalBounds().getCentre().toFloat(), 0.5f); }},
        {"button", Engine::residualModeIndex, [this] { click(ui->differenceButton); }},
        {"handle drag", Engine::erLowCutIndex,
         [this] {
             // Showing the handles writes other parameters than the low cut, so the value noted
             // before this edit is still the one the drag starts from.
             showEarlyReflectionHandles();
             Mouse mouse(ui->spectrumCurveEditor);
             const auto at = handlePixel(ReclarusUI::erLowCutHandle);
             mouse.down(at);
             mouse.drag(at + juce::Point<float>(40, 0));
             mouse.up(at + juce::Point<float>(40, 0));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float before = processor->getParameterValue(c.parameter);
        c.edit();
        uitest::pumpMessages();
        // An edit that did nothing would let the undo check below pass without proving anything,
        // so this has to stop the test.
        ASSERT_NE(processor->getParameterValue(c.parameter), before);
        // A single undo has to be enough, because each edit is one step. It also puts the value
        // back for the rows that follow, which share this processor.
        processor->undo();
        uitest::pumpMessages();
        EXPECT_FLOAT_EQ(processor->getParameterValue(c.parameter), before);
    }
}

TEST_F(ReclarusUITest, ClosingMidDragEndsTheOpenGesture)
{
    showEarlyReflectionHandles();
    Mouse mouse(ui->spectrumCurveEditor);
    const auto at = handlePixel(ReclarusUI::erLowCutHandle);
    // There is no matching release: the gesture is still open when the editor is destroyed.
    mouse.down(at);
    mouse.drag(at + juce::Point<float>(30, 0));
    EXPECT_EQ(ui->getOpenGestures().count(Engine::erLowCutIndex), 1u);
    // The editor's destructor has to end the gesture while the recorder still listens, which is
    // why close removes the listener last. TearDown then finds no editor and does not close again.
    close();
    EXPECT_EQ(joined(seen(recorder)), "begin 7, set 7, end 7");
}

TEST_F(ReclarusUITest, EarlyReflectionHandlesStayWithinTheirParametersAndWhereTheValueIs)
{
    showEarlyReflectionHandles();
    // Half the fake display rate of 48000 Hz, which is the right edge of the frequency axis.
    const float fmax = 24000.0f;
    const float span = std::log10(fmax / 20.0f);
    // Position on a logarithmic axis from 20 Hz at 0 to 24000 Hz at 1. 1600 Hz lies at log10(80) /
    // log10(1200), about 0.618, and 2000 Hz at about 0.650.
    auto xOf = [span](float hz) { return std::log10(hz / 20.0f) / span; };
    struct Case
    {
        const char* name;
        int id;
        float x, y;
        int parameter;
        float value;
        float handleX, handleY;
    };
    // The gain handle stays at the right edge and its height maps to 16 * y - 8 dB: 0.25 gives -4,
    // and 1.0 would give 8 but is held at 0, which puts the handle at 0.5. The cut handles stay at
    // the top and move sideways only. A low cut dragged to 0.9 would be near 11800 Hz and stops at
    // 1600; a high cut at 0.1 would be near 41 Hz and stops at 2000.
    const Case cases[] = {
        {"gain to the top", ReclarusUI::erGainHandle, 0.3f, 1.0f, 6, 0.0f, 1.0f, 0.5f},
        {"gain to the bottom", ReclarusUI::erGainHandle, 1.0f, 0.0f, 6, -8.0f, 1.0f, 0.0f},
        {"gain half way down", ReclarusUI::erGainHandle, 1.0f, 0.25f, 6, -4.0f, 1.0f, 0.25f},
        {"low cut to the left edge", ReclarusUI::erLowCutHandle, 0.0f, 0.2f, 7, 20.0f, 0.0f, 1.0f},
        {"low cut past its maximum", ReclarusUI::erLowCutHandle, 0.9f, 1.0f, 7, 1600.0f, xOf(1600.0f), 1.0f},
        {"high cut below its minimum", ReclarusUI::erHighCutHandle, 0.1f, 1.0f, 8, 2000.0f, xOf(2000.0f), 1.0f},
        {"high cut to the right edge", ReclarusUI::erHighCutHandle, 1.0f, 1.0f, 8, 24000.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurveEditor::Handle handle = ui->spectrumCurveEditor.getHandle(c.id);
        handle.x = c.x;
        handle.y = c.y;
        // The handle is changed in place: the editor writes the allowed position back into it, so
        // the caller draws it where the value is and not where the mouse went.
        ui->handleMoved(&ui->spectrumCurveEditor, c.id, handle);
        // The tolerance grows with the value because the frequencies pass through logarithms: at
        // 24000 Hz it is about 2.4 Hz.
        EXPECT_NEAR(processor->getParameterValue(c.parameter), c.value, c.value * 1e-4f + 1e-3f);
        EXPECT_NEAR(handle.x, c.handleX, 1e-4);
        EXPECT_NEAR(handle.y, c.handleY, 1e-4);
        // The next refresh puts the handle at the same place.
        uitest::pumpMessages();
        // This position is computed from the parameter, the one above from the drag. If the two
        // mappings differed, the handle would jump after each move.
        const auto refreshed = ui->spectrumCurveEditor.getHandle(c.id);
        EXPECT_NEAR(refreshed.x, handle.x, 1e-4);
        EXPECT_NEAR(refreshed.y, handle.y, 1e-4);
    }
}

TEST_F(ReclarusUITest, BandsAreClampedToTheParametersAndBellsKeepTheirSlope)
{
    hostSets(Engine::enableEmphasisIndex, 1.0f);
    // Band 1 is a bell. Each field below is set beyond what it may hold, so each one has to be
    // brought back.
    EqualizerCurveEditor::Band band = ui->spectrumCurveEditor.getBand(1);
    band.frequency = 30000.0f;
    band.gain = 12.0f;
    band.slope = 48.0f;
    band.bandwidth = 5.0f;
    // The band is corrected in place, like a moved handle, so the curve that is drawn agrees with
    // the parameters that were written.
    ui->bandChanged(&ui->spectrumCurveEditor, 1, band);
    EXPECT_FLOAT_EQ(band.frequency, 20000.0f);
    EXPECT_FLOAT_EQ(band.gain, 8.0f);
    // A bell offers no choice of slope: it comes back as 12 although 48 was asked for.
    EXPECT_FLOAT_EQ(band.slope, 12.0f);
    EXPECT_FLOAT_EQ(band.bandwidth, 3.0f);
    EXPECT_FLOAT_EQ(processor->getParameterValue(Engine::lowMidFrequencyIndex), 20000.0f);
    EXPECT_FLOAT_EQ(processor->getParameterValue(Engine::lowMidGainIndex), 8.0f);
    EXPECT_FLOAT_EQ(processor->getParameterValue(Engine::lowMidBandwidthIndex), 3.0f);

    // Read afresh, as the variable still holds the bell. Band 3 is a shelf, whose slope is a
    // parameter with a lower limit: 1 is raised to 3.
    band = ui->spectrumCurveEditor.getBand(3);
    band.slope = 1.0f;
    ui->bandChanged(&ui->spectrumCurveEditor, 3, band);
    EXPECT_FLOAT_EQ(processor->getParameterValue(Engine::highShelfSlopeIndex), 3.0f);
}

// ---- the display ----------------------------------------------------------------------------------

TEST_F(ReclarusUITest, SpectraAreDrawnOverTheLevelAxissRange)
{
    // -40 dB sits half way up a -80 .. 0 dB axis.
    data.input = constantSpectrum(0.01f);
    data.output = constantSpectrum(0.01f);
    // An empty signal has to leave its curve out altogether, not draw it along the bottom.
    data.reverb = Signal();
    ui->timerCallback();
    EXPECT_EQ(ui->spectrumAxis.getRange(), std::make_pair(-80.0, 0.0));
    // The curve area and the axis beside it keep their ranges separately; if they differed, the
    // curves would not match the printed levels.
    EXPECT_EQ(ui->spectrumCurveEditor.getLevelRange(), juce::Range<float>(-80.0f, 0.0f));
    for (int id : {ReclarusUI::inputCurve, ReclarusUI::outputCurve})
    {
        const Curve curve = ui->spectrumCurveEditor.getCurve(id);
        ASSERT_FALSE(curve.points.isEmpty()) << id;
        // A constant spectrum has to stay flat whatever is done between bins and pixels. The
        // tolerance of 0.001 is 0.08 dB on this axis.
        for (const auto& p : curve.points)
            ASSERT_NEAR(p.y, 0.5f, 1e-3f) << id;
    }
    EXPECT_FALSE(ui->spectrumCurveEditor.hasCurve(ReclarusUI::reverbCurve));
    EXPECT_EQ(ui->spectrumCurveEditor.getCurve(ReclarusUI::inputCurve).fillColour, juce::Colour(0x60bbac60u));
}

TEST_F(ReclarusUITest, TheResponseViewShowsTheLearnedResponsesPeakEnvelope)
{
    data.reverb = constantSpectrum(0.1f);
    data.input = constantSpectrum(0.1f);
    ui->timerCallback();
    // Kept to show later that switching the view does not by itself replace this curve.
    const Curve before = ui->spectrumCurveEditor.getCurve(ReclarusUI::reverbCurve);
    // With the emphasis on, bands are on show, so the check that the response view removes them
    // means something.
    hostSets(Engine::enableEmphasisIndex, 1.0f);
    ASSERT_TRUE(ui->spectrumCurveEditor.hasBand(0));

    hostSets(Engine::erModeIndex, 1.0f);
    EXPECT_EQ(ui->spectrumAxis.getTitle(), "Amplitude (dB)");
    EXPECT_EQ(ui->spectrumAxis.getRange(), std::make_pair(-48.0, 0.0));
    EXPECT_EQ(ui->horizontalAxis.getTitle(), "Time (ms)");
    // The time axis covers the whole response: 1024 samples at 48000 Hz are about 21.3 ms.
    EXPECT_NEAR(ui->horizontalAxis.getRange().second, 1000.0 * 1024 / 48000.0, 1e-3);
    EXPECT_FALSE(ui->emphasisAxis.isVisible());
    EXPECT_TRUE(ui->spectrumCurveEditor.getBandIds().empty());

    // Nothing learned yet: the reverberation curve stays as it was; the spectra go.
    ui->timerCallback();
    // The fake's response is still empty at this point, so the timer has nothing to put in place
    // of the old curve.
    EXPECT_EQ(ui->spectrumCurveEditor.getCurve(ReclarusUI::reverbCurve).points, before.points);
    EXPECT_FALSE(ui->spectrumCurveEditor.hasCurve(ReclarusUI::inputCurve));

    struct Case
    {
        int n;
        int peakAt;     // the sample holding 1.0; the others hold -48 dB
        int peakPixel;  // the pixel that shows it (404 pixels wide), -1: none (a sample never looked at)
        int otherPixel; // a pixel whose samples are all at -48 dB
    };
    // n = 1000: two samples per pixel, pixel i from sample 1000 i / 404. n = 500: one sample per
    // pixel, from sample 500 i / 404, so some samples (5, for one) are never looked at.
    const Case cases[] = {{1000, 1, 0, 100}, {1000, 2, 1, 100}, {1000, 3, 1, 100},
                          {500, 1, 1, 300},  {500, 6, 5, 300},  {500, 5, -1, 300}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        // Two channels at -48 dB, the bottom of this view's axis, so each untouched pixel sits at
        // height 0.
        data.response = Signal(2, c.n, std::pow(10.0f, -48.0f / 20.0f));
        // The peak is negative and in the second channel only: it is seen just if absolute values
        // are taken and both channels are looked at. A magnitude of 1 is 0 dB, the top of the
        // axis.
        data.response.getWritePointer(1)[c.peakAt] = -1.0f;
        ui->timerCallback();
        const Curve curve = ui->spectrumCurveEditor.getCurve(ReclarusUI::reverbCurve);
        // One point for each pixel of the display's width. Fatal, because the lines below index
        // the points directly.
        ASSERT_EQ(curve.points.size(), 404);
        if (c.peakPixel >= 0)
        {
            EXPECT_NEAR(curve.points[c.peakPixel].y, 1.0f, 1e-4f);
        }
        else
        {
            for (const auto& p : curve.points)
                ASSERT_LT(p.y, 0.01f);
        }
        EXPECT_NEAR(curve.points[c.otherPixel].y, 0.0f, 1e-4f);
        EXPECT_EQ(curve.lineColour, juce::Colour(0xffeeac18u));
    }

    // Back to the spectrum view.
    hostSets(Engine::erModeIndex, 0.0f);
    EXPECT_EQ(ui->spectrumAxis.getTitle(), "Spectral level (dB)");
    EXPECT_EQ(ui->horizontalAxis.getTitle(), "Frequency (Hz)");
    EXPECT_TRUE(ui->emphasisAxis.isVisible());
    // The emphasis parameter stayed on throughout, so the bands return without another change.
    EXPECT_TRUE(ui->spectrumCurveEditor.hasBand(0));
}

// ---- notifications --------------------------------------------------------------------------------

TEST_F(ReclarusUITest, AFloodOfChangesFromAnotherThreadCostsAFewRefreshesAndEndsInTheFinalState)
{
    hostSets(Engine::processingModeIndex, 1.0f);
    // Two rounds: one with the message queue served during the changes, one with it left alone
    // until they are over.
    for (const bool pumping : {true, false})
    {
        SCOPED_TRACE(pumping ? "message thread running" : "message thread busy");
        const int before = ui->getRefreshCount();
        std::atomic<bool> done{false};
        // A different final value for each round, so that the second cannot pass on what the first
        // left in the knob.
        const float finalValue = pumping ? -7.5f : -31.5f;
        // Captures by reference, which holds because the thread is joined before any of these
        // variables goes out of scope.
        std::thread automation([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 10000; ++i)
            {
                const float v = i == 9999 ? finalValue : -40.0f + static_cast<float>(i % 400) * 0.1f;
                processor->setParameterValue(Engine::inputReverbLevelIndex, v, &recorder, true);
                // Paces the changes at 90 microseconds each, in bursts of 100, so 10000 of them
                // take about 0.9 seconds. Waiting for a time counted from the start keeps a late
                // wake-up from adding to the total.
                if (i % 100 == 99)
                    std::this_thread::sleep_until(start + std::chrono::microseconds(90 * (i + 1)));
            }
            done = true;
        });
        // Skipped in the second round: the thread then goes straight to the join and stays blocked
        // there, so the notifications pile up before the first one is delivered.
        while (pumping && !done)
            uitest::pumpFor(std::chrono::milliseconds(5));
        automation.join();
        // Delivers what is still queued after the last change; the final value may not have
        // reached the knob before this.
        uitest::pumpFor(std::chrono::milliseconds(100));
        const int refreshes = ui->getRefreshCount() - before;
        EXPECT_GE(refreshes, 1);
        // About one per drain of the queue while running; a handful when the thread was busy.
        EXPECT_LE(refreshes, pumping ? 150 : 3);
        // A pending mark that stayed set with the queue empty would suppress later refreshes.
        EXPECT_FALSE(ui->isRefreshPending());
        EXPECT_NEAR(ui->reverbLevelSlider.getValue(), finalValue, 1e-4);
    }
}

TEST(ReclarusProcessorEditor, TheProcessorMakesTheEditorOnceThePlugInLayerRegistersIt)
{
    const auto folder = juce::File::createTempFile("reclarus-ui-factory");
    {
        ReclarusProcessor processor(folder.getChildFile("missing.rna"),
                                    {folder.getChildFile("common"), folder.getChildFile("user")});
        // The factory is static, shared by all processors in the process. It is set to a known
        // state here and removed at the end, so neither the order of the tests nor this test
        // affects another.
        ReclarusProcessor::setUIFactory(nullptr);
        EXPECT_FALSE(processor.hasUI());
        EXPECT_EQ(processor.createUI(), nullptr);
        ReclarusProcessor::setUIFactory(&createReclarusUI);
        EXPECT_TRUE(processor.hasUI());
        // createUI returns a plain pointer that the caller owns.
        std::unique_ptr<quen::audio::ProcessorUI> ui(processor.createUI());
        auto* editor = dynamic_cast<ReclarusUI*>(ui.get());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getProcessor(), &processor);
        // Unprepared, the engine reports no rate: the display assumes 48 kHz.
        EXPECT_DOUBLE_EQ(editor->getDisplaySampleRate(), 48000.0);
        // Destroyed explicitly while its processor is alive and its factory still registered.
        ui.reset();
        ReclarusProcessor::setUIFactory(nullptr);
    }
    folder.deleteRecursively();
}

// ---- screenshots ----------------------------------------------------------------------------------

namespace
{
// A spectrum falling by slope dB per decade from level dB at 100 Hz, with some ripple.
Signal shapedSpectrum(float level, float slope, float ripple, int bins = 513, double rate = 48000.0)
{
    // Two channels of linear magnitudes, with the bins spread evenly from 0 Hz to half the rate.
    Signal s(2, bins);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < bins; ++k)
        {
            // With 513 bins at 48000 Hz the spacing is 46.875 Hz and the last bin is 24000 Hz. The
            // lower limit of 20 keeps the logarithm finite for bin 0.
            const double hz = std::max(20.0, k * rate / (2.0 * (bins - 1)));
            // A positive slope falls: level -20 and slope 12 give -32 dB at 1000 Hz and -44 dB at
            // 10000 Hz, before the ripple. Adding the channel number shifts the ripple, so the two
            // channels differ.
            const double db = level - slope * std::log10(hz / 100.0) + ripple * std::sin(k * 0.37 + c);
            s.getWritePointer(c)[k] = static_cast<float>(std::pow(10.0, db / 20.0));
        }
    return s;
}
} // namespace

TEST_F(ReclarusUITest, ScreenshotsOfBothViews)
{
    // JUCE keeps only a pointer to the default look and feel, so this object has to stay alive
    // until the default is reset at the end.
    DarkTheme dark;
    juce::LookAndFeel::setDefaultLookAndFeel(&dark);
    // Reopened so that the editor is built with the new look already in place.
    close();
    open();
    // The display then changes only where this test calls the timer callback itself, which keeps
    // the pictures repeatable.
    ui->stopTimer();
    data.input = shapedSpectrum(-20.0f, 12.0f, 4.0f);
    data.output = shapedSpectrum(-28.0f, 14.0f, 3.0f);
    data.reverb = shapedSpectrum(-38.0f, 16.0f, 2.0f);
    data.learned = true;
    hostSets(Engine::processingModeIndex, 1.0f);
    hostSets(Engine::enableEmphasisIndex, 1.0f);
    hostSets(Engine::lowMidGainIndex, 4.0f);
    hostSets(Engine::highMidGainIndex, -3.0f);
    hostSets(Engine::erModeIndex, 2.0f);
    hostSets(Engine::enableErCurveIndex, 1.0f);
    hostSets(Engine::erFilterGainIndex, -4.0f);
    ui->timerCallback();
    const auto spectrum = uitest::snapshot(*ui);
    uitest::saveScreenshot(spectrum, "reclarus_editor_spectrum");
    // The display's area is not the panel colour: the spectra are drawn.
    EXPECT_GT(uitest::countPixels(spectrum, {290, 80, 380, 140}, juce::Colour(0x60bbac60u).withAlpha(1.0f), 60), 0);

    // A decaying response: the envelope falls to 1/e every 150 samples, about 8.7 dB, and passes
    // the axis's lower end of -48 dB near sample 829. The sine factor moves between 0.3 and 1.
    data.response = Signal(1, 1024);
    for (int k = 0; k < 1024; ++k)
        data.response.getWritePointer(0)[k] =
            static_cast<float>(std::exp(-k / 150.0) * (0.3 + 0.7 * std::abs(std::sin(k * 0.21))));
    hostSets(Engine::erModeIndex, 1.0f);
    ui->timerCallback();
    uitest::saveScreenshot(uitest::snapshot(*ui), "reclarus_editor_response");
    // The editor goes before the look and feel it draws with is taken away.
    close();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// The editor on the engine's own display data: spectra after audio, and the response learned from
// it, with the display's sample rate the engine's.
TEST(ReclarusUIOnTheEngine, ShowsTheEnginesSpectraAndTheResponseItLearns)
{
    const auto folder = juce::File::createTempFile("reclarus-ui-engine");
    {
        ReclarusProcessor processor(folder.getChildFile("missing.rna"),
                                    {folder.getChildFile("common"), folder.getChildFile("user")});
        quen::audio::ChannelFormat format;
        format.setDefaultLayout(2);
        format.sampleRate = 44100.0;
        // Comes before the editor and the audio: it gives the engine its rate, which the editor
        // then reports in place of the assumed 48 kHz.
        ASSERT_TRUE(processor.setFormats(format, format));
        processor.setParameterValue(Engine::processingModeIndex, 1.0f, nullptr, true);
        // No display data is passed, so the editor reads the processor's own, unlike in the tests
        // above.
        ReclarusUI ui(&processor);
        // Spectra are then read only at the explicit timer calls, after a known amount of audio.
        ui.stopTimer();
        EXPECT_DOUBLE_EQ(ui.getDisplaySampleRate(), 44100.0);
        // The display ends at half the sample rate, here 44100 / 2.
        EXPECT_FLOAT_EQ(ui.maximumFrequency, 22050.0f);

        // A fixed seed makes the noise the same in each run.
        juce::Random random(3);
        auto run = [&](int blocks) {
            Signal block(2, 512);
            for (int n = 0; n < blocks; ++n)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        block.getWritePointer(c)[i] = (random.nextFloat() - 0.5f) * 0.2f;
                processor.process(block, false);
            }
        };
        // 40 blocks of 512 samples, about 0.46 seconds at 44100 Hz, before the spectra are read.
        run(40);
        ui.timerCallback();
        for (int id : {ReclarusUI::inputCurve, ReclarusUI::outputCurve, ReclarusUI::reverbCurve})
            EXPECT_FALSE(ui.spectrumCurveEditor.getCurve(id).points.isEmpty()) << id;

        ui.learnButton.triggerClick();
        uitest::pumpMessages();
        ASSERT_EQ(processor.getParameterValue(Engine::erModeIndex), 1.0f);
        // About 2.3 seconds of noise for the engine to learn from, after which a response has to
        // be available.
        run(200);
        ui.timerCallback();
        EXPECT_TRUE(processor.hasEarlyReflections());
        // One point per pixel of the display's actual width, so this holds for whatever size the
        // editor opens with.
        EXPECT_EQ(ui.spectrumCurveEditor.getCurve(ReclarusUI::reverbCurve).points.size(),
                  ui.spectrumCurveEditor.getWidth());
        EXPECT_FALSE(ui.spectrumCurveEditor.hasCurve(ReclarusUI::inputCurve));
        // Uses the engine's own bin count and rate, so a time axis still scaled for 48000 Hz would
        // fail here.
        EXPECT_NEAR(ui.horizontalAxis.getRange().second, 1000.0 * processor.getEarlyReflectionBinCount() / 44100.0,
                    1e-3);

        // Learn again: the filter is enabled with what was learned; the eye may now be used.
        ui.learnButton.triggerClick();
        uitest::pumpMessages();
        EXPECT_EQ(processor.getParameterValue(Engine::erModeIndex), 2.0f);
        EXPECT_TRUE(ui.erEnableButton.getToggleState());
        EXPECT_TRUE(ui.erCurveButton.isEnabled());
    }
    // Outside the inner block, so the editor and the processor are gone before their folder is
    // deleted.
    folder.deleteRecursively();
}
