// The axis: step finding, label texts, the stepped tick walk over the ranges the editor shows and
// over ranges that once could not end, custom labels, and what the component draws.
#include "ui/Axis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
std::vector<std::string> texts(const std::vector<Axis::Tick>& ticks)
{
    std::vector<std::string> result;
    for (const auto& tick : ticks)
        result.push_back(tick.text.toStdString());
    return result;
}

const quen::IdentityValueMapping identity;
const quen::LogarithmicValueMapping logarithmic;

struct SteppedCase
{
    const char* name;
    const quen::BaseValueMapping* mapping;
    double minimum, maximum, spacing;
    std::vector<std::string> labels;
};

class SteppedTicks : public ::testing::TestWithParam<SteppedCase>
{
};
} // namespace

TEST(ValueMapping, MapsAndUnmaps)
{
    EXPECT_DOUBLE_EQ(identity.map(-7.5), -7.5);
    EXPECT_DOUBLE_EQ(identity.unmap(3.25), 3.25);
    EXPECT_DOUBLE_EQ(logarithmic.map(1000.0), 3.0);
    EXPECT_DOUBLE_EQ(logarithmic.unmap(2.0), 100.0);
    EXPECT_NEAR(logarithmic.unmap(logarithmic.map(20.0)), 20.0, 1e-12);
    EXPECT_TRUE(std::isinf(logarithmic.map(0.0)));
    EXPECT_TRUE(std::isnan(logarithmic.map(-1.0)));
}

TEST(AxisStep, GrowsThroughOneTwoFive)
{
    // 0..100: a unit covers 1 %, so the step grows 1, 2, 5, 10, 20 until it covers the spacing.
    const struct
    {
        double spacing, step;
    } cases[] = {{0.005, 1.0}, {0.01, 1.0}, {0.015, 2.0}, {0.03, 5.0}, {0.06, 10.0}, {0.12, 20.0}, {0.3, 50.0},
                 {0.9, 100.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Axis::findStep(identity, 0.0, 100.0, 0.0, c.spacing), c.step) << c.spacing;

    // On a logarithmic scale the step follows the value: 1 near 20 Hz, 1000 near 20 kHz.
    EXPECT_DOUBLE_EQ(Axis::findStep(logarithmic, 20.0, 24000.0, 20.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(Axis::findStep(logarithmic, 20.0, 24000.0, 20000.0, 0.0), 1000.0);
    // A value of 0 under the logarithm spans infinitely much: the step is 0.01.
    EXPECT_DOUBLE_EQ(Axis::findStep(logarithmic, 20.0, 24000.0, 0.0, 0.15), 0.01);
}

TEST(AxisLabel, TextsCarryTheDecimalsOfTheStep)
{
    const struct
    {
        double value, step;
        const char* text;
    } cases[] = {
        {-1.0, 0.5, "-1.0"},   {0.0, 0.5, "0.0"},           {0.25, 0.05, "0.25"},   {1234.5678, 0.001, "1234.568"},
        {100.0, 20.0, "100"},  {2.5, 1.0, "3"},             {-2.5, 1.0, "-3"},      {-80.0, 10.0, "-80"},
        {1e10, 20.0, "10000000000"}, {19999.6, 1000.0, "20000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Axis::formatTickLabel(c.value, c.step).toStdString(), c.text) << c.value << " step " << c.step;
}

TEST_P(SteppedTicks, Labels)
{
    const auto& c = GetParam();
    const auto ticks = Axis::computeSteppedTicks(*c.mapping, c.minimum, c.maximum, c.spacing);
    EXPECT_EQ(texts(ticks), c.labels);

    // Fractions grow along the axis and stay on it.
    for (std::size_t i = 0; i < ticks.size(); ++i)
    {
        EXPECT_GE(ticks[i].fraction, 0.0f);
        EXPECT_LE(ticks[i].fraction, 1.0f);
        if (i > 0)
        {
            EXPECT_GT(ticks[i].fraction, ticks[i - 1].fraction);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SteppedTicks,
    ::testing::Values(
        SteppedCase{"Linear0To100", &identity, 0, 100, 0.12, {"0", "20", "40", "60", "80", "100"}},
        SteppedCase{"SpectrumLevel", &identity, -80, 0, 0.08,
                    {"-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10", "0"}},
        // The walk starts at the step's multiple nearest zero: -45, not -48.
        SteppedCase{"ResponseLevel", &identity, -48, 0, 0.08,
                    {"-45", "-40", "-35", "-30", "-25", "-20", "-15", "-10", "-5", "0"}},
        SteppedCase{"Emphasis", &identity, -8, 8, 0.08, {"-8", "-6", "-4", "-2", "0", "2", "4", "6", "8"}},
        SteppedCase{"MinusOneToOne", &identity, -1, 1, 0.2, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        SteppedCase{"FrequencyDense", &logarithmic, 20, 24000, 0.06,
                    {"20", "40", "100", "200", "400", "1000", "2000", "4000", "10000", "20000"}},
        SteppedCase{"FrequencySparse", &logarithmic, 20, 24000, 0.15,
                    {"20", "50", "100", "200", "500", "1000", "2000", "5000", "10000", "20000"}},
        SteppedCase{"Frequency44k", &logarithmic, 20, 22050, 0.15,
                    {"20", "50", "100", "200", "500", "1000", "2000", "5000", "10000", "20000"}},
        // The early-reflection response: 4096 bins at 48 kHz, 0 .. 85.33 ms.
        SteppedCase{"Time", &identity, 0, 1000.0 * 4096 / 48000, 0.1,
                    {"0", "10", "20", "30", "40", "50", "60", "70", "80"}},
        SteppedCase{"Empty", &identity, 5, 5, 0.1, {}},
        SteppedCase{"Reversed", &identity, 100, 0, 0.12, {}},
        // Values far beyond any integer index type: 1e10 / 20 is computed in double.
        SteppedCase{"FarFromZero", &identity, 1e10, 1e10 + 100, 0.12,
                    {"10000000000", "10000000020", "10000000040", "10000000060", "10000000080",
                     "10000000100"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AxisTickWalk, EndsForAnyRangeAndStep)
{
    // Each of these once kept the editor busy for good or for hours: a step below the spacing of
    // doubles (1e15 + 0.1 == 1e15 + 0.125), ranges whose span overflows, and a walk of ~1e9 steps.
    const struct
    {
        const char* name;
        const quen::BaseValueMapping* mapping;
        double minimum, maximum, spacing;
    } cases[] = {
        {"step below double spacing", &identity, 1e15, 1e15 + 1, 0.12},
        {"step below double spacing, negative", &identity, -1e16 - 4, -1e16, 0.01},
        {"huge", &identity, -1e300, 1e300, 0.1},
        {"full double range", &identity, -DBL_MAX, DBL_MAX, 0.1},
        {"a billion steps", &identity, 0, 1e300, 1e-9},
        {"logarithmic, many decades", &logarithmic, 1e-300, 1e300, 1e-6},
        {"denormal", &identity, 0, 1e-310, 0.1},
        {"zero spacing", &identity, 0, 1, 0.0},
        {"NaN", &identity, std::numeric_limits<double>::quiet_NaN(), 1, 0.1},
        {"logarithmic from zero", &logarithmic, 0, 1000, 0.1},
        {"logarithmic, negative", &logarithmic, -10, 1000, 0.1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto ticks = Axis::computeSteppedTicks(*c.mapping, c.minimum, c.maximum, c.spacing);
        EXPECT_LE(ticks.size(), static_cast<std::size_t>(Axis::maxTickIterations));
        for (const auto& tick : ticks)
        {
            EXPECT_GE(tick.fraction, 0.0f);
            EXPECT_LE(tick.fraction, 1.0f);
        }
    }

    // Just past the double spacing the walk still moves and labels the range.
    const auto ticks = Axis::computeSteppedTicks(identity, 1e15, 1e15 + 1, 0.12);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().fraction, 0.0f);
    EXPECT_GT(ticks.size(), 2u);
}

TEST(AxisCustomLabels, KeepLabelsFartherApartThanTheSpacing)
{
    const std::vector<Axis::Tick> labels{{"a", 0.0f}, {"b", 0.01f}, {"c", 0.5f}, {"d", 0.54f}, {"e", 0.56f}};
    EXPECT_EQ(texts(Axis::selectCustomTicks(labels, 0.05)), (std::vector<std::string>{"a", "c", "e"}));
    // The last label taken is the reference, not the last label seen.
    EXPECT_EQ(texts(Axis::selectCustomTicks(labels, 0.0)), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(Axis::selectCustomTicks({}, 0.05).empty());
}

// ---- the component --------------------------------------------------------------------------------

TEST(AxisComponent, VerticalSpacingComesFromTheHeight)
{
    Axis axis;
    axis.setRange(0.0, 100.0);
    axis.setBounds(0, 0, 44, 200);   // spacing 2 x 12 / 200 = 0.12
    EXPECT_EQ(texts(axis.getTicks()), (std::vector<std::string>{"0", "20", "40", "60", "80", "100"}));
    EXPECT_EQ(axis.getTickPositions(), (std::vector<float>{0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));

    // Fraction 0 is the bottom of a vertical axis and the left of a horizontal one, 17 pixels in.
    EXPECT_FLOAT_EQ(axis.fractionToPixel(0.0f), 183.0f);
    EXPECT_FLOAT_EQ(axis.fractionToPixel(1.0f), 17.0f);
    axis.setPosition(Axis::bottom);
    axis.setBounds(0, 0, 300, 42);
    EXPECT_FLOAT_EQ(axis.fractionToPixel(0.0f), 17.0f);
    EXPECT_FLOAT_EQ(axis.fractionToPixel(1.0f), 283.0f);
}

TEST(AxisComponent, RangeMappingAndModeRecomputeTheTicks)
{
    Axis axis;
    axis.setBounds(0, 0, 44, 300);
    axis.setRange(-80.0, 0.0);
    EXPECT_EQ(axis.getTicks().size(), 9u);
    EXPECT_EQ(axis.getRange(), std::make_pair(-80.0, 0.0));

    axis.setRange(-48.0, 0.0);
    EXPECT_EQ(axis.getTicks().front().text, "-45");

    // Without a mapping the first tick computation makes an identity one; a cleared one likewise.
    axis.setValueMapping(std::make_shared<quen::LogarithmicValueMapping>());
    axis.setRange(20.0, 24000.0);
    EXPECT_EQ(axis.getTicks().front().text, "20");
    EXPECT_EQ(axis.getTicks().back().text, "20000");
    axis.setValueMapping(nullptr);
    ASSERT_NE(axis.getValueMapping(), nullptr);
    EXPECT_DOUBLE_EQ(axis.getValueMapping()->map(1000.0), 1000.0);

    // Custom labels ignore the range and the mapping.
    axis.setCustomLabels({{"x", 0.0f}, {"y", 0.5f}});
    EXPECT_EQ(axis.getLabelMode(), Axis::LabelMode::custom);
    EXPECT_EQ(axis.getTickPositions(), (std::vector<float>{0.0f, 0.5f}));
}

TEST(AxisComponent, HorizontalCustomSpacingComesFromTheWidestLabel)
{
    Axis axis;
    axis.setPosition(Axis::bottom);
    const std::vector<Axis::Tick> labels{{"100", 0.0f}, {"1k", 0.01f}, {"10k", 0.5f}};
    // s = 2.5 x widest / width = 0.05
    const float widest = axis.getFont().getStringWidthFloat("100");
    axis.setSize(juce::roundToInt(2.5f * widest / 0.05f), 42);
    axis.setCustomLabels(labels);
    EXPECT_EQ(texts(axis.getTicks()), (std::vector<std::string>{"100", "10k"}));
}

TEST(AxisComponent, EmptyRangeOrNoSizeHasNoTicksAndDrawsNothing)
{
    const struct
    {
        double minimum, maximum;
        int width, height;
    } cases[] = {{0, 0, 44, 200}, {100, 0, 44, 200}, {0, 100, 0, 200}, {0, 100, 44, 0}};
    for (const auto& c : cases)
    {
        Axis axis;
        axis.setTitle("Level");
        axis.setRange(c.minimum, c.maximum);
        axis.setSize(c.width, c.height);
        EXPECT_TRUE(axis.getTicks().empty()) << c.minimum << ".." << c.maximum << " " << c.width << "x" << c.height;
    }

    // An empty range paints no pixel, title included.
    Axis axis;
    axis.setTitle("Level");
    axis.setRange(5.0, 5.0);
    axis.setBounds(0, 0, 44, 200);
    juce::Image image(juce::Image::ARGB, 44, 200, true);
    {
        juce::Graphics g(image);
        axis.paintEntireComponent(g, true);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 44; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

TEST(AxisComponent, ClicksReachTheComponentBehind)
{
    juce::Component parent;
    juce::Component behind;
    Axis axis;
    parent.setBounds(0, 0, 200, 200);
    parent.setVisible(true);
    behind.setBounds(0, 0, 200, 200);
    axis.setBounds(0, 0, 44, 200);
    parent.addAndMakeVisible(behind);
    parent.addAndMakeVisible(axis);
    EXPECT_EQ(parent.getComponentAt(20, 100), &behind);
}

TEST(AxisComponent, TickLinesSitOnTheSideFacingThePlot)
{
    // Tick lines of the component's own colour at fraction 0 (the range 0..100 starts with a tick);
    // the label text is transparent so that only the lines show.
    const struct
    {
        int position;
        int width, height;
        int x, y;       // a pixel on the tick line at fraction 0
        int farX, farY; // a pixel on the other side, where no line is
    } cases[] = {
        {Axis::left, 60, 200, 57, 182, 2, 182},
        {Axis::top, 200, 60, 17, 57, 17, 2},
        {Axis::right, 60, 200, 2, 182, 57, 182},
        {Axis::bottom, 200, 60, 16, 2, 16, 57},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        Axis axis;
        axis.setColour(Axis::tickColourId, juce::Colours::red);
        axis.setColour(Axis::textColourId, juce::Colours::transparentBlack);
        axis.setPosition(c.position);
        axis.setRange(0.0, 100.0);
        axis.setBounds(0, 0, c.width, c.height);
        juce::Image image(juce::Image::ARGB, c.width, c.height, true);
        {
            juce::Graphics g(image);
            axis.paintEntireComponent(g, true);
        }
        const auto onLine = image.getPixelAt(c.x, c.y);
        EXPECT_GT(onLine.getAlpha(), 0);
        EXPECT_EQ(onLine.getGreen(), 0);
        EXPECT_EQ(image.getPixelAt(c.farX, c.farY).getAlpha(), 0);
    }
}
