/*
 * Leaves the audio as it is: JUCE hands processBlock one buffer that already holds the input and
 * also carries the output, so only outputs without an input need work.
 */
#include "plugin/PassThroughPlugin.h"

namespace quen
{

PassThroughPlugin::PassThroughPlugin()
    : juce::AudioProcessor(BusesProperties()
                                .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

const juce::String PassThroughPlugin::getName() const
{
    return JucePlugin_Name;
}

void PassThroughPlugin::prepareToPlay(double, int) {}

void PassThroughPlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // JUCE may leave garbage in output channels that have no input, so they are silenced.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

bool PassThroughPlugin::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Testing the input for disabled covers the output too, since both sets are equal here.
    return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet()
        && !layouts.getMainInputChannelSet().isDisabled();
}

} // namespace quen

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quen::PassThroughPlugin();
}
