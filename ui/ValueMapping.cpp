/*
 * Converts positive values to decades and back, so equal ratios become equal distances.
 */
#include "ui/ValueMapping.h"

#include <cmath>

namespace quen
{
double LogarithmicValueMapping::map(double value) const
{
    return std::log10(value);
}

double LogarithmicValueMapping::unmap(double mapped) const
{
    return std::pow(10.0, mapped);
}
} // namespace quen
