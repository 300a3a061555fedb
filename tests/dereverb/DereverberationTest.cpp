// Block processing of the dereverberation engine: reconstruction, bypass, residual, latency in
// both modes and with networks of known delay, the network's control, the refused formats, the
// treatment of non-finite input, the bounded queues and the parameter changes across threads.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace quen::audio;
using namespace quen::audio::dereverbtest;
using D = Dereverberation;

// Odd and changing host block sizes.
const std::vector<int> oddBlocks = {1, 7, 64, 511, 512, 1000, 4096, 3, 129};
const std::vector<int> blocksOf512 = {512};

float gainOfDecibels(float dB)
{
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

// Both outputs on at 0 dB, emphasis off: the dry and reverb shares add up to the input.
TEST(Dereverberation, BothOutputsReconstructTheDelayedInput)
{
    for (const double rate : {44100.0, 48000.0})
        for (const int channels : {1, 2})
            for (const float mode : {0.0f, 1.0f})
            {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch, mode " << mode);
                D engine;
                ASSERT_TRUE(prepare(engine, channels, rate));
                set(engine, D::processingModeIndex, mode);
                set(engine, D::enableReverbIndex, 1.0f);
                set(engine, D::spectralSmoothingIndex, 40.0f); // a smoothed mask still adds up
                EXPECT_EQ(2560, engine.getLatencyInfo().latency);
                const Signal<> x = testSignal(channels, static_cast<int>(rate * 0.8), 11);
                TestHost host(engine);
                const Signal<> y = host.run(x, oddBlocks);
                EXPECT_EQ(0, host.getUnderruns());
                EXPECT_LT(maxDifference(y, delayed(x, 2560)), 1e-4f);
            }
}

TEST(Dereverberation, BypassIsTheDelayedInputExactly)
{
    for (const float mode : {0.0f, 1.0f})
    {
        D engine;
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        set(engine, D::processingModeIndex, mode);
        const Signal<> x = reverberantBursts(2, 48000, 48000.0, 0.8, 5);
        TestHost host(engine);
        const Signal<> y = host.run(x, oddBlocks, true);
        EXPECT_EQ(0.0f, maxDifference(y, delayed(x, 2560))) << "mode " << mode;
    }
}

// The residual is the processed signal minus the delayed input: what was removed, inverted.
TEST(Dereverberation, ResidualIsProcessedMinusDelayedInput)
{
    const Signal<> x = reverberantBursts(2, 60000, 48000.0, 1.0, 6);
    D plain;
    D residual;
    for (D* engine : {&plain, &residual})
    {
        ASSERT_TRUE(prepare(*engine, 2, 48000.0));
        set(*engine, D::processingModeIndex, 1.0f);
        set(*engine, D::outputDryLevelIndex, -3.0f);
    }
    set(residual, D::residualModeIndex, 1.0f);
    TestHost plainHost(plain);
    TestHost residualHost(residual);
    const Signal<> processed = plainHost.run(x, oddBlocks);
    const Signal<> removed = residualHost.run(x, oddBlocks);
    const Signal<> expected = processed - delayed(x, 2560);
    EXPECT_LT(maxDifference(removed, expected), 1e-6f);
    EXPECT_GT(maxDifference(removed, Signal<>(2, 60000, 0.0f)), 0.01f) << "something was removed";
}

TEST(Dereverberation, SilenceGivesSilence)
{
    for (const float mode : {0.0f, 1.0f})
    {
        D engine;
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        set(engine, D::processingModeIndex, mode);
        set(engine, D::estimateReverbTimeIndex, 1.0f);
        set(engine, D::enableReverbIndex, 1.0f);
        set(engine, D::spectralSmoothingIndex, 30.0f);
        const Signal<> silence(2, 30000, 0.0f);
        TestHost host(engine);
        EXPECT_EQ(0.0f, maxDifference(host.run(silence, oddBlocks), silence)) << "mode " << mode;
    }
}

// The default mode without a network (none loaded, or one refused) removes nothing: the output is
// the delayed input at the dry level; bypass and residual behave as with a zero reverb mask.
TEST(Dereverberation, VoiceWithoutNetworkPassesTheDelayedInput)
{
    for (const char* model : {"", "malformed.rna", "missing.rna"})
    {
        SCOPED_TRACE(model);
        D engine;
        if (*model != '\0')
        {
            EXPECT_FALSE(engine.loadModel(fixturePath(model)));
        }
        EXPECT_FALSE(engine.hasNetwork());
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        EXPECT_EQ(0.0f, engine.getParameterValue(D::processingModeIndex));
        EXPECT_EQ(2560, engine.getLatencyInfo().latency);
        const Signal<> x = reverberantBursts(2, 40000, 48000.0, 1.0, 8);

        set(engine, D::outputDryLevelIndex, -6.0f);
        TestHost host(engine);
        EXPECT_LT(maxDifference(host.run(x, oddBlocks), delayed(x, 2560) * gainOfDecibels(-6.0f)), 1e-4f);

        TestHost bypassHost(engine);
        EXPECT_EQ(0.0f, maxDifference(bypassHost.run(x, oddBlocks, true), delayed(x, 2560)));

        set(engine, D::outputDryLevelIndex, 0.0f);
        set(engine, D::residualModeIndex, 1.0f);
        TestHost residualHost(engine);
        EXPECT_LT(maxDifference(residualHost.run(x, oddBlocks), Signal<>(2, 40000, 0.0f)), 1e-4f);
    }
}

// The engine's own output keeps pace with its input: after S input samples it has returned
// between S - latency and S - latency + hop - 1 samples, in every mode and for as long as it runs.
void expectNoBacklog(D& engine, int samplesIn, int samplesOut)
{
    const int latency = engine.getLatencyInfo().latency;
    EXPECT_GE(samplesOut, samplesIn - latency);
    EXPECT_LE(samplesOut, samplesIn - latency + 511);
}

TEST(Dereverberation, QueuesStayBoundedInEveryMode)
{
    const Signal<> x = testSignal(2, 48000 * 6, 9);
    const struct
    {
        const char* model;
        float mode;
    } cases[] = {{"", 0.0f}, {"", 1.0f}, {"malformed.rna", 0.0f}, {"late.rna", 0.0f}, {"delay3.rna", 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.model << ", mode " << c.mode);
        D engine;
        if (*c.model != '\0')
            engine.loadModel(fixturePath(c.model));
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        set(engine, D::processingModeIndex, c.mode);
        const Signal<> y = runRaw(engine, x, {512, 480});
        expectNoBacklog(engine, x.getNumSamples(), y.getNumSamples());
    }
}

// Switching the mode while a network with a delay is loaded: the engine's output catches up (or
// waits) to the new mode's latency at once, without a reset.
TEST(Dereverberation, SwitchingTheModeLeavesNoBacklog)
{
    D engine;
    ASSERT_TRUE(engine.loadModel(fixturePath("delay3.rna")));
    ASSERT_TRUE(prepare(engine, 1, 48000.0));
    const Signal<> x = testSignal(1, 48000, 10);
    int in = 0;
    int out = 0;
    for (const float mode : {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f})
    {
        set(engine, D::processingModeIndex, mode);
        EXPECT_EQ(mode == 0.0f ? 4096 : 2560, engine.getLatencyInfo().latency);
        out += runRaw(engine, x, {300, 700}).getNumSamples();
        in += x.getNumSamples();
        expectNoBacklog(engine, in, out);
    }
}

TEST(Dereverberation, LatencyFollowsRateModeAndNetwork)
{
    const struct
    {
        double rate;
        float mode;
        const char* model;
        int latency;
    } cases[] = {
        {48000.0, 1.0f, "", 2560},       {44100.0, 1.0f, "", 2560},      {48000.0, 0.0f, "", 2560},
        {96000.0, 1.0f, "", 5120},       {8000.0, 1.0f, "", 320},        {384000.0, 1.0f, "", 20480},
        {48000.0, 0.0f, "delay1.rna", 3072}, {48000.0, 0.0f, "delay3.rna", 4096},
        {48000.0, 1.0f, "delay3.rna", 2560}, {44100.0, 0.0f, "delay3.rna", 4096},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, mode " << c.mode << ", " << c.model);
        D engine;
        if (*c.model != '\0')
        {
            ASSERT_TRUE(engine.loadModel(fixturePath(c.model)));
        }
        ASSERT_TRUE(prepare(engine, 1, c.rate));
        set(engine, D::processingModeIndex, c.mode);
        EXPECT_EQ(c.latency, engine.getLatencyInfo().latency);
    }
}

// Networks whose dry mask is 1, emitted k frames late: the output is the input delayed by exactly
// the reported latency, 2560 + k x 512 samples.
TEST(Dereverberation, NetworkDelayIsPartOfTheLatency)
{
    for (const int k : {1, 3})
    {
        SCOPED_TRACE(k);
        D engine;
        ASSERT_TRUE(engine.loadModel(fixturePath("delay" + std::to_string(k) + ".rna")));
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        ASSERT_EQ(2560 + k * 512, engine.getLatencyInfo().latency);
        const Signal<> x = testSignal(2, 40000, 12);
        TestHost host(engine);
        const Signal<> y = host.run(x, oddBlocks);
        EXPECT_EQ(0, host.getUnderruns());
        EXPECT_LT(maxDifference(y, delayed(x, 2560 + k * 512)), 1e-4f);
    }
}

// A network's estimate for a frame is applied to that frame however late it comes: the estimate of
// the input three frames back, emitted three frames late, gives the output of the undelayed
// network three hops later.
TEST(Dereverberation, NetworkEstimateMeetsItsOwnFrame)
{
    const Signal<> x = reverberantBursts(1, 60000, 48000.0, 0.7, 13);
    D now;
    D late;
    ASSERT_TRUE(now.loadModel(fixturePath("gate0.rna")));
    ASSERT_TRUE(late.loadModel(fixturePath("gate3.rna")));
    ASSERT_TRUE(prepare(now, 1, 48000.0));
    ASSERT_TRUE(prepare(late, 1, 48000.0));
    TestHost nowHost(now);
    TestHost lateHost(late);
    const Signal<> y0 = nowHost.run(x, oddBlocks);
    const Signal<> y3 = lateHost.run(x, oddBlocks);
    EXPECT_GT(maxDifference(y0, delayed(x, 2560)), 0.02f) << "the gate shapes the signal";
    EXPECT_LT(maxDifference(y3, delayed(y0, 3 * 512)), 1e-5f);
}

// A network whose dry mask is 1 at "uconv0": the control layer behind it adds
// -sensitivity x 0.02, so the reverb mask is clamp(0.02 x sensitivity, 0, 1).
TEST(Dereverberation, SensitivityMovesTheOutputAsTheControlBiasSays)
{
    const float reverbGain = gainOfDecibels(-6.0f);
    const Signal<> x = testSignal(2, 30000, 14);
    for (const float sensitivity : {0.0f, 25.0f, 40.0f, 50.0f, 100.0f, -50.0f})
    {
        SCOPED_TRACE(sensitivity);
        D engine;
        ASSERT_TRUE(engine.loadModel(fixturePath("unity.rna")));
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        set(engine, D::enableReverbIndex, 1.0f);
        set(engine, D::outputReverbLevelIndex, -6.0f);
        set(engine, D::voiceSensitivityIndex, sensitivity);
        const float g = std::clamp(0.02f * sensitivity, 0.0f, 1.0f);
        const float gain = g * reverbGain + (1.0f - g);
        TestHost host(engine);
        EXPECT_LT(maxDifference(host.run(x, oddBlocks), delayed(x, 2560) * gain), 1e-4f);
    }

    // A change while audio runs acts from the next block on (the mask rises at once).
    D engine;
    ASSERT_TRUE(engine.loadModel(fixturePath("unity.rna")));
    ASSERT_TRUE(prepare(engine, 2, 48000.0));
    TestHost host(engine);
    const Signal<> before = host.run(slice(x, 0, 15000), blocksOf512);
    EXPECT_LT(maxDifference(before, delayed(slice(x, 0, 15000), 2560)), 1e-4f);
    set(engine, D::voiceSensitivityIndex, 25.0f);
    const Signal<> after = host.run(slice(x, 15000, 15000), blocksOf512);
    // Frames that overlap the change mix both gains; from N + hop samples on only the new one.
    EXPECT_LT(maxDifference(after, slice(x, 15000 - 2560, 15000) * 0.5f, 2560 + 2560), 1e-4f);
}

TEST(Dereverberation, FormatsOutsideTheEngineRangeAreRefused)
{
    D engine;
    // The editor's display reads the rate published by the last accepted formats (0 before any).
    EXPECT_EQ(0.0, engine.getDisplaySampleRate());
    ASSERT_TRUE(prepare(engine, 2, 48000.0));
    EXPECT_EQ(48000.0, engine.getDisplaySampleRate());
    for (const double rate : {0.0, 50.0, 7999.0, 384001.0, -48000.0, std::nan(""),
                              std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(prepare(engine, 2, rate));
        EXPECT_EQ(48000.0, engine.getInputFormat().sampleRate);
        EXPECT_EQ(2560, engine.getLatencyInfo().latency);
        EXPECT_EQ(48000.0, engine.getDisplaySampleRate());
    }
    EXPECT_FALSE(engine.setFormats(makeFormat(2, 48000.0), makeFormat(1, 48000.0)));
    EXPECT_FALSE(engine.setFormats(makeFormat(2, 48000.0), makeFormat(2, 44100.0)));
    EXPECT_FALSE(engine.setFormats(makeFormat(0, 48000.0), makeFormat(0, 48000.0)));
    EXPECT_EQ(2, engine.getInputFormat().getNumChannels());

    // Still prepared for 48 kHz stereo.
    D reference;
    ASSERT_TRUE(prepare(reference, 2, 48000.0));
    const Signal<> x = testSignal(2, 20000, 15);
    EXPECT_EQ(0.0f, maxDifference(runRaw(engine, x, blocksOf512), runRaw(reference, x, blocksOf512)));

    EXPECT_TRUE(prepare(engine, 1, 8000.0));
    EXPECT_TRUE(prepare(engine, 1, 384000.0));
    EXPECT_EQ(384000.0, engine.getDisplaySampleRate());
}

// A NaN or an infinity counts as 0 on entry: the output, the estimator and the reverb-time
// estimate are those of the same input with zeros in their place.
TEST(Dereverberation, NonFiniteSamplesCountAsZero)
{
    Signal<> clean = reverberantBursts(2, 96000, 48000.0, 1.5, 16);
    Signal<> dirty = clean;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        int channel;
        int sample;
        float value;
    } bad[] = {{0, 1000, nan}, {1, 5000, inf}, {0, 20000, -inf}, {1, 20001, nan}};
    for (const auto& b : bad)
    {
        dirty.getWritePointer(b.channel)[b.sample] = b.value;
        clean.getWritePointer(b.channel)[b.sample] = 0.0f;
    }
    Signal<> outputs[2];
    float reverbTimes[2];
    for (int i = 0; i < 2; ++i)
    {
        D engine;
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        set(engine, D::processingModeIndex, 1.0f);
        set(engine, D::estimateReverbTimeIndex, 1.0f);
        TestHost host(engine);
        outputs[i] = host.run(i == 0 ? dirty : clean, oddBlocks);
        reverbTimes[i] = engine.getParameterValue(D::reverbTimeIndex);
    }
    EXPECT_TRUE(std::isfinite(reverbTimes[0]));
    EXPECT_EQ(reverbTimes[1], reverbTimes[0]);
    EXPECT_EQ(0.0f, maxDifference(outputs[0], outputs[1]));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < outputs[0].getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(outputs[0].getReadPointer(c)[i]));
}

// "Other" mode removes the decaying tails and keeps the bursts.
TEST(Dereverberation, OtherModeShortensReverbTails)
{
    const double rate = 48000.0;
    const double t60 = 1.0;
    const int period = static_cast<int>(0.3 * rate) + static_cast<int>(1.2 * t60 * rate);
    const Signal<> x = reverberantBursts(1, 4 * period, rate, t60, 18);
    D engine;
    ASSERT_TRUE(prepare(engine, 1, rate));
    set(engine, D::processingModeIndex, 1.0f);
    set(engine, D::reverbTimeIndex, static_cast<float>(t60));
    TestHost host(engine);
    const Signal<> y = host.run(x, blocksOf512);
    double burstIn = 0, burstOut = 0, tailIn = 0, tailOut = 0;
    for (int i = period; i + 2560 < 4 * period; ++i) // from the second period on
    {
        const int phase = i % period;
        const double in = x.getReadPointer(0)[i];
        const double out = y.getReadPointer(0)[i + 2560];
        if (phase > 0.05 * rate && phase < 0.25 * rate)
        {
            burstIn += in * in;
            burstOut += out * out;
        }
        else if (phase > 0.45 * rate && phase < 0.9 * rate)
        {
            tailIn += in * in;
            tailOut += out * out;
        }
    }
    EXPECT_GT(10 * std::log10(burstOut / burstIn), -3.0) << "the bursts pass";
    EXPECT_LT(10 * std::log10(tailOut / tailIn), -6.0) << "the tails are shortened";
}

// While "Estimate reverb time" is on the estimate is written into "Reverb time"; switched off, the
// parameter keeps its last value.
TEST(Dereverberation, ReverbTimeFollowsTheEstimate)
{
    D engine;
    ASSERT_TRUE(prepare(engine, 1, 48000.0));
    set(engine, D::processingModeIndex, 1.0f);
    set(engine, D::estimateReverbTimeIndex, 1.0f);
    runRaw(engine, reverberantBursts(1, 48000 * 12, 48000.0, 2.0, 19), blocksOf512);
    const float estimate = engine.getParameterValue(D::reverbTimeIndex);
    EXPECT_NEAR(2.0f, estimate, 0.3f);
    set(engine, D::estimateReverbTimeIndex, 0.0f);
    runRaw(engine, reverberantBursts(1, 48000 * 4, 48000.0, 0.5, 20), blocksOf512);
    EXPECT_EQ(estimate, engine.getParameterValue(D::reverbTimeIndex));
}

TEST(Dereverberation, DisplaySpectraDescribeTheLastFrame)
{
    D engine;
    ASSERT_TRUE(prepare(engine, 2, 48000.0));
    EXPECT_TRUE(engine.getInputSpectrum().isEmpty());
    set(engine, D::processingModeIndex, 1.0f);
    runRaw(engine, reverberantBursts(2, 30000, 48000.0, 1.0, 21), blocksOf512);
    const Signal<> in = engine.getInputSpectrum();
    const Signal<> out = engine.getOutputSpectrum();
    ASSERT_EQ(2, in.getNumChannels());
    ASSERT_EQ(1025, in.getNumSamples());
    ASSERT_EQ(1025, out.getNumSamples());
    EXPECT_EQ(1025, engine.getReverbSpectrum().getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 1025; ++k)
            ASSERT_LE(out.getReadPointer(c)[k], in.getReadPointer(c)[k] * 1.000001f);
    engine.reset();
    EXPECT_TRUE(engine.getOutputSpectrum().isEmpty());
}
} // namespace
