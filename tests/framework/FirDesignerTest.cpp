// FIR design from magnitudes: the windows' example values, a flat response, reproduction of a
// known minimum-phase filter, a smooth target matched in decibels, and damaged or refused input.

#include "framework/FirDesigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace
{
using namespace quen::audio;
using Complex = std::complex<double>;

// The response of taps at the bins of an n-point grid, by direct DFT in double precision.
std::vector<Complex> responseAtBins(const float* taps, int numTaps, int n)
{
    std::vector<Complex> response(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        for (int t = 0; t < numTaps; ++t)
            response[static_cast<std::size_t>(k)] += static_cast<double>(taps[t]) * std::polar(1.0, -2.0 * std::numbers::pi * k * t / n);
    return response;
}

// magnitudes (channels x n/2+1) of the given filters, one per channel.
Signal<> magnitudesOf(const std::vector<std::vector<float>>& filters, int n)
{
    Signal<> magnitudes(static_cast<int>(filters.size()), n / 2 + 1);
    for (std::size_t c = 0; c < filters.size(); ++c)
    {
        const auto response = responseAtBins(filters[c].data(), static_cast<int>(filters[c].size()), n);
        for (int k = 0; k <= n / 2; ++k)
            magnitudes.getWritePointer(static_cast<int>(c))[k] = static_cast<float>(std::abs(response[static_cast<std::size_t>(k)]));
    }
    return magnitudes;
}

std::vector<float> row(const Signal<>& s, int channel)
{
    return std::vector<float>(s.getReadPointer(channel), s.getReadPointer(channel) + s.getNumSamples());
}

TEST(FirDesigner, RampAndFadeOutExampleValues)
{
    struct Case
    {
        Signal<> block;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {makeCosineRamp(4, 1, 0), {1, 0.853553f, 0.5f, 0.146447f}},
        {makeCosineRamp(4, 0, 1), {0, 0.146447f, 0.5f, 0.853553f}},
        {makeCosineRamp(4, -1, 3), {-1, -0.414214f, 1, 2.414214f}},
        {makeCosineRamp(1, 1, 0), {1}},
        {makeCosineRamp(3, 2, 2), {2, 2, 2}},
        {makeCosineRamp(0, 1, 0), {}},
        {makeFadeOutWindow(2, 8), {0.125f, 0.0625f, 0, 0, 0, 0, 0, 0}},
        {makeFadeOutWindow(0, 2), {0, 0}},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(1, c.block.getNumChannels());
        const std::vector<float> actual = row(c.block, 0);
        ASSERT_EQ(c.expected.size(), actual.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(c.expected[i], actual[i], 1e-6f) << i;
    }
    EXPECT_THROW(makeFadeOutWindow(9, 8), std::invalid_argument);
}

TEST(FirDesigner, AFlatResponseGivesASingleTap)
{
    FirDesigner designer;
    const Signal<> flat(2, 513, 1.0f);
    Signal<> phases;
    designer.computeMinimumPhase(flat, phases);
    ASSERT_EQ(2, phases.getNumChannels());
    ASSERT_EQ(513, phases.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 513; ++k)
            ASSERT_NEAR(0.0f, phases.getReadPointer(c)[k], 1e-5f) << k;

    for (int numTaps : {1, 64, 1024})
    {
        const Signal<> h = designer.designMinimumPhase(numTaps, flat);
        ASSERT_EQ(numTaps, h.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < numTaps; ++t)
                ASSERT_NEAR(t == 0 ? 1.0f : 0.0f, h.getReadPointer(c)[t], 1e-5f) << numTaps << " tap " << t;
    }
}

// The magnitude of a short minimum-phase filter (all zeros inside the unit circle) designs that
// filter back, not one of the other filters of the same magnitude; only the fade-out shapes it.
TEST(FirDesigner, ReproducesAKnownMinimumPhaseFilter)
{
    // Channel 0: zeros at 0.5 and -0.3; channel 1: a zero pair at radius 0.8, angle 1 rad, and 0.6.
    const float r = 0.8f, a = 1.0f;
    const std::vector<float> first = {1.0f, -0.2f, -0.15f};
    const std::vector<float> pair = {1.0f, -2.0f * r * std::cos(a), r * r};
    const std::vector<float> second = {pair[0], pair[1] - 0.6f * pair[0], pair[2] - 0.6f * pair[1], -0.6f * pair[2]};
    const int n = 1024, numTaps = 256;

    FirDesigner designer;
    const Signal<> h = designer.designMinimumPhase(numTaps, magnitudesOf({first, second}, n));
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& expected = c == 0 ? first : second;
        for (int t = 0; t < numTaps; ++t)
        {
            const double fade = 0.5 + 0.5 * std::cos(std::numbers::pi * t / numTaps);
            const double want = t < static_cast<int>(expected.size()) ? expected[static_cast<std::size_t>(t)] * fade : 0.0;
            ASSERT_NEAR(want, h.getReadPointer(c)[t], 1e-4) << "channel " << c << " tap " << t;
        }
    }
}

// A smooth equaliser-like target (a 6 dB bell and a 4 dB low shelf) at 48 kHz: the design matches
// it within 0.05 dB at every bin, and its complex cepstrum is causal, which is what minimum phase
// means.
TEST(FirDesigner, MatchesASmoothTargetWithAMinimumPhaseFilter)
{
    const int n = 4096, bins = n / 2 + 1, numTaps = 2048;
    const double sampleRate = 48000.0;
    Signal<> target(1, bins);
    for (int k = 0; k < bins; ++k)
    {
        const double f = std::max(k, 1) * sampleRate / n;
        const double octavesFromBell = std::log2(f / 2000.0);
        const double dB = 6.0 * std::exp(-octavesFromBell * octavesFromBell / 0.5) + 2.0 - 2.0 * std::tanh(std::log2(f / 300.0));
        target.getWritePointer(0)[k] = static_cast<float>(std::pow(10.0, dB / 20.0));
    }

    FirDesigner designer;
    const Signal<> h = designer.designMinimumPhase(numTaps, target);
    const auto response = responseAtBins(h.getReadPointer(0), numTaps, n);
    double worst = 0.0;
    for (int k = 0; k < bins; ++k)
        worst = std::max(worst, std::abs(20.0 * std::log10(std::abs(response[static_cast<std::size_t>(k)]) / target.getReadPointer(0)[k])));
    EXPECT_LT(worst, 0.05);

    // Complex cepstrum on the full n-point circle: log H, transformed back; the samples of negative
    // time (the second half) must vanish beside those of positive time.
    std::vector<Complex> logResponse(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        const Complex value = k <= n / 2 ? response[static_cast<std::size_t>(k)] : std::conj(response[static_cast<std::size_t>(n - k)]);
        logResponse[static_cast<std::size_t>(k)] = std::log(value);
    }
    std::vector<Complex> twiddles(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        twiddles[static_cast<std::size_t>(i)] = std::polar(1.0, 2.0 * std::numbers::pi * i / n);
    double causal = 0.0, anticausal = 0.0;
    for (int t = 1; t < n; ++t)
    {
        Complex sum = 0.0;
        for (int k = 0; k < n; ++k)
            sum += logResponse[static_cast<std::size_t>(k)] * twiddles[static_cast<std::size_t>(k * t % n)];
        const double value = std::abs(sum) / n;
        (t < n / 2 ? causal : anticausal) = std::max(t < n / 2 ? causal : anticausal, value);
    }
    EXPECT_GT(causal, 0.05);
    EXPECT_LT(anticausal, 1e-3 * causal);
}

TEST(FirDesigner, DamagedMagnitudesCountAsZeroGain)
{
    const int n = 256, bins = n / 2 + 1;
    Signal<> clean(1, bins);
    for (int k = 0; k < bins; ++k)
        clean.getWritePointer(0)[k] = 1.0f + 0.5f * std::cos(static_cast<float>(k) * 0.05f);
    Signal<> damaged = clean;
    const int badBins[] = {0, 10, 11, 128};
    damaged.getWritePointer(0)[0] = std::numeric_limits<float>::quiet_NaN();
    damaged.getWritePointer(0)[10] = std::numeric_limits<float>::infinity();
    damaged.getWritePointer(0)[11] = -std::numeric_limits<float>::infinity();
    damaged.getWritePointer(0)[128] = std::numeric_limits<float>::quiet_NaN();
    for (const int k : badBins)
        clean.getWritePointer(0)[k] = 0.0f;

    FirDesigner designer;
    const Signal<> h = designer.designMinimumPhase(128, damaged);
    const Signal<> expected = designer.designMinimumPhase(128, clean);
    for (int t = 0; t < 128; ++t)
    {
        ASSERT_TRUE(std::isfinite(h.getReadPointer(0)[t])) << t;
        EXPECT_EQ(expected.getReadPointer(0)[t], h.getReadPointer(0)[t]) << t;
    }

    // All zeros: no infinities either, and (nearly) silence.
    const Signal<> silent = designer.designMinimumPhase(64, Signal<>(1, bins, 0.0f));
    for (int t = 0; t < 64; ++t)
        ASSERT_NEAR(0.0f, silent.getReadPointer(0)[t], 1e-6f) << t;
}

TEST(FirDesigner, RefusesImpossibleDesigns)
{
    FirDesigner designer;
    const Signal<> magnitudes(1, 129, 1.0f); // N = 256
    EXPECT_THROW(designer.designMinimumPhase(257, magnitudes), std::invalid_argument);
    EXPECT_THROW(designer.designMinimumPhase(0, magnitudes), std::invalid_argument);
    EXPECT_EQ(256, designer.designMinimumPhase(256, magnitudes).getNumSamples());
    Signal<> phases;
    EXPECT_THROW(designer.computeMinimumPhase(Signal<>(1, 1, 1.0f), phases), std::invalid_argument);
    EXPECT_THROW(designer.designMinimumPhase(4, Signal<>(1, 100, 1.0f)), std::invalid_argument); // N = 198
    EXPECT_EQ(2, designer.designMinimumPhase(2, Signal<>(1, 2, 1.0f)).getNumSamples());           // N = 2
}
} // namespace
