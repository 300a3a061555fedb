/*
 * Produces seeded signals and drives a dereverberation engine with them block by block, so that
 * tests can compare whole outputs sample by sample. One path goes through a queue that hides the
 * latency and keeps the output as long as the input; the other joins whatever the engine returns.
 * Both cut their blocks with the same slicing helper, and both carry the engine's state from block
 * to block.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace quen::audio::dereverbtest
{
ChannelFormat makeFormat(int numChannels, double sampleRate)
{
    ChannelFormat format;
    format.setDefaultLayout(numChannels);
    format.sampleRate = sampleRate;
    return format;
}

bool prepare(Dereverberation& engine, int numChannels, double sampleRate)
{
    return engine.setFormats(makeFormat(numChannels, sampleRate), makeFormat(numChannels, sampleRate));
}

Signal<> testSignal(int numChannels, int numSamples, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    Signal<> s(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = s.getWritePointer(c);
        // Channel 0 gets 0.013 and channel 1 gets 0.020, which is 624 Hz and 960 Hz at 48 kHz.
        const double frequency = 0.013 + 0.007 * c; // cycles per sample
        for (int i = 0; i < numSamples; ++i)
            x[i] = noise(generator) + 0.2f * static_cast<float>(std::sin(2.0 * M_PI * frequency * i));
    }
    return s;
}

Signal<> reverberantBursts(int numChannels, int numSamples, double sampleRate, double t60, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    const auto burst = static_cast<int>(0.3 * sampleRate);
    // The decay lasts 1.2 times t60, but at least half a second, before the next burst. At 48 kHz
    // with t60 = 1 that is 14400 samples of burst and 57600 of decay, a period of 72000.
    const auto period = burst + static_cast<int>(std::max(0.5, 1.2 * t60) * sampleRate);
    Signal<> s(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = s.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i)
        {
            const int phase = i % period;
            // The factor is the natural logarithm of 0.001, so the amplitude is down by 60 dB t60
            // seconds after the burst ends. At phase == burst the exponent is 0, so the decay
            // starts without a step.
            const double envelope = phase < burst ? 1.0 : std::exp(-6.907755 * (phase - burst) / sampleRate / t60);
            x[i] = noise(generator) * static_cast<float>(envelope);
        }
    }
    return s;
}

Signal<> slice(const Signal<>& s, int start, int count)
{
    Signal<> out(s.getNumChannels(), count, 0.0f);
    for (int c = 0; c < s.getNumChannels(); ++c)
        for (int i = 0; i < count; ++i)
            if (start + i >= 0 && start + i < s.getNumSamples())
                out.getWritePointer(c)[i] = s.getReadPointer(c)[start + i];
    return out;
}

Signal<> delayed(const Signal<>& input, int delay)
{
    // A negative start makes the first delay positions fall before the input, where slice leaves
    // zeros; with delay 3, output sample 3 is input sample 0.
    return slice(input, -delay, input.getNumSamples());
}

float maxDifference(const Signal<>& a, const Signal<>& b, int from, int to)
{
    // A negative end means the length of the shorter signal; an explicit end must lie within both.
    if (to < 0)
        to = std::min(a.getNumSamples(), b.getNumSamples());
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            worst = std::max(worst, std::abs(a.getReadPointer(c)[i] - b.getReadPointer(c)[i]));
    return worst;
}

Signal<> TestHost::processBlock(const Signal<>& input, bool bypass)
{
    const int channels = input.getNumChannels();
    const int n = input.getNumSamples();
    const int latency = engine.getLatencyInfo().latency;
    // latencySeen starts at -1, so the first block primes the queue too. A latency of 2560 with
    // blocks of 512 gives five blocks of zeros before engine output appears.
    if (latency != latencySeen)
    {
        latencySeen = latency;
        queue.clear();
        engine.reset();
        if (latency >= 1)
            queue.push(Signal<>(channels, latency, 0.0f));
    }
    queue.push(engine.process(input, bypass));
    // An underrun returns silence and leaves the queued samples for later blocks.
    if (queue.getNumSamples() < n)
    {
        ++underruns;
        return Signal<>(channels, n, 0.0f);
    }
    return queue.pop(n);
}

Signal<> TestHost::run(const Signal<>& input, const std::vector<int>& blockSizes, bool bypass)
{
    Signal<> out(input.getNumChannels(), input.getNumSamples(), 0.0f);
    int position = 0;
    for (std::size_t b = 0; position < input.getNumSamples(); ++b)
    {
        // The last block is cut to what remains: 1000 samples with sizes 512 and 333 end in a
        // block of 155. blockSizes must not be empty.
        const int n = std::min(blockSizes[b % blockSizes.size()], input.getNumSamples() - position);
        const Signal<> y = processBlock(slice(input, position, n), bypass);
        out.copyRangeFrom(position, y, 0, n);
        position += n;
    }
    return out;
}

Signal<> runRaw(Dereverberation& engine, const Signal<>& input, const std::vector<int>& blockSizes)
{
    std::vector<Signal<>> pieces;
    int total = 0;
    int position = 0;
    for (std::size_t b = 0; position < input.getNumSamples(); ++b)
    {
        const int n = std::min(blockSizes[b % blockSizes.size()], input.getNumSamples() - position);
        Signal<> y = engine.process(slice(input, position, n), false);
        total += y.isEmpty() ? 0 : y.getNumSamples();
        pieces.push_back(y);
        position += n;
    }
    // The length is known only once every block has been processed, hence the second pass.
    Signal<> out(input.getNumChannels(), total, 0.0f);
    int at = 0;
    for (const Signal<>& y : pieces)
        if (!y.isEmpty())
        {
            out.copyRangeFrom(at, y, 0, y.getNumSamples());
            at += y.getNumSamples();
        }
    return out;
}

std::string fixturePath(const std::string& name)
{
    return std::string(DEREVERB_FIXTURES_DIR) + "/" + name;
}

void set(Dereverberation& engine, int index, float value)
{
    engine.setParameterValue(index, value, nullptr, true);
}
} // namespace quen::audio::dereverbtest
