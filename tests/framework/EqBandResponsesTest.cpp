// EQ band responses: the example values of every band type, the symmetries the editor relies on,
// and shelves with corner offsets beyond what a resonance can give.

#include "framework/EqBandResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace quen::audio;

// Reads channel 0 only, where the sample index is the position of the frequency in the list that
// was passed in. The index isn't checked here, so the tests assert the sample count or loop up to
// it first.
float at(const Signal<>& response, int index)
{
    return response.getReadPointer(0)[index];
}

// Each case evaluates one band at a single frequency, so a failure names the band and the place on
// its curve through the case's text.
TEST(EqBandResponses, ExampleValuesOfEveryBandType)
{
    // One octave either side of the 1000 Hz cutoff. At order 2 both passes give 1 / sqrt(1 + 2^4)
    // = 1 / sqrt(17) = 0.242536 there.
    const float octaveAbove = 2000.0f, octaveBelow = 500.0f;
    struct Case
    {
        const char* what;
        // Fixes every band parameter and leaves only the frequencies open, so that functions with
        // different signatures fit one table.
        std::function<Signal<>(const std::vector<float>&)> band;
        float frequency;
        // Linear gain, not decibels: +6 dB is 10^(6/20) = 1.995262, and -6 dB is its reciprocal,
        // 0.501187.
        float expected;
    };
    // A resonance of 3.0103 dB is a factor of sqrt(2), which lifts the 0.707107 at the cutoff to
    // 1. A shelf adds its excess gain through a pass response: +12 dB is 3.981072, so the corner
    // has 1 + 2.981072 / sqrt(2), about 3.108. The far cases lie three decades from 1000 Hz, where
    // the curve has reached its limit within the tolerance.
    const Case cases[] = {
        {"high pass at the cutoff", [](auto& f) { return highPassResponse(f, 1000, 2, 0); }, 1000, 0.707107f},
        {"low pass at the cutoff", [](auto& f) { return lowPassResponse(f, 1000, 2, 0); }, 1000, 0.707107f},
        {"high pass, resonance 3.0103 dB", [](auto& f) { return highPassResponse(f, 1000, 4, 3.0103f); }, 1000, 1.0f},
        {"low pass, resonance 3.0103 dB", [](auto& f) { return lowPassResponse(f, 1000, 1, 3.0103f); }, 1000, 1.0f},
        {"low pass at 0 Hz", [](auto& f) { return lowPassResponse(f, 1000, 2, 6); }, 0, 1.0f},
        {"high pass at 0 Hz", [](auto& f) { return highPassResponse(f, 1000, 2, 6); }, 0, 0.0f},
        {"low pass order 2, an octave above", [](auto& f) { return lowPassResponse(f, 1000, 2, 0); }, octaveAbove, 0.242536f},
        {"high pass order 2, an octave below", [](auto& f) { return highPassResponse(f, 1000, 2, 0); }, octaveBelow, 0.242536f},
        {"bell +6 dB at the centre", [](auto& f) { return peakResponse(f, 6, 1000, 1, 2); }, 1000, 1.995262f},
        {"bell -6 dB at the centre", [](auto& f) { return peakResponse(f, -6, 1000, 1, 2); }, 1000, 0.501187f},
        {"bell +6 dB far above", [](auto& f) { return peakResponse(f, 6, 1000, 1, 2); }, 1e6f, 1.0f},
        {"bell -6 dB far below", [](auto& f) { return peakResponse(f, -6, 1000, 1, 2); }, 1.0f, 1.0f},
        {"bell at 0 Hz", [](auto& f) { return peakResponse(f, 12, 1000, 1, 2); }, 0, 1.0f},
        {"bell gain 0", [](auto& f) { return peakResponse(f, 0, 1000, 1, 2); }, 1000, 1.0f},
        {"band pass at the centre", [](auto& f) { return bandPassResponse(f, 1000, 2, 3); }, 1000, 1.0f},
        {"band pass at a band edge", [](auto& f) { return bandPassResponse(f, 1000, 1, 2); }, 1000 * std::sqrt(2.0f), 0.707107f},
        {"band pass at 0 Hz", [](auto& f) { return bandPassResponse(f, 1000, 1, 2); }, 0, 0.0f},
        {"band stop at the centre", [](auto& f) { return bandStopResponse(f, 1000, 2, 3); }, 1000, 0.0f},
        {"band stop at 0 Hz", [](auto& f) { return bandStopResponse(f, 1000, 1, 2); }, 0, 1.0f},
        {"high shelf gain 0", [](auto& f) { return highShelfResponse(f, 0, 1000, 2, 5); }, 3000, 1.0f},
        {"high shelf +12 dB far above", [](auto& f) { return highShelfResponse(f, 12, 1000, 2, 0); }, 1e6f, 3.981072f},
        {"high shelf +12 dB far below", [](auto& f) { return highShelfResponse(f, 12, 1000, 2, 0); }, 1.0f, 1.0f},
        {"high shelf +12 dB at the corner", [](auto& f) { return highShelfResponse(f, 12, 1000, 2, 0); }, 1000, 1.0f + 2.981072f / std::sqrt(2.0f)},
        {"high shelf -12 dB far above", [](auto& f) { return highShelfResponse(f, -12, 1000, 2, 0); }, 1e6f, 0.251189f},
        {"low shelf +12 dB far below", [](auto& f) { return lowShelfResponse(f, 12, 1000, 2, 0); }, 1.0f, 3.981072f},
        {"low shelf +12 dB far above", [](auto& f) { return lowShelfResponse(f, 12, 1000, 2, 0); }, 1e6f, 1.0f},
        {"low shelf gain 0", [](auto& f) { return lowShelfResponse(f, 0, 1000, 2, -20); }, 100, 1.0f},
        {"tilt gain 0", [](auto& f) { return tiltResponse(f, 0, 1000, 1); }, 50, 1.0f},
        {"tilt +6 dB at the pivot", [](auto& f) { return tiltResponse(f, 6, 1000, 1); }, 1000, 1.0f},
        {"tilt +6 dB far below", [](auto& f) { return tiltResponse(f, 6, 1000, 2); }, 1.0f, 1.995262f},
        {"tilt +6 dB far above", [](auto& f) { return tiltResponse(f, 6, 1000, 2); }, 1e6f, 0.501187f},
    };
    for (const Case& c : cases)
    {
        const Signal<> response = c.band({c.frequency});
        // The shape is asserted before sample 0 is read; a mismatch ends the whole test, not just
        // this case.
        ASSERT_EQ(1, response.getNumChannels()) << c.what;
        ASSERT_EQ(1, response.getNumSamples()) << c.what;
        // The relative part scales with the expected gain, and the absolute 1e-5 keeps a usable
        // tolerance where the expected value is 0.
        EXPECT_NEAR(c.expected, at(response, 0), 1e-3f * c.expected + 1e-5f) << c.what;
    }
}

TEST(EqBandResponses, KeepsTheOrderAndCountOfTheFrequencies)
{
    // Unsorted, so a result returned in ascending order would fail the comparison with the
    // single-frequency calls below.
    const std::vector<float> frequencies = {4000, 20, 1000, 250};
    const Signal<> response = lowPassResponse(frequencies, 1000, 2, 0);
    ASSERT_EQ(4, response.getNumSamples());
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(at(lowPassResponse({frequencies[static_cast<std::size_t>(i)]}, 1000, 2, 0), 0), at(response, i));
    // An empty list is valid input and gives a response without samples.
    EXPECT_EQ(0, peakResponse({}, 6, 1000, 1, 2).getNumSamples());
}

TEST(EqBandResponses, CutsInvertBoostsAndTheTiltIsAntisymmetric)
{
    std::vector<float> frequencies;
    // A geometric grid, evenly spaced in octaves: 36 points from 10 Hz to about 24.7 kHz.
    for (float f = 10.0f; f < 30000.0f; f *= 1.25f)
        frequencies.push_back(f);
    const Signal<> boost = peakResponse(frequencies, 9, 700, 0.7f, 2.5f);
    const Signal<> cut = peakResponse(frequencies, -9, 700, 0.7f, 2.5f);
    // Boost and cut take the same corner offset, 2. Their product can only be 1 if the offset
    // deepens the cut as much as it lifts the boost.
    const Signal<> shelfBoost = lowShelfResponse(frequencies, 9, 700, 1.5f, 2);
    const Signal<> shelfCut = lowShelfResponse(frequencies, -9, 700, 1.5f, 2);
    for (int i = 0; i < boost.getNumSamples(); ++i)
    {
        // Gains that are opposite in decibels multiply to 1 in linear terms.
        EXPECT_NEAR(1.0f, at(boost, i) * at(cut, i), 1e-5f) << frequencies[static_cast<std::size_t>(i)];
        EXPECT_NEAR(1.0f, at(shelfBoost, i) * at(shelfCut, i), 1e-5f) << frequencies[static_cast<std::size_t>(i)];
    }

    // log T(pivot x a) = -log T(pivot / a); above 1 below the pivot, below 1 above it.
    for (float a : {1.1f, 2.0f, 7.0f, 100.0f})
    {
        // Sample 0 lies above the pivot and sample 1 equally far below it in octaves: a = 2 gives
        // 2000 and 500 Hz. Each a must exceed 1, since the gain at the pivot is exactly 1 and the
        // strict comparisons would fail.
        const Signal<> tilt = tiltResponse({1000 * a, 1000 / a}, 6, 1000, 1.5f);
        EXPECT_LT(at(tilt, 0), 1.0f) << a;
        EXPECT_GT(at(tilt, 1), 1.0f) << a;
        EXPECT_NEAR(0.0f, std::log(at(tilt, 0)) + std::log(at(tilt, 1)), 1e-5f) << a;
    }
}

// The corner offset sets the gain at the corner through a resonance limited to 48 dB; offsets at
// or below -|gain| would need a corner below unity gain and are held at the deepest corner instead
// of turning the curve into NaN.
TEST(EqBandResponses, ShelfCornerOffsetsAreHeldWithinTheResonanceLimits)
{
    // Index 4 must stay the 1000 Hz corner, because the last check reads it by position. The outer
    // values test 0 Hz and extreme ratios to the corner.
    std::vector<float> frequencies = {0.0f, 1e-3f, 20.0f, 999.0f, 1000.0f, 1001.0f, 20000.0f, 1e9f};
    const float gain = 6.0f, excess = std::pow(10.0f, 6.0f / 20.0f) - 1.0f;
    // The reference curve, built from the pass responses: unity plus the shelf's excess gain,
    // 0.995262 for 6 dB, times a pass response with the given resonance. A high shelf uses the
    // high pass, a low shelf the low pass.
    const auto shelfWithResonance = [&](float resonance, int i, bool high) {
        const std::vector<float> f = {frequencies[static_cast<std::size_t>(i)]};
        const float pass = at(high ? highPassResponse(f, 1000, 2, resonance) : lowPassResponse(f, 1000, 2, resonance), 0);
        return 1.0f + excess * pass;
    };
    for (const bool high : {true, false})
    {
        const auto shelf = [&](float offset) {
            return high ? highShelfResponse(frequencies, gain, 1000, 2, offset) : lowShelfResponse(frequencies, gain, 1000, 2, offset);
        };
        // With a gain of 6 dB, an offset of -6 leaves no excess at the corner and -10 would make
        // it negative, so neither has a finite logarithm to turn into a resonance. 200 and 1000
        // ask for far more than 48 dB.
        for (float offset : {-6.0f, -10.0f, -1000.0f, 200.0f, 1000.0f})
        {
            const Signal<> response = shelf(offset);
            const float limit = offset > 0.0f ? 48.0f : -48.0f;
            for (int i = 0; i < response.getNumSamples(); ++i)
            {
                ASSERT_FALSE(std::isnan(at(response, i))) << offset << " at " << frequencies[static_cast<std::size_t>(i)];
                EXPECT_FLOAT_EQ(shelfWithResonance(limit, i, high), at(response, i)) << offset;
            }
        }
        // Inside the limits the offset is the corner's: at the corner the excess gain is offset
        // higher, less the pass response's own 3.01 dB.
        const Signal<> lifted = shelf(3.0f);
        // For 6 + 3 = 9 dB this is 1 + 1.818383 / sqrt(2), about 2.2858.
        const float expected = 1.0f + (std::pow(10.0f, (gain + 3.0f) / 20.0f) - 1.0f) / std::sqrt(2.0f);
        EXPECT_NEAR(expected, at(lifted, 4), 1e-5f);
    }
}
} // namespace
