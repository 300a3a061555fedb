#include "framework/EqBandResponses.h"

#include <algorithm>
#include <cmath>

namespace quen::audio
{
namespace
{
constexpr float maxCornerResonance = 48.0f;

// One gain per frequency.
template <typename Gain>
void evaluateInto(std::span<const float> frequencies, float* out, Gain gain)
{
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        out[i] = gain(frequencies[i]);
}

// A response written by into(frequencies, out), as a new one-channel block.
template <typename Into>
Signal<> asBlock(const std::vector<float>& frequencies, Into into)
{
    Signal<> result(1, static_cast<int>(frequencies.size()));
    if (result.getNumSamples() > 0)
        into(result.getWritePointer(0));
    return result;
}

// 1 / sqrt(1 + k x^(n/2) + x^n), with k from the corner resonance r: 2 / 10^(2r / 20) - 2.
float passResponse(float x, float order, float cornerResonance)
{
    const double k = 2.0 / std::pow(10.0, 2.0 * cornerResonance / 20.0) - 2.0;
    const double halfPower = std::pow(static_cast<double>(x), static_cast<double>(order) / 2.0);
    const double power = std::pow(static_cast<double>(x), static_cast<double>(order));
    return static_cast<float>(1.0 / std::sqrt(1.0 + k * halfPower + power));
}

// The bell's and band shapes' v(f) = sqrt(1 + (Q |f0^2 - f^2| / (f f0))^e); infinite at f = 0.
float bandShape(float f, float centre, float bandwidth, float exponent)
{
    const float width = std::exp2(bandwidth);
    const float q = std::sqrt(width) / (width - 1.0f);
    const float distance = q * std::abs(centre * centre - f * f) / (f * centre);
    return std::sqrt(1.0f + std::pow(distance, exponent));
}

void shelfResponseInto(std::span<const float> frequencies, float* out, float gain, float frequency, float order,
                       float cornerOffset, bool high)
{
    const float depth = std::abs(gain);
    const float excess = std::pow(10.0f, depth / 20.0f) - 1.0f;
    float resonance = 0.0f;
    if (excess > 0.0f)
    {
        // An offset at or below -|gain| asks for a corner below unity gain, which no resonance
        // gives (the logarithm's argument is not positive): the deepest corner stands in for it.
        const float cornerExcess = std::pow(10.0f, (depth + cornerOffset) / 20.0f) - 1.0f;
        resonance = cornerExcess > 0.0f ? 20.0f * std::log10(cornerExcess / excess) : -maxCornerResonance;
        resonance = std::clamp(resonance, -maxCornerResonance, maxCornerResonance);
    }
    if (high)
        highPassResponseInto(frequencies, out, frequency, order, resonance);
    else
        lowPassResponseInto(frequencies, out, frequency, order, resonance);
    for (std::size_t i = 0; i < frequencies.size(); ++i)
    {
        const float shelf = out[i] * excess + 1.0f;
        out[i] = gain > 0.0f ? shelf : 1.0f / shelf;
    }
}
} // namespace

void highPassResponseInto(std::span<const float> frequencies, float* out, float cutoff, float order,
                          float cornerResonance)
{
    evaluateInto(frequencies, out, [=](float f) {
        if (f <= 0.0f)
            return 0.0f;
        const float ratio = cutoff / f;
        return passResponse(ratio * ratio, order, cornerResonance);
    });
}

void lowPassResponseInto(std::span<const float> frequencies, float* out, float cutoff, float order,
                         float cornerResonance)
{
    evaluateInto(frequencies, out, [=](float f) {
        const float ratio = f / cutoff;
        return passResponse(ratio * ratio, order, cornerResonance);
    });
}

void peakResponseInto(std::span<const float> frequencies, float* out, float gain, float centre, float bandwidth,
                      float exponent)
{
    const float excess = std::pow(10.0f, std::abs(gain) / 20.0f) - 1.0f;
    evaluateInto(frequencies, out, [=](float f) {
        const float boost = 1.0f + excess / bandShape(f, centre, bandwidth, exponent);
        return gain > 0.0f ? boost : 1.0f / boost;
    });
}

void highShelfResponseInto(std::span<const float> frequencies, float* out, float gain, float frequency,
                           float order, float cornerOffset)
{
    shelfResponseInto(frequencies, out, gain, frequency, order, cornerOffset, true);
}

void lowShelfResponseInto(std::span<const float> frequencies, float* out, float gain, float frequency,
                          float order, float cornerOffset)
{
    shelfResponseInto(frequencies, out, gain, frequency, order, cornerOffset, false);
}

Signal<> highPassResponse(const std::vector<float>& frequencies, float cutoff, float order, float cornerResonance)
{
    return asBlock(frequencies, [&](float* out) { highPassResponseInto(frequencies, out, cutoff, order, cornerResonance); });
}

Signal<> lowPassResponse(const std::vector<float>& frequencies, float cutoff, float order, float cornerResonance)
{
    return asBlock(frequencies, [&](float* out) { lowPassResponseInto(frequencies, out, cutoff, order, cornerResonance); });
}

Signal<> peakResponse(const std::vector<float>& frequencies, float gain, float centre, float bandwidth, float exponent)
{
    return asBlock(frequencies,
                   [&](float* out) { peakResponseInto(frequencies, out, gain, centre, bandwidth, exponent); });
}

Signal<> highShelfResponse(const std::vector<float>& frequencies, float gain, float frequency, float order,
                           float cornerOffset)
{
    return asBlock(frequencies,
                   [&](float* out) { highShelfResponseInto(frequencies, out, gain, frequency, order, cornerOffset); });
}

Signal<> lowShelfResponse(const std::vector<float>& frequencies, float gain, float frequency, float order,
                          float cornerOffset)
{
    return asBlock(frequencies,
                   [&](float* out) { lowShelfResponseInto(frequencies, out, gain, frequency, order, cornerOffset); });
}

Signal<> tiltResponse(const std::vector<float>& frequencies, float gain, float frequency, float order)
{
    return highShelfResponse(frequencies, -gain, frequency, order, 0.0f)
         * lowShelfResponse(frequencies, gain, frequency, order, 0.0f);
}

Signal<> bandPassResponse(const std::vector<float>& frequencies, float centre, float bandwidth, float exponent)
{
    return asBlock(frequencies, [&](float* out) {
        evaluateInto(frequencies, out, [=](float f) { return 1.0f / bandShape(f, centre, bandwidth, exponent); });
    });
}

Signal<> bandStopResponse(const std::vector<float>& frequencies, float centre, float bandwidth, float exponent)
{
    return asBlock(frequencies, [&](float* out) {
        evaluateInto(frequencies, out, [=](float f) { return 1.0f - 1.0f / bandShape(f, centre, bandwidth, exponent); });
    });
}
} // namespace quen::audio
