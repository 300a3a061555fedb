/*
 * Computes equaliser magnitude curves from closed formulas, one frequency at a time. Two shapes
 * carry the bands: passResponse gives the high and low pass, from which the shelves and then the
 * tilt are built, and bandShape gives the bell, band pass and band stop. The pointer forms do the
 * work for passes, bells and shelves, and their vector forms allocate a block and call them.
 * Boosts are computed first and cuts are taken as their reciprocals.
 */
#include "framework/EqBandResponses.h"

#include <algorithm>
#include <cmath>

namespace quen::audio
{
namespace
{
// In decibels. At +48 the factor k is about -1.99997, just above the -2 at which the root in
// passResponse would reach zero at the cutoff.
constexpr float maxCornerResonance = 48.0f;

// One gain per frequency.
template <typename Gain>
Signal<> evaluate(const std::vector<float>& frequencies, Gain gain)
{
    Signal<> result(1, static_cast<int>(frequencies.size()));
    // An empty list leaves the pointer null, and the loop then never uses it.
    float* out = result.getNumSamples() > 0 ? result.getWritePointer(0) : nullptr;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        out[i] = gain(frequencies[i]);
    return result;
}

// k of the pass response for the corner resonance r: 2 / 10^(2r / 20) - 2.
double resonanceFactor(float cornerResonance)
{
    // At the cutoff x is 1, so the response is 1 / sqrt(2 + k) = 10^(r / 20) / sqrt(2), which is r
    // - 3.01 dB. r = 0 gives k = 0, the plain Butterworth curve; r = 6.02 gives k = -1.5 and a
    // gain of 1.414.
    return 2.0 / std::pow(10.0, 2.0 * cornerResonance / 20.0) - 2.0;
}

// x^e in double; by repeated squaring for whole exponents up to 64 (the usual orders), which
// is several times faster than pow and agrees with it to double rounding.
double power(double x, double e)
{
    if (e >= 0.0 && e <= 64.0 && e == std::floor(e))
    {
        double result = 1.0, factor = x;
        // For e = 5 (binary 101) the result takes x, skips x^2 and takes x^4, giving x^5.
        for (auto n = static_cast<unsigned>(e); n != 0; n >>= 1, factor *= factor)
            if ((n & 1) != 0)
                result *= factor;
        return result;
    }
    return std::pow(x, e);
}

// 1 / sqrt(1 + k x^(n/2) + x^n), x^n taken as the square of x^(n/2).
float passResponse(float x, float order, double k)
{
    // The callers pass the squared frequency ratio as x. A low pass of order 2 at twice its cutoff
    // has x = 4 and halfPower = 4, so with k = 0 the gain is 1 / sqrt(17) = 0.243, about -12.3 dB.
    const double halfPower = power(static_cast<double>(x), static_cast<double>(order) / 2.0);
    return static_cast<float>(1.0 / std::sqrt(1.0 + k * halfPower + halfPower * halfPower));
}

// The bell's and band shapes' v(f) = sqrt(1 + (Q |f0^2 - f^2| / (f f0))^e); infinite at f = 0.
float bandShape(float f, float centre, float bandwidth, float exponent)
{
    const float width = std::exp2(bandwidth);
    // This Q puts the band edges where distance is 1, whatever the exponent. One octave gives
    // width 2 and q 1.414; at f = 1.414 x centre the quotient is 0.707, so v is sqrt(2). The
    // bandwidth must not be 0, which would make the divisor 0.
    const float q = std::sqrt(width) / (width - 1.0f);
    const float distance = q * std::abs(centre * centre - f * f) / (f * centre);
    return std::sqrt(1.0f + std::pow(distance, exponent));
}

void shelfResponse(const float* frequencies, int count, float gain, float frequency, float order, float cornerOffset,
                   bool high, float* out)
{
    const float depth = std::abs(gain);
    const float excess = std::pow(10.0f, depth / 20.0f) - 1.0f;
    float resonance = 0.0f;
    // A gain of 0 dB has no excess to divide by; the shelf then comes out as 1 everywhere.
    if (excess > 0.0f)
    {
        // An offset at or below -|gain| asks for a corner below unity gain, which no resonance
        // gives (the logarithm's argument is not positive): the deepest corner stands in for it.
        const float cornerExcess = std::pow(10.0f, (depth + cornerOffset) / 20.0f) - 1.0f;
        // The ratio is the wanted corner excess over the full one, so an offset of 0 gives 0 dB
        // resonance. For 20 dB with an offset of -14 it is 0.995 / 9 = 0.111, or -19.1 dB.
        resonance = cornerExcess > 0.0f ? 20.0f * std::log10(cornerExcess / excess) : -maxCornerResonance;
        resonance = std::clamp(resonance, -maxCornerResonance, maxCornerResonance);
    }
    // The pass curve is written into out, which the loop below then rescales in place.
    if (high)
        highPassResponse(frequencies, count, frequency, order, resonance, out);
    else
        lowPassResponse(frequencies, count, frequency, order, resonance, out);
    for (int i = 0; i < count; ++i)
    {
        const float shelf = out[i] * excess + 1.0f;
        // For -6.02 dB the far side has shelf = 2 and becomes 0.5. A positive cornerOffset
        // therefore deepens a cut at the corner.
        out[i] = gain > 0.0f ? shelf : 1.0f / shelf;
    }
}

// A response of the pointer form as a one-channel block.
template <typename Into>
Signal<> asBlock(const std::vector<float>& frequencies, Into into)
{
    Signal<> result(1, static_cast<int>(frequencies.size()));
    if (!frequencies.empty())
        into(frequencies.data(), static_cast<int>(frequencies.size()), result.getWritePointer(0));
    return result;
}
} // namespace

void highPassResponse(const float* frequencies, int count, float cutoff, float order, float cornerResonance, float* out)
{
    const double k = resonanceFactor(cornerResonance);
    for (int i = 0; i < count; ++i)
    {
        const float f = frequencies[i];
        // Keeps cutoff / f from dividing by zero; a high pass has no gain at 0 Hz.
        if (f <= 0.0f)
        {
            out[i] = 0.0f;
            continue;
        }
        const float ratio = cutoff / f;
        out[i] = passResponse(ratio * ratio, order, k);
    }
}

void lowPassResponse(const float* frequencies, int count, float cutoff, float order, float cornerResonance, float* out)
{
    const double k = resonanceFactor(cornerResonance);
    for (int i = 0; i < count; ++i)
    {
        // The inverse of the high pass ratio, which mirrors the curve about the cutoff; frequency
        // 0 needs no special case here.
        const float ratio = frequencies[i] / cutoff;
        out[i] = passResponse(ratio * ratio, order, k);
    }
}

Signal<> highPassResponse(const std::vector<float>& frequencies, float cutoff, float order, float cornerResonance)
{
    Signal<> result(1, static_cast<int>(frequencies.size()));
    if (!frequencies.empty())
        highPassResponse(frequencies.data(), static_cast<int>(frequencies.size()), cutoff, order, cornerResonance,
                         result.getWritePointer(0));
    return result;
}

Signal<> lowPassResponse(const std::vector<float>& frequencies, float cutoff, float order, float cornerResonance)
{
    Signal<> result(1, static_cast<int>(frequencies.size()));
    if (!frequencies.empty())
        lowPassResponse(frequencies.data(), static_cast<int>(frequencies.size()), cutoff, order, cornerResonance,
                        result.getWritePointer(0));
    return result;
}

void peakResponse(const float* frequencies, int count, float gain, float centre, float bandwidth, float exponent,
                  float* out)
{
    const float excess = std::pow(10.0f, std::abs(gain) / 20.0f) - 1.0f;
    for (int i = 0; i < count; ++i)
    {
        // At the centre bandShape is 1 and the full gain remains. At a band edge a 6.02 dB boost
        // is 1 + 1 / 1.414 = 1.707, about 4.6 dB.
        const float boost = 1.0f + excess / bandShape(frequencies[i], centre, bandwidth, exponent);
        out[i] = gain > 0.0f ? boost : 1.0f / boost;
    }
}

void highShelfResponse(const float* frequencies, int count, float gain, float frequency, float order,
                       float cornerOffset, float* out)
{
    shelfResponse(frequencies, count, gain, frequency, order, cornerOffset, true, out);
}

void lowShelfResponse(const float* frequencies, int count, float gain, float frequency, float order,
                      float cornerOffset, float* out)
{
    shelfResponse(frequencies, count, gain, frequency, order, cornerOffset, false, out);
}

Signal<> peakResponse(const std::vector<float>& frequencies, float gain, float centre, float bandwidth, float exponent)
{
    return asBlock(frequencies, [&](const float* f, int count, float* out) {
        peakResponse(f, count, gain, centre, bandwidth, exponent, out);
    });
}

Signal<> highShelfResponse(const std::vector<float>& frequencies, float gain, float frequency, float order,
                           float cornerOffset)
{
    return asBlock(frequencies, [&](const float* f, int count, float* out) {
        highShelfResponse(f, count, gain, frequency, order, cornerOffset, out);
    });
}

Signal<> lowShelfResponse(const std::vector<float>& frequencies, float gain, float frequency, float order,
                          float cornerOffset)
{
    return asBlock(frequencies, [&](const float* f, int count, float* out) {
        lowShelfResponse(f, count, gain, frequency, order, cornerOffset, out);
    });
}

Signal<> tiltResponse(const std::vector<float>& frequencies, float gain, float frequency, float order)
{
    // With equal and opposite gains the shelves are reciprocals at the corner frequency, so their
    // product there is 1.
    return highShelfResponse(frequencies, -gain, frequency, order, 0.0f)
         * lowShelfResponse(frequencies, gain, frequency, order, 0.0f);
}

Signal<> bandPassResponse(const std::vector<float>& frequencies, float centre, float bandwidth, float exponent)
{
    return evaluate(frequencies, [=](float f) { return 1.0f / bandShape(f, centre, bandwidth, exponent); });
}

Signal<> bandStopResponse(const std::vector<float>& frequencies, float centre, float bandwidth, float exponent)
{
    // At the band edges this is 1 - 0.707 = 0.293, about -10.7 dB, so the stop band is not 3 dB
    // down where the pass band is.
    return evaluate(frequencies, [=](float f) { return 1.0f - 1.0f / bandShape(f, centre, bandwidth, exponent); });
}
} // namespace quen::audio
