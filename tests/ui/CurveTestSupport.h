#pragma once

// What the curve editor tests share: synthesised mouse sequences at pixel positions, and number
// texts for recorded notifications.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string>

namespace curvetest
{
inline const juce::ModifierKeys none{};
inline const juce::ModifierKeys shift{juce::ModifierKeys::shiftModifier};
inline const juce::ModifierKeys ctrl{juce::ModifierKeys::ctrlModifier};
inline const juce::ModifierKeys alt{juce::ModifierKeys::altModifier};
inline const juce::ModifierKeys altShift{juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};

// "x y" with three decimals.
inline std::string xy(float x, float y)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %.3f", static_cast<double>(x), static_cast<double>(y));
    return text;
}

// One step of a mouse sequence on a component, as JUCE delivers it.
struct MouseStep
{
    enum Kind
    {
        down,
        drag,
        up,
        doubleClick, // the second press, the double-click and the release
        wheel,
        modifiers, // the modifier keys change to mods while the mouse stays
    };
    Kind kind = down;
    int x = 0;
    int y = 0;
    juce::ModifierKeys mods;
    float wheelX = 0.0f, wheelY = 0.0f;
};

// Sends steps to a component; drags and releases carry the last press position.
class MouseDriver
{
public:
    explicit MouseDriver(juce::Component& target) : component(target) {}

    void run(const MouseStep& step)
    {
        const juce::Point<float> at(static_cast<float>(step.x), static_cast<float>(step.y));
        const auto buttons = step.mods.isRightButtonDown() ? juce::ModifierKeys::rightButtonModifier
                                                           : juce::ModifierKeys::leftButtonModifier;
        switch (step.kind)
        {
        case MouseStep::down:
            pressed = at;
            dragged = false;
            component.mouseDown(event(at, step.mods.withFlags(buttons), 1));
            break;
        case MouseStep::drag:
            dragged = true;
            component.mouseDrag(event(at, step.mods.withFlags(buttons), 1));
            break;
        case MouseStep::up:
            component.mouseUp(event(at, step.mods, 1));
            break;
        case MouseStep::doubleClick:
            pressed = at;
            dragged = false;
            component.mouseDown(event(at, step.mods.withFlags(buttons), 2));
            component.mouseDoubleClick(event(at, step.mods.withFlags(buttons), 2));
            component.mouseUp(event(at, step.mods, 2));
            break;
        case MouseStep::wheel:
        {
            juce::MouseWheelDetails details{};
            details.deltaX = step.wheelX;
            details.deltaY = step.wheelY;
            component.mouseWheelMove(event(at, step.mods, 1), details);
            break;
        }
        case MouseStep::modifiers:
            component.modifierKeysChanged(step.mods);
            break;
        }
    }

private:
    juce::MouseEvent event(juce::Point<float> at, juce::ModifierKeys mods, int clicks)
    {
        const juce::Time time(++eventTime);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                &component, time, pressed, time, clicks, dragged);
    }

    juce::Component& component;
    juce::Point<float> pressed;
    bool dragged = false;
    juce::int64 eventTime = 1000000;
};
} // namespace curvetest
