// Scalar helpers: the rounding, power-of-two and phase rules the DSP code sizes itself with.

#include "framework/MathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
using namespace quen::audio;

// Checks rounding, power-of-two sizing, phase wrapping and decibel conversion against fixed
// expectations, plus a sweep for the phase. The tests share no state, and the table and sweep
// checks print the failing input. In the rounding table, 1e12 + 0.5 also shows that results go
// beyond the 32-bit range.
TEST(MathHelpers, RoundToIntRoundsHalfAwayFromZero)
{
    const struct { double x; std::int64_t expected; } cases[] = {
        {2.5, 3}, {-2.5, -3}, {0.0, 0}, {0.49, 0}, {-0.49, 0}, {1e12 + 0.5, 1000000000001}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, roundToInt(c.x)) << c.x;
}

TEST(MathHelpers, PowersOfTwo)
{
    // Row 1764: 1024 is the largest power not above it, 2048 the next, and 2048 is also nearest,
    // 284 away against 740.
    const struct { int x, floorLog, next, nearest; } cases[] = {
        {0, 0, 1, 0},          {1, 0, 1, 1},          {2, 1, 2, 2},         {3, 1, 4, 2}, // a tie
        {1023, 9, 1024, 1024}, {1024, 10, 1024, 1024}, {1025, 10, 2048, 1024},
        {1536, 10, 2048, 1024}, // a tie gives the smaller power
        {1764, 10, 2048, 2048}, // 44.1 kHz / 25
        {1920, 10, 2048, 2048}, // 48 kHz / 25
        {3840, 11, 4096, 4096}, // 96 kHz / 25
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.floorLog, floorLog2(c.x)) << c.x;
        EXPECT_EQ(c.next, nextPowerOfTwo(c.x)) << c.x;
        EXPECT_EQ(c.nearest, nearestPowerOfTwo(c.x)) << c.x;
    }
    // Outside the documented ranges they still return.
    EXPECT_EQ(0, floorLog2(-7));
    EXPECT_EQ(0, nearestPowerOfTwo(-7));
    // 2^31 does not fit in an int, so the result stops at 2^30, which is below the input.
    EXPECT_EQ(1 << 30, nextPowerOfTwo(std::numeric_limits<int>::max()));
}

TEST(MathHelpers, WrapPhaseLandsInMinusPiToPi)
{
    constexpr float pi = std::numbers::pi_v<float>;
    EXPECT_NEAR(-pi / 2, wrapPhase(3 * pi / 2), 1e-6f);
    EXPECT_NEAR(pi / 2, wrapPhase(-3 * pi / 2), 1e-6f);
    // Four whole turns are removed. The tolerance is wider because floats near 25 are about 2e-6
    // apart.
    EXPECT_NEAR(0.25f, wrapPhase(0.25f + 8 * pi), 1e-5f);
    for (float x = -40.0f; x < 40.0f; x += 0.37f)
    {
        const float w = wrapPhase(x);
        EXPECT_LE(std::abs(w), pi + 1e-6f) << x;
        // The range check alone would accept a wrong angle; this one requires x and w to differ by
        // whole turns.
        EXPECT_NEAR(0.0f, std::remainder(x - w, 2 * pi), 1e-4f) << x;
    }
}

TEST(MathHelpers, Decibels)
{
    EXPECT_NEAR(0.501f, decibelsToGain(-6.0f), 1e-3f);
    EXPECT_EQ(1.0f, decibelsToGain(0.0f));
    EXPECT_EQ(0.0f, gainToDecibels(1.0f));
    EXPECT_NEAR(20.0f, gainToDecibels(10.0f), 1e-5f);
    // Zero gain gives negative infinity rather than a finite floor.
    EXPECT_TRUE(std::isinf(gainToDecibels(0.0f)) && gainToDecibels(0.0f) < 0);
}
} // namespace
