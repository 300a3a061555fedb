// Window functions: values, symmetry and the overlap sums that exact reconstruction needs.

#include "framework/Windows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace quen::audio;

TEST(Windows, ValuesWithTheHalfSampleOffset)
{
    const Signal<> hann = makeHannWindow(2, 4);
    const Signal<> root = makeSqrtHannWindow(4);
    // These are sin²(π(i + 0.5) / 4): i = 0 gives sin²(π/8) = 0.146447 and i = 1 gives sin²(3π/8)
    // = 0.853553. Without the half-sample offset the first value would be 0.
    const float expected[4] = {0.146447f, 0.853553f, 0.853553f, 0.146447f};
    ASSERT_EQ(2, hann.getNumChannels());
    ASSERT_EQ(1, root.getNumChannels());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i], hann.getReadPointer(0)[i], 1e-6f) << i;
        EXPECT_NEAR(expected[i], hann.getReadPointer(1)[i], 1e-6f) << i;
        EXPECT_NEAR(std::sqrt(expected[i]), root.getReadPointer(0)[i], 1e-6f) << i;
    }
}

TEST(Windows, OverlapsAtHalfTheLengthAddUpToOne)
{
    // Length 2 is the smallest case: half is 1 and both Hann values are 0.5.
    for (int length : {2, 64, 1024, 2048})
    {
        const Signal<> hann = makeHannWindow(1, length);
        const Signal<> root = makeSqrtHannWindow(length);
        const int half = length / 2;
        for (int i = 0; i < half; ++i)
        {
            ASSERT_NEAR(1.0f, hann.getReadPointer(0)[i] + hann.getReadPointer(0)[i + half], 1e-6f) << length;
            const float a = root.getReadPointer(0)[i], b = root.getReadPointer(0)[i + half];
            // The root window is squared because it suits processing that applies it twice, before
            // and after the transform.
            ASSERT_NEAR(1.0f, a * a + b * b, 1e-6f) << length;
            // Compared without a tolerance, so mirrored samples must be equal to the last bit.
            ASSERT_EQ(hann.getReadPointer(0)[i], hann.getReadPointer(0)[length - 1 - i]) << length; // symmetric
        }
    }
}
} // namespace
