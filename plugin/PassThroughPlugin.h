#pragma once

// PassThroughPlugin: TEMPORARY module content while the framework has no processor interface yet
// (framework/BaseAudioProcessor.h). The build uses it only then: the module loads with the
// plug-in's identity and passes audio through. Once the interface is in the framework the factory
// wraps the stand-in processor (StandInProcessor.h) in ReclarusWrapper instead, and this file goes.
//
// Threading: JUCE's plug-in rules. Allocation: none on the audio thread.
#include <juce_audio_processors/juce_audio_processors.h>

namespace quen
{

class PassThroughPlugin final : public juce::AudioProcessor
{
public:
    PassThroughPlugin();

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Reset"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
};

} // namespace quen
