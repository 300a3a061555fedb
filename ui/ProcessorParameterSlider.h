#pragma once

// A slider bound to one parameter of a processor. It takes its range, step and default from the
// parameter's description, writes every value the user sets into the processor inside a host
// gesture, and has a fine mode: with Ctrl or Alt held, dragging moves the value by a quarter step
// per pixel and the wheel by one step, each at most every 50 ms.
//
//     ProcessorParameterSlider slider("Reverb time");
//     slider.attachToParameter(&processor, 2);   // range, step, default, value (not written back)
//
// Gestures: a drag (plain, fine or with Alt) is one gesture, from the first change to the release.
// Every change outside a drag -- a wheel step, fine or not, a double-click or Alt-click reset, a
// typed value, an arrow key -- is a gesture of its own, closed at once. Destroying the slider
// mid-drag closes the open gesture, so a host never sees a begin without its end.
//
// Double-click, and an Alt-click (press and release without a drag), return to the default; the
// Alt reset waits for the release so that an Alt fine drag starts from the current value.
// Nothing changes while the slider or its parent is disabled.
//
// Message thread only. The processor is not owned and must outlive the slider.

#include "framework/BaseAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ProcessorParameterSlider : public juce::Slider
{
public:
    static constexpr double fineInterval = 50.0;   // milliseconds between fine steps

    explicit ProcessorParameterSlider(const juce::String& name = {});
    ~ProcessorParameterSlider() override;

    void attachToParameter(quen::audio::BaseAudioProcessor* processor, int index);
    // The parameter's current range and value, written to the slider only.
    void refreshFromProcessor();

    int getParameterIndex() const { return parameterIndex; }

    // Called just before the slider opens a host gesture, once per edit (a drag, a wheel or fine
    // step, a reset, a typed value): where an editor pushes its undo snapshot.
    std::function<void()> onGestureStarting;
    float getFineStep() const { return fineStep; }
    float getDefaultValue() const { return defaultValue; }

    void valueChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

protected:
    // Milliseconds of the high-resolution counter.
    virtual double now() const;

private:
    static bool isFineMode(const juce::ModifierKeys& mods) { return mods.isCtrlDown() || mods.isAltDown(); }
    bool isHorizontalDrag() const;
    double interval() const;
    // Sets the value with notification inside a drag notification of its own unless a drag is on.
    void setValueAsGesture(double value);
    void endGesture();

    quen::audio::BaseAudioProcessor* processor = nullptr;
    int parameterIndex = -1;
    float fineStep = 1.0f;
    float defaultValue = 0.0f;
    int lastMouseX = 0;
    int lastMouseY = 0;
    double lastFineTime = 0.0;
    bool wheelFineActive = false;
    bool gestureOpen = false;
    int dragDepth = 0;   // drag notifications in progress (a double-click nests one in a press)
    bool altClickPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorParameterSlider)
};
