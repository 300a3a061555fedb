#pragma once

// A small processor of the tests' own for the adapter: a gain with a few parameters of every kind
// and a settable latency, plus switches that make it misbehave the ways a processor can.
//
// Parameters (index: name, kind): 0 "Gain" dB -80..12, linear, 1 decimal; (1 left empty);
// 2 "Frequency" Hz 20..20000, logarithmic; 3 "Mode" enumeration of four choices; 4 "Invert" on/off.
//
// Its state is the framework's binary state record (parameter records only).
//
// PresetGainProcessor is the same processor with a preset manager whose folders lie below the
// given roots.

#include "framework/BaseAudioProcessor.h"
#include "framework/ProcessorSettingsManager.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace quen::test
{
enum class GainMode : std::int32_t
{
    off,
    quiet,
    normal,
    loud
};

class GainProcessor : public audio::BaseAudioProcessor
{
public:
    GainProcessor()
    {
        gain.initialise("Gain", "dB", { -80.0f, 12.0f }, 0.0f, 1, audio::linearScale);
        frequency.initialise("Frequency", "Hz", { 20.0f, 20000.0f }, 1000.0f, 0, audio::logarithmicScale);
        mode.initialise("Mode", "", { "Off", "Quiet", "Normal", "Loud" });
        invert.initialise("Invert", "", false);
        registerParameter(0, &gain);
        registerParameter(2, &frequency);
        registerParameter(3, &mode);
        registerParameter(4, &invert);
    }

    // What the next calls of process do.
    int latency = 0;
    int additionalLatency = 0;
    int samplesShort = 0;          // returns this many samples fewer than it got
    int outputChannels = -1;       // returns this many channels (-1: as many as it got)
    bool throwStandard = false;    // throws std::runtime_error("gain failed")
    bool throwOther = false;       // throws an int
    bool differentFormats = false;
    int resets = 0;
    int processCalls = 0;

    audio::LatencyInfo getLatencyInfo() override
    {
        audio::LatencyInfo info;
        info.latency = latency;
        info.additionalLatency = additionalLatency;
        return info;
    }

    bool supportsDifferentFormats() override { return differentFormats; }
    void reset() override { ++resets; }
    std::string getName() override { return "Test Gain"; }

    using BaseAudioProcessor::process;
    audio::Signal<> process(const audio::Signal<>& input, bool bypass) override
    {
        ++processCalls;
        if (throwStandard)
            throw std::runtime_error("gain failed");
        if (throwOther)
            throw 42;

        const int channels = outputChannels < 0 ? input.getNumChannels() : outputChannels;
        const int samples = std::max(0, input.getNumSamples() - samplesShort);
        const float factor = bypass ? 1.0f : std::pow(10.0f, gain.getValue() / 20.0f);
        audio::Signal<> output(channels, samples, 0.0f);
        for (int c = 0; c < channels && c < input.getNumChannels(); ++c)
            for (int i = 0; i < samples; ++i)
                output.getWritePointer(c)[i] = input.getReadPointer(c)[i] * factor;
        return output;
    }

    audio::TypedProcessorParameter<float> gain;
    audio::TypedProcessorParameter<float> frequency;
    audio::TypedProcessorParameter<GainMode> mode;
    audio::BoolProcessorParameter invert;
};

class PresetGainProcessor : public GainProcessor, public ProcessorSettingsManager
{
public:
    explicit PresetGainProcessor(FolderRoots roots) : ProcessorSettingsManager(std::move(roots)) { initialise(this); }

    Guid getUID() override { return Guid(0x7e570001, 0x0001, 0x0002, { 1, 2, 3, 4, 5, 6, 7, 8 }); }
};
} // namespace quen::test
