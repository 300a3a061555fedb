/*
 * Audio passes through because the shared buffer, which holds the input on entry, is left as it
 * is, and only layouts with an enabled main input that matches the main output are accepted.
 */
#include "plugin/StandInProcessor.h"

namespace quen
{

StandInProcessor::StandInProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

const juce::String StandInProcessor::getName() const
{
    return JucePlugin_Name;
}

void StandInProcessor::prepareToPlay (double, int) {}

void StandInProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Output channels past the input count carry no input and may hold stale samples, so they are
    // zeroed.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

bool StandInProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet()
        && ! layouts.getMainInputChannelSet().isDisabled();
}

} // namespace quen
