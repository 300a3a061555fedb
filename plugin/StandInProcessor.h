// StandInProcessor: STAND-IN for the product processor until the dereverberation engine exists.
// The plug-in factory creates it so that the VST3 module builds, loads and passes audio through
// unchanged with the plug-in's identity; the product processor replaces it.
//
// Threading: JUCE's plug-in rules. Allocation: none on the audio thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quen
{

class StandInProcessor final : public juce::AudioProcessor
{
public:
    StandInProcessor();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Reset"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
};

} // namespace quen
