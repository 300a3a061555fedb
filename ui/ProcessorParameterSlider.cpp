#include "ui/ProcessorParameterSlider.h"

#include <cmath>

ProcessorParameterSlider::ProcessorParameterSlider(const juce::String& name) : juce::Slider(name)
{
}

ProcessorParameterSlider::~ProcessorParameterSlider()
{
    // The editor may close while the mouse is still down.
    endGesture();
}

void ProcessorParameterSlider::attachToParameter(quen::audio::BaseAudioProcessor* newProcessor, int index)
{
    processor = newProcessor;
    parameterIndex = index;
    if (processor == nullptr)
        return;

    const auto info = processor->getParameterInfo(index);
    fineStep = static_cast<float>(std::pow(0.1, info.decimals));
    defaultValue = info.defaultValue;
    setRange(info.minimum, info.maximum, interval());
    setValue(processor->getParameterValue(index), juce::dontSendNotification);
    // No single-click modifier (JUCE's default is Alt, which resets on the press): the Alt-click
    // reset waits for the release, in mouseUp.
    setDoubleClickReturnValue(true, defaultValue, juce::ModifierKeys());
}

void ProcessorParameterSlider::refreshFromProcessor()
{
    if (processor == nullptr)
        return;

    float minimum = 0.0f;
    float maximum = 0.0f;
    processor->getParameterRange(parameterIndex, minimum, maximum);
    setRange(minimum, maximum, interval());
    setValue(processor->getParameterValue(parameterIndex), juce::dontSendNotification);
}

double ProcessorParameterSlider::interval() const
{
    // The step in double precision: snapping to the float 0.1f would put 6.0 at 6.00000045.
    return std::pow(10.0, std::round(std::log10(static_cast<double>(fineStep))));
}

// ---- gestures ------------------------------------------------------------------------------------

void ProcessorParameterSlider::valueChanged()
{
    if (processor == nullptr)
        return;

    if (!gestureOpen)
    {
        if (onGestureStarting)
            onGestureStarting();
        processor->beginParameterGesture(parameterIndex);
        gestureOpen = true;   // also when the processor refused it: the end follows all the same
    }
    processor->setParameterValue(parameterIndex, static_cast<float>(getValue()), this, true);

    // A change outside a drag (arrow keys, for one) is a gesture of its own.
    if (dragDepth == 0)
        endGesture();
}

void ProcessorParameterSlider::startedDragging()
{
    ++dragDepth;
}

void ProcessorParameterSlider::stoppedDragging()
{
    if (dragDepth > 0)
        --dragDepth;
    if (dragDepth == 0)
        endGesture();
}

void ProcessorParameterSlider::endGesture()
{
    if (gestureOpen && processor != nullptr)
        processor->endParameterGesture(parameterIndex);
    gestureOpen = false;
}

void ProcessorParameterSlider::setValueAsGesture(double value)
{
    if (dragDepth > 0)
    {
        setValue(value, juce::sendNotificationSync);
        return;
    }
    // As JUCE's own wheel steps do: listeners see a drag start and end around the change.
    juce::Slider::ScopedDragNotification drag(*this);
    setValue(value, juce::sendNotificationSync);
}

// ---- mouse ---------------------------------------------------------------------------------------

bool ProcessorParameterSlider::isHorizontalDrag() const
{
    switch (getSliderStyle())
    {
        case LinearHorizontal:
        case LinearBar:
        case RotaryHorizontalDrag:
        case TwoValueHorizontal:
        case ThreeValueHorizontal:
            return true;
        default:
            return false;
    }
}

double ProcessorParameterSlider::now() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

void ProcessorParameterSlider::mouseDown(const juce::MouseEvent& e)
{
    altClickPending = e.mods.isAltDown() && isEnabled();
    juce::Slider::mouseDown(e);
    lastMouseX = e.x;
    lastMouseY = e.y;
    lastFineTime = now();
}

void ProcessorParameterSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;

    if (!isFineMode(e.mods))
    {
        juce::Slider::mouseDrag(e);
        return;
    }

    const double time = now();
    if (time - lastFineTime <= fineInterval)
        return;

    const int delta = isHorizontalDrag() ? e.x - lastMouseX : lastMouseY - e.y;
    setValueAsGesture(getValue() + delta * fineStep * 0.25);
    lastMouseX = e.x;
    lastMouseY = e.y;
    lastFineTime = time;
}

void ProcessorParameterSlider::mouseUp(const juce::MouseEvent& e)
{
    // An Alt-click resets only when the mouse did not move: an Alt drag is a fine drag.
    if (altClickPending && !e.mouseWasDraggedSinceMouseDown() && isEnabled())
        setValueAsGesture(defaultValue);
    altClickPending = false;
    juce::Slider::mouseUp(e);
}

void ProcessorParameterSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (isFineMode(e.mods))
    {
        if (!isEnabled())
            return;

        wheelFineActive = true;
        const double time = now();
        if (time - lastFineTime > fineInterval)
        {
            if (!wheel.isInertial)
            {
                const double direction = (wheel.isReversed ? -1.0 : 1.0) * (wheel.deltaY >= 0.0f ? 1.0 : -1.0);
                setValueAsGesture(getValue() + direction * fineStep);
            }
            lastFineTime = time;
        }
        return;
    }

    if (!wheel.isInertial)
        wheelFineActive = false;
    else if (wheelFineActive)
        return;   // the tail of a fine movement does not turn into coarse steps

    juce::Slider::mouseWheelMove(e, wheel);
}
