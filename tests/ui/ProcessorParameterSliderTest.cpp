// The parameter slider as a host sees it through the processor: values, texts and the gestures
// around every change, for each way a user changes a value.
#include "ui/ProcessorParameterSlider.h"

#include "tests/ui/DecimalsProcessor.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace
{
using uitest::DecimalsProcessor;
using Events = std::vector<std::string>;

// What a host sees, as "begin i", "set i v" (v with two decimals) and "end i".
Events seen(const uitest::RecordingListener& recorder)
{
    using Kind = uitest::RecordingListener::Event::Kind;
    // Built anew from the whole recording, so a result covers everything since the last
    // recorder.clear().
    Events result;
    for (const auto& event : recorder.events())
    {
        char text[64];
        if (event.kind == Kind::gestureBegin)
            std::snprintf(text, sizeof text, "begin %d", event.index);
        else if (event.kind == Kind::gestureEnd)
            std::snprintf(text, sizeof text, "end %d", event.index);
        else
            std::snprintf(text, sizeof text, "set %d %.2f", event.index, static_cast<double>(event.value));
        result.emplace_back(text);
    }
    return result;
}

// Every begin has its end, none nested, none without a begin.
bool gesturesBalanced(const Events& events)
{
    // The count is shared by all indexes and "set" lines are passed over, so callers check the
    // values themselves. For begin, begin the count reaches 2 and the result is false; a begin
    // left open ends at 1 and fails the last check.
    int open = 0;
    for (const auto& event : events)
    {
        if (event.rfind("begin", 0) == 0 && ++open > 1)
            return false;
        if (event.rfind("end", 0) == 0 && --open < 0)
            return false;
    }
    return open == 0;
}

// A slider whose clock the test sets.
class ClockedSlider : public ProcessorParameterSlider
{
public:
    using ProcessorParameterSlider::ProcessorParameterSlider;
    // Milliseconds, moved by hand. A fine step needs more than 50 ms since the last one, so the
    // tests add 60 before an action that must take effect.
    double clock = 1000.0;

protected:
    // The slider asks now() for its time limit, so the tests need no sleeping and give the same
    // result on a slow machine.
    double now() const override { return clock; }
};

// No button flag here: down and drag add the left button, while wheel passes the modifiers as they
// are.
const juce::ModifierKeys plain{};
const juce::ModifierKeys ctrl{juce::ModifierKeys::ctrlModifier};
const juce::ModifierKeys alt{juce::ModifierKeys::altModifier};

// Mouse events for one component, with the press at its centre.
class Mouse
{
public:
    explicit Mouse(juce::Component& target) : component(target) {}

    void down(juce::ModifierKeys mods, int clicks = 1)
    {
        // Kept because later drags, the release and the event's mouse-down position all refer to
        // it.
        pressed = component.getLocalBounds().getCentre().toFloat();
        component.mouseDown(event(pressed, mods.withFlags(juce::ModifierKeys::leftButtonModifier), false, clicks));
    }
    // Moves by (dx, dy) from the press.
    void drag(juce::ModifierKeys mods, float dx, float dy)
    {
        // The offset counts from the press, not from the previous drag: two calls with dy = -8
        // report the same position.
        component.mouseDrag(event(pressed + juce::Point<float>(dx, dy), mods.withFlags(juce::ModifierKeys::leftButtonModifier),
                                  true));
        moved = true;
    }
    // The release reports whether a drag came before it, which separates an Alt click from an Alt
    // drag. Clearing moved makes the next press start as a click.
    void up(juce::ModifierKeys mods) { component.mouseUp(event(pressed, mods, moved)); moved = false; }
    void doubleClick()
    {
        // Two full presses, the second with click count 2. The gesture table expects one gesture
        // for the whole sequence, so the plain presses must not log one of their own.
        down(plain);
        up(plain);
        down(plain, 2);
        component.mouseDoubleClick(event(pressed, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), false, 2));
        up(plain);
    }
    void wheel(juce::ModifierKeys mods, float deltaY, bool inertial = false)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        details.isInertial = inertial;
        details.isReversed = false;
        details.isSmooth = false;
        component.mouseWheelMove(event(component.getLocalBounds().getCentre().toFloat(), mods, false), details);
    }

private:
    juce::MouseEvent event(juce::Point<float> position, juce::ModifierKeys mods, bool wasDragged, int clicks = 1)
    {
        // Every event a new time: JUCE's slider ignores a second wheel event of the same time.
        const juce::Time time(++eventTime);
        // pressed goes in as the mouse-down position, so the offset from the drag start is the
        // (dx, dy) given to drag.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                                time, pressed, time, clicks, wasDragged);
    }

    juce::Component& component;
    juce::Point<float> pressed;
    bool moved = false;
    juce::int64 eventTime = 1000000;
};

class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setQuietly(0, 6.0f);
        processor.addListener(&recorder);
        parent.setBounds(0, 0, 200, 200);
        parent.addAndMakeVisible(*slider);
        slider->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 54, 20);
        slider->setBounds(0, 0, 88, 80);
        slider->attachToParameter(&processor, 0);
    }
    void TearDown() override { processor.removeListener(&recorder); }

    // Members are destroyed in reverse order. The slider goes before the processor, which it needs
    // for as long as a gesture may have to be ended.
    DecimalsProcessor processor;
    uitest::RecordingListener recorder;
    juce::Component parent;
    std::unique_ptr<ClockedSlider> slider = std::make_unique<ClockedSlider>("Level");
    // Bound to the first slider for good: after slider.reset() it must not be used.
    Mouse mouse{*slider};
};
} // namespace

TEST(SliderAttach, TakesRangeStepDefaultAndValueFromTheParameter)
{
    const struct
    {
        int index;
        float fineStep, minimum, maximum, defaultValue, value;
    } cases[] = {
        {0, 0.1f, -24.0f, 24.0f, 0.0f, -3.5f},
        {1, 1.0f, 0.0f, 10.0f, 5.0f, 7.0f},
        {2, 0.01f, 0.1f, 10.0f, 1.0f, 2.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        DecimalsProcessor processor;
        uitest::RecordingListener recorder;
        processor.setQuietly(c.index, c.value);
        processor.addListener(&recorder);

        ProcessorParameterSlider slider;
        slider.attachToParameter(&processor, c.index);
        // Compared as floats, since the parameter's limits are floats: 0.1f widened to double is
        // not 0.1.
        EXPECT_FLOAT_EQ(slider.getFineStep(), c.fineStep);
        EXPECT_FLOAT_EQ(static_cast<float>(slider.getInterval()), c.fineStep);
        EXPECT_FLOAT_EQ(static_cast<float>(slider.getMinimum()), c.minimum);
        EXPECT_FLOAT_EQ(static_cast<float>(slider.getMaximum()), c.maximum);
        EXPECT_FLOAT_EQ(static_cast<float>(slider.getDoubleClickReturnValue()), c.defaultValue);
        EXPECT_NEAR(slider.getValue(), c.value, 1e-6);

        // Attaching again, as every full refresh of the editor does, writes nothing back either.
        slider.attachToParameter(&processor, c.index);
        EXPECT_TRUE(seen(recorder).empty());
        processor.removeListener(&recorder);
    }
}

TEST(SliderText, ValuesAndTextsRoundTripWithTheParametersDecimals)
{
    // Parameters 0, 1 and 2 show one, no and two decimals, matching their steps of 0.1, 1 and
    // 0.01.
    const struct
    {
        int index;
        double value;
        const char* text;
    } cases[] = {
        {0, -24.0, "-24.0"}, {0, 12.3, "12.3"}, {0, 0.0, "0.0"}, {0, 24.0, "24.0"},
        {1, 0.0, "0"},       {1, 7.0, "7"},      {2, 0.1, "0.10"}, {2, 2.25, "2.25"}, {2, 10.0, "10.00"},
    };
    DecimalsProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ProcessorParameterSlider slider;
        slider.attachToParameter(&processor, c.index);
        EXPECT_EQ(slider.getTextFromValue(c.value), c.text);
        // The tolerance demands double precision: 12.3 taken through a float would be off by about
        // 2e-7.
        EXPECT_NEAR(slider.getValueFromText(c.text), c.value, 1e-9);
    }
}

TEST_F(SliderTest, EveryWayOfChangingTheValueIsOneClosedGesture)
{
    // The value starts at 6.0 dB; the default is 0.
    auto* s = slider.get();
    // The actions run in order on one slider whose clock is not set back, so each + 60 clears the
    // limit left by an earlier fine step. Eight pixels of fine drag give 0.2, two steps of 0.1.
    // The coarse drag and wheel moves depend on JUCE's own scaling, so for them the direction is
    // checked and not the amount.
    const struct
    {
        const char* name;
        std::function<void()> action;
        Events expected;   // "set 0 *": one or more changes
    } cases[] = {
        {"drag", [&] { mouse.down(plain); mouse.drag(plain, 0, -20); mouse.up(plain); },
         {"begin 0", "set 0 *", "end 0"}},
        {"fine drag up 8 pixels",
         [&] { mouse.down(ctrl); s->clock += 60; mouse.drag(ctrl, 0, -8); mouse.up(ctrl); },
         {"begin 0", "set 0 6.20", "end 0"}},
        {"Alt click", [&] { mouse.down(alt); mouse.up(alt); }, {"begin 0", "set 0 0.00", "end 0"}},
        // The Alt drag is a fine drag from the current value, and is not reset on release.
        {"Alt drag", [&] { mouse.down(alt); s->clock += 60; mouse.drag(alt, 0, -8); mouse.up(alt); },
         {"begin 0", "set 0 6.20", "end 0"}},
        {"wheel", [&] { mouse.wheel(plain, 0.1f); }, {"begin 0", "set 0 *", "end 0"}},
        {"fine wheel", [&] { s->clock += 60; mouse.wheel(ctrl, 0.1f); }, {"begin 0", "set 0 6.10", "end 0"}},
        {"fine wheel down", [&] { s->clock += 60; mouse.wheel(ctrl, -0.1f); }, {"begin 0", "set 0 5.90", "end 0"}},
        {"double-click", [&] { mouse.doubleClick(); }, {"begin 0", "set 0 0.00", "end 0"}},
        {"arrow key", [&] { s->keyPressed(juce::KeyPress(juce::KeyPress::upKey)); },
         {"begin 0", "set 0 6.10", "end 0"}},
        {"text entry",
         [&] {
             // A synchronous label change takes the same route as text confirmed by the user.
             for (auto* child : s->getChildren())
                 if (auto* label = dynamic_cast<juce::Label*>(child))
                     label->setText("3.5", juce::sendNotificationSync);
         },
         {"begin 0", "set 0 3.50", "end 0"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The order matters: the value first, then the slider's copy of it, and the recording
        // cleared last so that it holds the action alone.
        processor.setQuietly(0, 6.0f);
        slider->refreshFromProcessor();
        recorder.clear();
        c.action();

        const auto events = seen(recorder);
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(gesturesBalanced(events)) << ::testing::PrintToString(events);
        if (c.expected[1] == "set 0 *")
        {
            EXPECT_EQ(events.front(), "begin 0");
            EXPECT_EQ(events.back(), "end 0");
            // Skips the begin and the end. If nothing lies between them the loop does not run, and
            // the value check after it fails instead.
            for (std::size_t i = 1; i + 1 < events.size(); ++i)
                EXPECT_EQ(events[i].rfind("set 0 ", 0), 0u) << events[i];
            EXPECT_GT(processor.level.getValue(), 6.0f);
        }
        else
        {
            EXPECT_EQ(events, c.expected);
        }
    }
}

TEST_F(SliderTest, ClosingMidDragEndsTheGesture)
{
    mouse.down(plain);
    mouse.drag(plain, 0, -20);
    ASSERT_EQ(seen(recorder).front(), "begin 0");
    // The gesture must still be open here, or the reset would prove nothing.
    ASSERT_NE(seen(recorder).back(), "end 0");
    // Destroyed with the button down: no mouseUp will come, so the destruction has to send the
    // end.
    slider.reset();
    EXPECT_EQ(seen(recorder).back(), "end 0");
    EXPECT_TRUE(gesturesBalanced(seen(recorder)));

    // A fine drag too.
    processor.setQuietly(0, 6.0f);
    slider = std::make_unique<ClockedSlider>();
    slider->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider->attachToParameter(&processor, 0);
    // The fixture's mouse still refers to the destroyed slider. The new slider has no size, so the
    // press is at (0, 0), which is enough as a fine drag counts from the press.
    Mouse fine(*slider);
    recorder.clear();
    fine.down(ctrl);
    slider->clock += 60;
    fine.drag(ctrl, 0, -8);
    slider.reset();
    EXPECT_EQ(seen(recorder), (Events{"begin 0", "set 0 6.20", "end 0"}));
}

TEST_F(SliderTest, FineStepsComeAtMostEvery50Milliseconds)
{
    // Ctrl+wheel events 10 ms apart from t = 1100 to 1200: steps at 1100 and 1160 only.
    for (int t = 1100; t <= 1200; t += 10)
    {
        slider->clock = t;
        mouse.wheel(ctrl, 0.1f);
    }
    // 1100 gives 6.1. 1110 to 1150 are ignored, so a gap of exactly 50 ms is too short, and
    // ignored events do not restart the wait; 1160 gives 6.2.
    EXPECT_NEAR(slider->getValue(), 6.2, 1e-6);

    // A fine drag: a move within 50 ms of the press does nothing, the next one counts from the
    // position of the last step.
    slider->clock = 2000;
    mouse.down(ctrl);
    slider->clock = 2040;
    mouse.drag(ctrl, 0, -8);
    EXPECT_NEAR(slider->getValue(), 6.2, 1e-6);
    slider->clock = 2060;
    mouse.drag(ctrl, 0, -8);
    EXPECT_NEAR(slider->getValue(), 6.4, 1e-6);
    slider->clock = 2120;
    // 16 pixels from the press, but 8 from the last step, so the value rises by 0.2 to 6.6 and not
    // by 0.4 to 6.8.
    mouse.drag(ctrl, 0, -16);
    EXPECT_NEAR(slider->getValue(), 6.6, 1e-6);
    mouse.up(ctrl);
}

TEST_F(SliderTest, FineDragDirectionFollowsTheStyle)
{
    // Horizontal styles read dx and ignore dy. Vertical ones read dy with the sign turned, as y
    // grows downwards: -8 is up and gives 6.0 + 0.2.
    const struct
    {
        juce::Slider::SliderStyle style;
        float dx, dy;
        double expected;
    } cases[] = {
        {juce::Slider::LinearHorizontal, 8, 0, 6.2},     {juce::Slider::LinearHorizontal, 0, -8, 6.0},
        {juce::Slider::LinearBar, -8, 0, 5.8},           {juce::Slider::RotaryHorizontalDrag, 8, 0, 6.2},
        {juce::Slider::LinearVertical, 0, -8, 6.2},      {juce::Slider::LinearVertical, 8, 0, 6.0},
        {juce::Slider::RotaryVerticalDrag, 0, 8, 5.8},   {juce::Slider::LinearBarVertical, 0, -8, 6.2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.style));
        slider->setSliderStyle(c.style);
        processor.setQuietly(0, 6.0f);
        slider->refreshFromProcessor();
        mouse.down(ctrl);
        slider->clock += 60;
        mouse.drag(ctrl, c.dx, c.dy);
        mouse.up(ctrl);
        EXPECT_NEAR(slider->getValue(), c.expected, 1e-6);
    }
}

TEST_F(SliderTest, NothingChangesWhileTheSliderOrItsParentIsDisabled)
{
    const struct
    {
        const char* name;
        std::function<void()> action;
    } actions[] = {
        {"fine drag", [&] { mouse.down(ctrl); slider->clock += 60; mouse.drag(ctrl, 0, -8); mouse.up(ctrl); }},
        {"fine wheel", [&] { slider->clock += 60; mouse.wheel(ctrl, 0.1f); }},
        {"Alt click", [&] { mouse.down(alt); mouse.up(alt); }},
        {"Alt drag", [&] { mouse.down(alt); slider->clock += 60; mouse.drag(alt, 0, -8); mouse.up(alt); }},
        {"drag", [&] { mouse.down(plain); mouse.drag(plain, 0, -20); mouse.up(plain); }},
        {"wheel", [&] { mouse.wheel(plain, 0.1f); }},
    };
    // A JUCE component also counts as disabled when its parent is. Mouse calls the handlers
    // directly, so they have to refuse the input themselves.
    for (const bool disableParent : {false, true})
    {
        (disableParent ? static_cast<juce::Component&>(parent) : *slider).setEnabled(false);
        for (const auto& a : actions)
        {
            SCOPED_TRACE(std::string(a.name) + (disableParent ? ", parent disabled" : ", slider disabled"));
            a.action();
            EXPECT_TRUE(seen(recorder).empty()) << ::testing::PrintToString(seen(recorder));
            EXPECT_FLOAT_EQ(processor.level.getValue(), 6.0f);
            EXPECT_NEAR(slider->getValue(), 6.0, 1e-9);
        }
        parent.setEnabled(true);
        slider->setEnabled(true);
    }
}

TEST_F(SliderTest, InertialTailOfAFineWheelMovementIsIgnored)
{
    slider->clock += 60;
    mouse.wheel(ctrl, 0.1f);
    ASSERT_NEAR(slider->getValue(), 6.1, 1e-6);

    // Ctrl released while the wheel coasts: no coarse steps.
    mouse.wheel(plain, 0.1f, true);
    mouse.wheel(plain, 0.1f, true);
    EXPECT_NEAR(slider->getValue(), 6.1, 1e-6);

    // A fresh coarse movement moves coarsely again.
    mouse.wheel(plain, 0.1f);
    // From 6.1, so more than four fine steps at once; the first event that is not inertial ends
    // the ignoring.
    EXPECT_GT(slider->getValue(), 6.5);

    // Inertial fine events change nothing, but count as a step for the 50 ms limit.
    const double before = slider->getValue();
    slider->clock += 60;
    mouse.wheel(ctrl, 0.1f, true);
    slider->clock += 10;
    mouse.wheel(ctrl, 0.1f);
    // The last event is 70 ms after the last real fine step and would count on its own, but it is
    // just 10 ms after the inertial one.
    EXPECT_DOUBLE_EQ(slider->getValue(), before);
}

TEST_F(SliderTest, RefreshFollowsTheProcessorWithoutWritingBack)
{
    processor.setQuietly(0, -12.5f);
    slider->refreshFromProcessor();
    EXPECT_NEAR(slider->getValue(), -12.5, 1e-9);
    EXPECT_TRUE(seen(recorder).empty());

    // Without a processor nothing happens.
    ProcessorParameterSlider unattached;
    // setValue with a notification runs the slider's change handling, which must cope with having
    // no processor.
    unattached.refreshFromProcessor();
    unattached.setValue(3.0, juce::sendNotificationSync);
    EXPECT_TRUE(seen(recorder).empty());
}
