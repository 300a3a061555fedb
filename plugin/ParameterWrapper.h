#pragma once

// ParameterWrapper: one host parameter for one processor parameter. JUCE owns it (the processor
// wrapper hands it to addParameter); it holds its own reference to the processor.
//
// Change paths:
//   - host automation or a host control: setValue sets the processor parameter with this wrapper
//     as the source; the wrapper ignores the echo, so the host does not hear its own change;
//   - a change inside a processor gesture (the editor, a preset, a reset): the wrapper opens a host
//     gesture, sends the stored value, and closes the gesture;
//   - a change without a gesture, with the processor as source, or without notification (a state
//     restore, undo, the engine's own estimate) does not reach the host.
//
// Values from outside never reach a parameter unchecked: a NaN from the host or from a text is
// dropped, a normalised value outside 0..1 is clamped, and what the host hears is the value the
// parameter stored (already clamped or rounded), not the value that was asked for.
//
// Threading: the JUCE operations run on whatever thread the host uses, the audio thread included;
// they touch only the processor's atomic parameter values. parameterChanged and the gesture calls
// run on the thread that made the change. The cached description is written at construction and
// when the processor's formats change (outside processing).
// Allocation: getValue, setValue, getDefaultValue and parameterChanged do not allocate; texts do.

#include "framework/BaseAudioProcessor.h"
#include "plugin/ParameterMapping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quen
{
class ParameterWrapper : public juce::AudioProcessorParameter, public audio::BaseAudioProcessor::Listener
{
public:
    ParameterWrapper(std::shared_ptr<audio::BaseAudioProcessor> processor, int index);
    ~ParameterWrapper() override;

    // Reads the parameter's description and range again.
    void refreshParameterInfo();

    float toNormalised(float plain) const { return mapping.toNormalised(plain); }
    float fromNormalised(float normalised) const { return mapping.fromNormalised(normalised); }

    int getProcessorIndex() const { return index; }
    bool isInGesture() const { return inGesture; }

    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue(float normalised) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText(float normalised, int maximumLength) const override;
    // For a choice or on/off parameter: the choice whose text this is (current language or
    // English, case ignored), else the value of a number, else the current value. Otherwise the
    // number at the start of the text.
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

    // audio::BaseAudioProcessor::Listener
    void parameterChanged(int changedIndex, float value, const void* source) override;
    void parameterGestureBegin(int gestureIndex) override;
    void parameterGestureEnd(int gestureIndex) override;
    void formatsChanged(const audio::ChannelFormat& input, const audio::ChannelFormat& output) override;

private:
    // Whether the text (leading blanks aside) begins with a number: a sign, a point, a digit.
    static bool startsWithNumber(const juce::String& text);

    std::shared_ptr<audio::BaseAudioProcessor> processor;
    const int index;
    ParameterMapping mapping;
    audio::ParameterInfo info;
    bool inGesture = false;
};
} // namespace quen
