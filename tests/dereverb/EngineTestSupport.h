#pragma once

// Shared helpers of the dereverberation tests: formats, test signals, and a host that re-blocks
// the engine's output behind a queue primed with its latency, as the plug-in's adapter does.

#include "dereverb/Dereverberation.h"

#include "framework/ChannelFormat.h"
#include "framework/Signal.h"
#include "framework/SignalFifo.h"

#include <string>
#include <vector>

namespace quen::audio::dereverbtest
{
ChannelFormat makeFormat(int numChannels, double sampleRate);

// Prepares the engine for numChannels at sampleRate (input and output alike); false when refused.
bool prepare(Dereverberation& engine, int numChannels, double sampleRate);

// Noise plus a tone per channel (different per channel), amplitude about 0.3, from the seed.
Signal<> testSignal(int numChannels, int numSamples, unsigned seed);

// Bursts of noise, each followed by a decay of reverb time t60 seconds.
Signal<> reverberantBursts(int numChannels, int numSamples, double sampleRate, double t60, unsigned seed);

// Samples [start, start + count) of every channel of s (zeros outside s).
Signal<> slice(const Signal<>& s, int start, int count);

// The input delayed by delay samples: zeros first, then the start of the input.
Signal<> delayed(const Signal<>& input, int delay);

// The largest absolute difference between a and b over samples [from, to) of every channel.
float maxDifference(const Signal<>& a, const Signal<>& b, int from = 0, int to = -1);

// The host side of the audio path: a queue primed with the engine's latency in zeros, re-primed
// (and the engine reset) whenever the latency changes, released in blocks of the host's length.
class TestHost
{
public:
    explicit TestHost(Dereverberation& processor) : engine(processor) {}

    Signal<> processBlock(const Signal<>& input, bool bypass = false);

    // The whole input through processBlock in blocks whose lengths cycle through blockSizes.
    Signal<> run(const Signal<>& input, const std::vector<int>& blockSizes, bool bypass = false);

    int getUnderruns() const { return underruns; }

private:
    Dereverberation& engine;
    SignalFifo queue;
    int latencySeen = -1;
    int underruns = 0;
};

// The engine's own output for the whole input, concatenated (no priming, no re-blocking), fed in
// blocks whose lengths cycle through blockSizes. rawOutputLength counts what came out.
Signal<> runRaw(Dereverberation& engine, const Signal<>& input, const std::vector<int>& blockSizes);

// Where the tests' model files are.
std::string fixturePath(const std::string& name);

// Sets a parameter the way the host does (with notification).
void set(Dereverberation& engine, int index, float value);
} // namespace quen::audio::dereverbtest
