/*
 * Converts between plain and normalised values by linear interpolation between two ends, which the
 * constructor stores as logarithms for a logarithmic range.
 */
#include "plugin/ParameterMapping.h"

#include <algorithm>
#include <cmath>

namespace quen
{
ParameterMapping::ParameterMapping(float minimum, float maximum, bool isLogarithmic)
    : low(isLogarithmic ? std::log10(minimum) : minimum),
      high(isLogarithmic ? std::log10(maximum) : maximum),
      logarithmic(isLogarithmic)
{
    usable = std::isfinite(low) && std::isfinite(high) && high != low;
    if (!usable)
        low = high = (std::isfinite(minimum) ? minimum : 0.0f);
    // The ends now hold the plain minimum, so fromNormalised must return it directly instead of
    // raising ten to it.
    if (!usable)
        logarithmic = false;
}

float ParameterMapping::toNormalised(float plain) const
{
    if (!usable || !isUsable(plain))
        return 0.0f;
    const float position = logarithmic ? std::log10(plain) : plain;
    const float normalised = (position - low) / (high - low);
    // log10 of a plain value <= 0 is -inf or NaN: both lie below the range.
    return isUsable(normalised) ? std::clamp(normalised, 0.0f, 1.0f) : 0.0f;
}

float ParameterMapping::fromNormalised(float normalised) const
{
    const float n = isUsable(normalised) ? std::clamp(normalised, 0.0f, 1.0f) : 0.0f;
    // For 20 to 20000 logarithmic, 0.5 gives 1.301 + 0.5 * 3 = 2.801, so about 632.
    const float position = low + n * (high - low);
    return logarithmic ? std::pow(10.0f, position) : position;
}
} // namespace quen
