// The emphasis weights and the spectral smoothing kernel of the dereverberation engine.

#include "EngineTestSupport.h"

#include "framework/EqBandResponses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace quen::audio;
using namespace quen::audio::dereverbtest;
using D = Dereverberation;

// The weights at 48 kHz: one row per channel, bin k at k x 48000 / 2048 Hz.
TEST(DereverberationEmphasis, WeightsFollowTheBandsOnlyWhenEnabled)
{
    D engine;
    ASSERT_TRUE(prepare(engine, 2, 48000.0));
    set(engine, D::lowShelfGainIndex, 8.0f);
    set(engine, D::highMidGainIndex, -6.0f);
    engine.process(testSignal(2, 64, 1), false);
    Signal<> w = engine.getEmphasisWeights();
    ASSERT_EQ(2, w.getNumChannels());
    ASSERT_EQ(1025, w.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 1025; ++k)
            ASSERT_EQ(1.0f, w.getReadPointer(c)[k]) << "off: exactly 1 whatever the bands say";

    set(engine, D::enableEmphasisIndex, 1.0f);
    set(engine, D::highMidGainIndex, 0.0f);
    engine.process(testSignal(2, 64, 1), false);
    w = engine.getEmphasisWeights();
    const float boost = static_cast<float>(std::pow(10.0, 8.0 / 20.0)); // 2.51
    EXPECT_NEAR(boost, w.getReadPointer(0)[1], 0.02f * boost);            // 23 Hz: on the shelf
    EXPECT_NEAR(boost, w.getReadPointer(1)[1], 0.02f * boost);
    EXPECT_NEAR(1.0f, w.getReadPointer(0)[200], 0.01f); // 4.7 kHz: far above it
    EXPECT_NEAR(w.getReadPointer(0)[5], w.getReadPointer(1)[5], 0.0f);

    set(engine, D::lowShelfGainIndex, 0.0f);
    engine.process(testSignal(2, 64, 1), false);
    w = engine.getEmphasisWeights();
    for (int k = 0; k < 1025; ++k)
        ASSERT_NEAR(1.0f, w.getReadPointer(0)[k], 1e-6f) << "all gains 0 dB";
}

// The curve is the product of the low shelf, the two bells and the high shelf, each driven by its
// own three parameters (the slopes in dB per octave divided by 6); the switch does not change it.
TEST(DereverberationEmphasis, CurveIsTheProductOfTheFourBands)
{
    D engine;
    const float settings[][2] = {
        {D::lowShelfFrequencyIndex, 150.0f}, {D::lowShelfGainIndex, 5.0f},    {D::lowShelfSlopeIndex, 24.0f},
        {D::lowMidFrequencyIndex, 400.0f},   {D::lowMidGainIndex, -4.0f},     {D::lowMidBandwidthIndex, 0.5f},
        {D::highMidFrequencyIndex, 3000.0f}, {D::highMidGainIndex, 3.0f},     {D::highMidBandwidthIndex, 2.0f},
        {D::highShelfFrequencyIndex, 9000.0f}, {D::highShelfGainIndex, -7.0f}, {D::highShelfSlopeIndex, 6.0f},
    };
    for (const auto& s : settings)
        set(engine, static_cast<int>(s[0]), s[1]);
    const std::vector<float> f = {20.0f, 150.0f, 400.0f, 1000.0f, 3000.0f, 9000.0f, 20000.0f};
    const Signal<> expected = lowShelfResponse(f, 5.0f, 150.0f, 4.0f, 0.0f) * peakResponse(f, -4.0f, 400.0f, 0.5f, 2.0f) *
                              peakResponse(f, 3.0f, 3000.0f, 2.0f, 2.0f) * highShelfResponse(f, -7.0f, 9000.0f, 1.0f, 0.0f);
    const Signal<> curve = engine.computeEmphasisResponse(f);
    ASSERT_EQ(7, curve.getNumSamples());
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(expected.getReadPointer(0)[i], curve.getReadPointer(0)[i], 1e-6f) << f[static_cast<std::size_t>(i)] << " Hz";
}

TEST(DereverberationSmoothing, KernelLengthFollowsThePercentageAndTheFrame)
{
    const struct
    {
        double rate;
        float percent;
        int length;
    } cases[] = {
        {48000.0, 0.0f, 1},   {48000.0, 3.0f, 1},   {48000.0, 4.0f, 3},    {48000.0, 10.0f, 5},
        {48000.0, 50.0f, 25}, {48000.0, 100.0f, 51}, {96000.0, 100.0f, 103}, {32000.0, 100.0f, 25},
    };
    for (const auto& c : cases)
    {
        D engine;
        ASSERT_TRUE(prepare(engine, 1, c.rate));
        set(engine, D::spectralSmoothingIndex, c.percent);
        engine.process(testSignal(1, 64, 2), false);
        EXPECT_EQ(c.length, engine.getSmoothingKernelLength()) << c.rate << " Hz, " << c.percent << " %";
    }
}

// Smoothing spreads the mask across bins: the removal (dry output only) differs from the
// unsmoothed one, while the dry and reverb outputs together still give the input, with or without
// smoothing, as the two gains add up to 1 in every bin whatever the mask.
TEST(DereverberationSmoothing, SmoothingChangesTheMaskNotTheSum)
{
    const Signal<> x = reverberantBursts(1, 40000, 48000.0, 1.2, 3);
    for (const bool bothOutputs : {false, true})
    {
        SCOPED_TRACE(bothOutputs ? "dry and reverb outputs" : "dry output");
        Signal<> outputs[2];
        for (int i = 0; i < 2; ++i)
        {
            D engine;
            ASSERT_TRUE(prepare(engine, 1, 48000.0));
            set(engine, D::processingModeIndex, 1.0f);
            set(engine, D::spectralSmoothingIndex, i == 0 ? 0.0f : 100.0f);
            set(engine, D::enableReverbIndex, bothOutputs ? 1.0f : 0.0f);
            TestHost host(engine);
            outputs[i] = host.run(x, {512});
        }
        if (bothOutputs)
        {
            EXPECT_LT(maxDifference(outputs[0], delayed(x, 2560)), 1e-4f);
            EXPECT_LT(maxDifference(outputs[1], delayed(x, 2560)), 1e-4f);
        }
        else
        {
            EXPECT_GT(maxDifference(outputs[0], outputs[1]), 1e-3f);
        }
    }
}
} // namespace
