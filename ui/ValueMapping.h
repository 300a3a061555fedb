#pragma once

// Value mappings: the coordinate in which a scale is linear. An axis, a curve editor and the
// equaliser display share one mapping through a shared pointer; a mapping holds no state, so the
// same instance may be used by any number of them on the message thread.
//
//     auto mapping = std::make_shared<quen::LogarithmicValueMapping>();
//     mapping->map(1000.0);    // 3
//     mapping->unmap(2.0);     // 100

namespace quen
{
class BaseValueMapping
{
public:
    virtual ~BaseValueMapping() = default;
    virtual double map(double value) const = 0;
    virtual double unmap(double mapped) const = 0;
};

class IdentityValueMapping : public BaseValueMapping
{
public:
    double map(double value) const override { return value; }
    double unmap(double mapped) const override { return mapped; }
};

// map = log10(value): 0 maps to minus infinity and negative values to NaN, which the axis treats as
// outside its range.
class LogarithmicValueMapping : public BaseValueMapping
{
public:
    double map(double value) const override;
    double unmap(double mapped) const override;
};
} // namespace quen
