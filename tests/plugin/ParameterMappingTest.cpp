// Parameter mapping between plain and normalised values: the linear and logarithmic scales, their
// inverses, and values from outside that have no place in the range.

#include "plugin/ParameterMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using quen::ParameterMapping;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(ParameterMapping, LinearAndLogarithmicScales)
{
    const ParameterMapping level(-80.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(-40.0f, level.fromNormalised(0.5f));
    EXPECT_FLOAT_EQ(0.75f, level.toNormalised(-20.0f));
    EXPECT_FLOAT_EQ(-80.0f, level.fromNormalised(0.0f));
    EXPECT_FLOAT_EQ(0.0f, level.fromNormalised(1.0f));

    const ParameterMapping frequency(20.0f, 20000.0f, true);
    EXPECT_NEAR(std::pow(10.0f, 2.80103f), frequency.fromNormalised(0.5f), 0.01f);   // about 632.5
    EXPECT_NEAR(632.456f, frequency.fromNormalised(0.5f), 0.01f);
    EXPECT_NEAR(1.0f / 3.0f, frequency.toNormalised(200.0f), 1e-6f);
    EXPECT_NEAR(20.0f, frequency.fromNormalised(0.0f), 1e-3f);
    EXPECT_NEAR(20000.0f, frequency.fromNormalised(1.0f), 0.05f);
}

TEST(ParameterMapping, RoundTripsAcrossTheRange)
{
    for (const auto& mapping : { ParameterMapping(-80.0f, 12.0f, false), ParameterMapping(0.1f, 10.0f, true),
                                 ParameterMapping(0.0f, 3.0f, false) })
        for (int i = 0; i <= 100; ++i)
        {
            const float n = static_cast<float>(i) / 100.0f;
            EXPECT_NEAR(n, mapping.toNormalised(mapping.fromNormalised(n)), 2e-6f) << i;
        }
}

TEST(ParameterMapping, OutsideValuesStayInsideTheRange)
{
    const ParameterMapping level(-80.0f, 0.0f, false);
    const ParameterMapping frequency(20.0f, 20000.0f, true);

    // Normalised values from a host: clamped into 0..1, NaN taken as 0 (callers drop NaN first).
    struct Case { float normalised; float level; };
    for (const auto& c : { Case { -0.5f, -80.0f }, Case { 1.5f, 0.0f }, Case { inf, 0.0f }, Case { -inf, -80.0f },
                           Case { nan, -80.0f } })
        EXPECT_FLOAT_EQ(c.level, level.fromNormalised(c.normalised)) << c.normalised;

    // Plain values beyond the ends (a text, a stored value): normalised values stay in 0..1.
    EXPECT_FLOAT_EQ(1.0f, level.toNormalised(24.0f));
    EXPECT_FLOAT_EQ(0.0f, level.toNormalised(-1000.0f));
    EXPECT_FLOAT_EQ(0.0f, level.toNormalised(nan));
    EXPECT_FLOAT_EQ(0.0f, frequency.toNormalised(0.0f));     // log10(0) = -inf
    EXPECT_FLOAT_EQ(0.0f, frequency.toNormalised(-5.0f));    // log10 of a negative is NaN
    EXPECT_FLOAT_EQ(1.0f, frequency.toNormalised(inf));

    EXPECT_FALSE(ParameterMapping::isUsable(nan));
    EXPECT_TRUE(ParameterMapping::isUsable(inf));            // clamps to an end
}

TEST(ParameterMapping, RangesWithoutWidthMapToTheirMinimum)
{
    for (const auto& mapping : { ParameterMapping(5.0f, 5.0f, false), ParameterMapping(0.0f, 100.0f, true),
                                 ParameterMapping(nan, 1.0f, false), ParameterMapping() })
    {
        const float n = mapping.toNormalised(3.0f);
        EXPECT_EQ(0.0f, n);
        EXPECT_FALSE(std::isnan(mapping.fromNormalised(0.7f)));
    }
    EXPECT_EQ(5.0f, ParameterMapping(5.0f, 5.0f, false).fromNormalised(0.7f));
}
} // namespace
