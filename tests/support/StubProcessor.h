#pragma once

// An audio processor that does nothing, for tests that need one to stand in a description or an
// editor wrapper: every member a processor must have, answered in the plainest way (no editor, no
// MIDI, no tail, one program, no state). A test derives from it, gives the buses and parameters it
// needs, and overrides only what it looks at.

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace quen::testsupport
{

class StubProcessor : public juce::AudioProcessor
{
public:
    // JUCE's default buses: a stereo input and a stereo output.
    explicit StubProcessor(juce::String processorName) : name(std::move(processorName)) {}

    StubProcessor(juce::String processorName, const BusesProperties& buses)
        : AudioProcessor(buses), name(std::move(processorName))
    {
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    const juce::String name;
};

} // namespace quen::testsupport
