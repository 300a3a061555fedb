/*
 * Small numeric conversions for audio code, each computed from its argument alone;
 * nearestPowerOfTwo builds on nextPowerOfTwo, and decibels are computed in double before
 * narrowing.
 */
#include "framework/MathHelpers.h"

#include <cmath>
#include <numbers>

namespace quen::audio
{
std::int64_t roundToInt(double x)
{
    return static_cast<std::int64_t>(x > 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}

int floorLog2(int x)
{
    // The number of halvings before x reaches 0, minus one; floorLog2(0) is 0 like floorLog2(1).
    int halvings = 0;
    for (int v = x; v > 0; v >>= 1)
        ++halvings;
    return halvings > 0 ? halvings - 1 : 0;
}

int nextPowerOfTwo(int x)
{
    // The highest power of two an int holds; one more doubling would overflow, so the loop stops
    // here.
    constexpr int largest = 1 << 30;
    int p = 1;
    while (p < x && p < largest)
        p <<= 1;
    return p;
}

int nearestPowerOfTwo(int x)
{
    if (x <= 0)
        return 0;
    const int p = nextPowerOfTwo(x);
    const int h = p / 2;
    // The strict comparison gives ties to the lower power: for 3, p = 4 and h = 2 are both 1 away,
    // so 2 is returned.
    return std::abs(p - x) < std::abs(h - x) ? p : h;
}

float wrapPhase(float x)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const double n = std::nearbyint(static_cast<double>(x) / twoPi); // ties to even
    return x - static_cast<float>(n * twoPi);
}

float decibelsToGain(float dB)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(dB / 20.0f)));
}

float gainToDecibels(float gain)
{
    return static_cast<float>(20.0 * std::log10(static_cast<double>(gain)));
}
} // namespace quen::audio
