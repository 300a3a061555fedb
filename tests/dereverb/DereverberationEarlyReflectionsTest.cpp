// The engine's early reflections: learning only while "ER mode" is Estimate and afresh after each
// switch to it, the frame under way learned when Estimate ends, the removal filter ahead of the
// spectral processing (ready at the first block for magnitudes restored before the formats), and
// gain automation that settles on the final curve's filter. The algorithms themselves are tested
// in EarlyReflectionsTest.cpp.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace
{
using namespace quen::audio;
using namespace quen::audio::dereverbtest;
using D = Dereverberation;

constexpr double sampleRate = 48000.0;
constexpr int latency = 2560;       // "Voice" without a network at 48 kHz
constexpr int learnedBins = 4097;   // T / 2 + 1 at 48 kHz

bool sameValues(const Signal<>& a, const Signal<>& b)
{
    return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples()
           && maxDifference(a, b) == 0.0f;
}

Signal<> sine(int channels, int samples, double frequency, float amplitude)
{
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] =
                amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return s;
}

Signal<> rippled(int channels)
{
    Signal<> m(channels, learnedBins);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < learnedBins; ++k)
            m.getWritePointer(c)[k] = 1.0f + 0.4f * static_cast<float>(std::sin(k / 90.0 + c));
    return m;
}

TEST(DereverberationEarlyReflections, LearnsOnlyWhileEstimatingAndAfreshAfterEachSwitch)
{
    D engine;
    ASSERT_TRUE(prepare(engine, 1, sampleRate));
    EXPECT_EQ(engine.getEarlyReflectionBinCount(), 4096);
    const Signal<> x = testSignal(1, 3 * 48000, 3);

    TestHost host(engine);
    host.run(slice(x, 0, 48000), {512}); // Disabled: nothing learned
    EXPECT_FALSE(engine.hasEarlyReflections());

    set(engine, D::erModeIndex, 1.0f);
    host.run(slice(x, 48000, 48000), {512});
    ASSERT_TRUE(engine.hasEarlyReflections());
    const Signal<> learned = engine.getEarlyReflectionMagnitudes();
    EXPECT_EQ(learned.getNumChannels(), 1);
    EXPECT_EQ(learned.getNumSamples(), learnedBins);
    EXPECT_EQ(engine.getEarlyReflectionResponse().getNumSamples(), 4096);

    set(engine, D::erModeIndex, 0.0f);
    host.run(slice(x, 96000, 20000), {512});
    EXPECT_TRUE(sameValues(engine.getEarlyReflectionMagnitudes(), learned));

    // Back to Estimate: the next block starts the learning again, with nothing left queued.
    set(engine, D::erModeIndex, 1.0f);
    host.processBlock(slice(x, 116000, 512));
    EXPECT_FALSE(engine.hasEarlyReflections());

    engine.clearEarlyReflections();
    EXPECT_TRUE(engine.getEarlyReflectionResponse().isEmpty());
}

TEST(DereverberationEarlyReflections, LeavingEstimateLearnsTheFrameUnderWay)
{
    // At blocks of 64 a frame's analysis is spread over the blocks of its hop, and this input ends
    // 128 samples after a frame completed. Switching "ER mode" to Disabled or Enabled runs the rest
    // of that frame, so that what is kept (and filtered with) holds every frame of the input.
    for (const float mode : {0.0f, 2.0f})
    {
        SCOPED_TRACE(mode);
        D engine;
        ASSERT_TRUE(prepare(engine, 1, sampleRate));
        set(engine, D::erModeIndex, 1.0f);
        const Signal<> x = testSignal(1, 8192 + 3 * 1024 + 128, 7);
        TestHost host(engine);
        host.run(x, {64});

        std::recursive_mutex lock;
        EarlyReflections whole(lock);
        whole.prepare(sampleRate, 1);
        whole.estimate(x); // every frame at once
        ASSERT_FALSE(sameValues(engine.getEarlyReflectionMagnitudes(), whole.getMagnitudes()));

        set(engine, D::erModeIndex, mode);
        host.processBlock(slice(x, 0, 64));
        EXPECT_TRUE(sameValues(engine.getEarlyReflectionMagnitudes(), whole.getMagnitudes()));
    }
}

// "Voice" without a network passes its input, so the output is the delayed input through the
// removal filter: a 1 kHz tone (inside the band, where the curve is 1) comes out scaled by
// 1 / (the learned magnitude, averaged over the rows when the layout has another channel count).
// setFormats builds the filter, so no block passes unfiltered.
TEST(DereverberationEarlyReflections, MagnitudesRestoredBeforeTheFormatsAreRemovedFromTheFirstBlock)
{
    struct Case
    {
        std::vector<float> rowValues;
        int channels;
        float gain;
    };
    const Case cases[] = {{{2.0f, 2.0f}, 2, 0.5f}, {{2.0f, 4.0f}, 1, 1.0f / 3.0f}, {{4.0f}, 2, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rowValues.size() << " rows into " << c.channels);
        D engine;
        Signal<> restored(static_cast<int>(c.rowValues.size()), learnedBins);
        for (int r = 0; r < restored.getNumChannels(); ++r)
            restored.fill(c.rowValues[static_cast<std::size_t>(r)], 0, -1, r);
        ASSERT_TRUE(engine.setEarlyReflectionMagnitudes(restored)); // as a host restores its state first
        set(engine, D::erModeIndex, 2.0f);
        ASSERT_TRUE(prepare(engine, c.channels, sampleRate));
        EXPECT_EQ(engine.getEarlyReflectionMagnitudes().getNumChannels(), c.channels);

        const Signal<> x = sine(c.channels, 24000, 1000.0, 0.5f);
        TestHost host(engine);
        const Signal<> y = host.run(x, {512});
        // The onset of the tone is filtered from the first output sample on; past the filter's
        // 4096 taps only the tone remains, at the filter's gain (and its minimum phase).
        const Signal<> tone = slice(y, latency + 4096, 24000 - latency - 4096);
        EXPECT_NEAR(tone.getRms(), c.gain * 0.5f / std::sqrt(2.0f), 0.01f * c.gain);
        const Signal<> start = slice(y, latency, 512);
        EXPECT_LT(start.getRms(), 0.75f * 0.5f / std::sqrt(2.0f));
    }
}

TEST(DereverberationEarlyReflections, AutomatedGainSettlesOnTheFilterOfTheFinalCurve)
{
    D engine;
    ASSERT_TRUE(prepare(engine, 1, sampleRate));
    ASSERT_TRUE(engine.setEarlyReflectionMagnitudes(rippled(1)));
    set(engine, D::erModeIndex, 2.0f);

    // The gain moves on each of 30 blocks of 256, then rests at -7.5 dB for 40 blocks: the last
    // design ends a few blocks later, and 4096 samples (the filter's length) after it the output
    // is the final filter's alone.
    const Signal<> x = testSignal(1, 70 * 256, 5);
    TestHost host(engine);
    Signal<> y(1, x.getNumSamples());
    for (int block = 0; block < 70; ++block)
    {
        if (block < 30)
            set(engine, D::erFilterGainIndex, -0.25f * static_cast<float>(block + 1));
        y.copyFrom(block * 256, host.processBlock(slice(x, block * 256, 256)));
    }

    std::recursive_mutex lock;
    EarlyReflections reference(lock);
    reference.prepare(sampleRate, 1);
    ASSERT_TRUE(reference.setMagnitudes(rippled(1), EarlyReflections::CurveSettings{-7.5f, 100.0f, 20000.0f}));
    const Signal<> expected = delayed(reference.process(x), latency);
    EXPECT_LT(maxDifference(y, expected, x.getNumSamples() - 2048, x.getNumSamples()), 1e-4f);
}
} // namespace
