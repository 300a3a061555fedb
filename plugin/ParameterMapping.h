#pragma once

// The mapping between a processor parameter's plain value and the host's normalised 0..1 value:
// linear over the parameter's range, or linear over the base-10 logarithms of its ends for a
// logarithmic parameter. All arithmetic is single precision.
//
//     quen::ParameterMapping gain(-80.0f, 0.0f, false);
//     gain.fromNormalised(0.5f);       // -40
//     quen::ParameterMapping frequency(20.0f, 20000.0f, true);
//     frequency.toNormalised(200.0f);  // 1/3
//
// Host values are outside input: fromNormalised takes a value clamped into 0..1 and toNormalised
// gives one, so nothing outside the range travels either way. A NaN has no place in the range:
// isUsable tells callers to drop it. A range without width (or a logarithmic one with an end that
// is not positive) maps everything to its minimum and to 0.
//
// Threading: a plain value, const after construction. Allocation: none.

namespace quen
{
class ParameterMapping
{
public:
    ParameterMapping() = default;
    ParameterMapping(float minimum, float maximum, bool logarithmic);

    float toNormalised(float plain) const;
    float fromNormalised(float normalised) const;

    // Whether a value from outside (host, text, chunk) may be applied at all: false for NaN.
    static bool isUsable(float value) { return value == value; }

private:
    float low = 0.0f;   // the range's ends, or their base-10 logarithms for a logarithmic scale
    float high = 0.0f;
    bool logarithmic = false;
    bool usable = false;
};
} // namespace quen
