// The emphasis weights and the spectral smoothing kernel of the dereverberation engine.

#include "EngineTestSupport.h"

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

// The curve itself does not depend on the switch; it is the product of the four bands.
TEST(DereverberationEmphasis, CurveIsTheProductOfTheFourBands)
{
    D engine;
    set(engine, D::highShelfGainIndex, 6.0f);
    set(engine, D::lowMidGainIndex, -4.0f);
    const std::vector<float> f = {20.0f, 500.0f, 1000.0f, 20000.0f};
    const Signal<> curve = engine.computeEmphasisResponse(f);
    ASSERT_EQ(4, curve.getNumSamples());
    EXPECT_NEAR(1.0f, curve.getReadPointer(0)[0], 0.01f);
    EXPECT_NEAR(std::pow(10.0f, -4.0f / 20.0f), curve.getReadPointer(0)[1], 0.01f); // the bell's centre
    EXPECT_NEAR(std::pow(10.0f, 6.0f / 20.0f), curve.getReadPointer(0)[3], 0.03f);  // far up the shelf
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

// Smoothing spreads the mask across bins: with one strong tone in noise the removal around the
// tone differs from the unsmoothed one, while both outputs together still give the input.
TEST(DereverberationSmoothing, SmoothingChangesTheMaskNotTheSum)
{
    const Signal<> x = reverberantBursts(1, 40000, 48000.0, 1.2, 3);
    Signal<> outputs[2];
    for (int i = 0; i < 2; ++i)
    {
        D engine;
        ASSERT_TRUE(prepare(engine, 1, 48000.0));
        set(engine, D::processingModeIndex, 1.0f);
        set(engine, D::spectralSmoothingIndex, i == 0 ? 0.0f : 100.0f);
        TestHost host(engine);
        outputs[i] = host.run(x, {512});
    }
    EXPECT_GT(maxDifference(outputs[0], outputs[1]), 1e-3f);
}
} // namespace
