// Processor parameters: clamping and rounding per kind, texts, descriptions, refusal of
// non-finite values (the changed flag under concurrent use: ConcurrencyTest.cpp).

#include "framework/ProcessorParameter.h"
#include "framework/Translation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace quen::audio;

// Each test builds its parameters on their own, without a processor around them, and then checks
// the stored value, the changed flag, the texts or the info record. Every kind takes its values as
// plain floats, so the float, enum and bool tests can share one kind of table row. The translation
// function is the one piece of global state, and the test that installs it takes it out again. The
// enumerators of Mode count from 0 to 2, which the casts from a stored float back to Mode rely on.
enum class Mode : std::int32_t
{
    first,
    second,
    third
};

// A value given to setValue and what getValue must return afterwards. The two are compared
// exactly, without a tolerance.
struct FloatCase
{
    float in;
    float stored;
};

TEST(FloatParameter, ClampsAndRaisesChanged)
{
    TypedProcessorParameter<float> p;
    p.initialise("Gain", "dB", {0.0f, 10.0f}, 5.0f, 2, linearScale);
    EXPECT_FALSE(p.isChanged()); // initialise does not raise it
    // Both ends belong to the range: 10 and 0 are stored as they are, while 12 and -1 move to the
    // nearer end.
    const FloatCase cases[] = {{12.0f, 10.0f}, {-1.0f, 0.0f}, {3.25f, 3.25f}, {10.0f, 10.0f}, {0.0f, 0.0f}};
    for (const FloatCase& c : cases)
    {
        p.setValue(c.in);
        EXPECT_EQ(c.stored, p.getValue()) << c.in;
        // consumeChange returns the flag and lowers it, so the next row starts from a lowered flag
        // and must raise it itself.
        EXPECT_TRUE(p.consumeChange()) << c.in;
        EXPECT_FALSE(p.isChanged());
    }
    p.setValue(0.0f); // the same value raises the flag again
    EXPECT_TRUE(p.isChanged());
}

TEST(FloatParameter, DefaultOutsideTheRangeHoldsUntilTheFirstSet)
{
    TypedProcessorParameter<float> p;
    p.initialise("Time", "s", {0.1f, 10.0f}, 20.0f, 1, logarithmicScale);
    EXPECT_EQ(20.0f, p.getValue());
    EXPECT_EQ(20.0f, p.getDefaultValue());
    // Writing back the value just read is not neutral here: it passes through the clamp, and 20
    // becomes 10.
    p.setValue(p.getValue());
    EXPECT_EQ(10.0f, p.getValue());
}

TEST(Parameters, NonFiniteValuesAreRefused)
{
    TypedProcessorParameter<float> f;
    f.initialise("f", "", {0.0f, 10.0f}, 4.0f, 0, linearScale);
    TypedProcessorParameter<Mode> e;
    e.initialise("e", "", {"a", "b", "c"});
    e.setValue(1.0f);
    // Setting 1 raised the flag. It is lowered here so that the loop can show that a refused value
    // does not raise it.
    e.consumeChange();
    BoolProcessorParameter b;
    b.initialise("b", "", true);

    // Infinities are refused, not clamped to an end: f stays at 4 and does not go to 10 or 0.
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (float x : refused)
    {
        f.setValue(x);
        e.setValue(x);
        b.setValue(x);
        EXPECT_EQ(4.0f, f.getValue()) << x;
        EXPECT_EQ(1.0f, e.getValue()) << x;
        EXPECT_EQ(1.0f, b.getValue()) << x;
        EXPECT_FALSE(f.isChanged() || e.isChanged() || b.isChanged()) << x;
    }
}

TEST(EnumParameter, RoundsTiesToEvenAndClamps)
{
    TypedProcessorParameter<Mode> p;
    p.initialise("Mode", "", {"Voice", "Other", "Third"});
    EXPECT_TRUE(p.isDiscrete());
    // -1 is neither expected bound, so a getRange that wrote nothing would be noticed.
    float lo = -1, hi = -1;
    p.getRange(lo, hi);
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(2.0f, hi);
    EXPECT_EQ(0.0f, p.getDefaultValue());

    // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. 3e9 does not fit
    // a 32-bit integer, so it must end at 2 by clamping and not pass through an overflowing
    // conversion.
    const FloatCase cases[] = {{0.5f, 0.0f}, {1.5f, 2.0f}, {2.5f, 2.0f}, {7.0f, 2.0f},   {-3.0f, 0.0f},
                               {0.49f, 0.0f}, {0.51f, 1.0f}, {1.0f, 1.0f}, {3e9f, 2.0f}, {-3e9f, 0.0f}};
    for (const FloatCase& c : cases)
    {
        p.setValue(c.in);
        EXPECT_EQ(c.stored, p.getValue()) << c.in;
        EXPECT_EQ(static_cast<Mode>(static_cast<int>(c.stored)), p.getTypedValue()) << c.in;
    }
}

TEST(BoolParameter, RoundsToOnOrOff)
{
    BoolProcessorParameter p;
    p.initialise("Bypass", "", false);
    EXPECT_TRUE(p.isDiscrete());
    // The value is rounded first, and whatever is not 0 then counts as on. So -0.7 is stored as 1,
    // where a clamp to 0..1 would have given 0, and the tie 0.5 rounds to 0 and stays off.
    const FloatCase cases[] = {{0.4f, 0.0f}, {0.5f, 0.0f}, {0.6f, 1.0f}, {-0.7f, 1.0f}, {1.5f, 1.0f}, {0.0f, 0.0f}};
    for (const FloatCase& c : cases)
    {
        p.setValue(c.in);
        EXPECT_EQ(c.stored, p.getValue()) << c.in;
        EXPECT_TRUE(p.consumeChange());
    }
    float lo = -1, hi = -1;
    p.getRange(lo, hi);
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(1.0f, hi);
}

TEST(ParameterText, NumbersAndChoices)
{
    TypedProcessorParameter<float> f;
    f.initialise("Level", "dB", {-60.0f, 12.0f}, 0.0f, 2, linearScale);
    // getText formats the value it is given, not the stored one, and does not clamp it: 12.5 lies
    // above the maximum of 12.
    EXPECT_EQ("12.50 dB", f.getText(12.5f));
    EXPECT_EQ("-0.13 dB", f.getText(-0.125001f));
    f.initialise("Amount", "", {0.0f, 10.0f}, 0.0f, 1, linearScale);
    EXPECT_EQ("3.0 ", f.getText(3.0f)); // the blank stands also without a unit
    f.initialise("Count", "x", {0.0f, 10.0f}, 0.0f, 0, linearScale);
    EXPECT_EQ("3 x", f.getText(2.6f));
    // A formatter supplies the whole text: the unit "x" is no longer appended.
    f.setFormatter([](float v) { return v > 5 ? std::string("high") : std::string("low"); });
    EXPECT_EQ("high", f.getText(6.0f));

    TypedProcessorParameter<Mode> e;
    e.initialise("Mode", "", {"a", "b", "c"});
    struct Case
    {
        float value;
        const char* text;
    };
    // The value is rounded as in setValue, so 1.6 is choice 2, but it is not clamped: 3 and -1 are
    // "Invalid" instead of the nearest choice.
    const Case cases[] = {{0.0f, "a"}, {1.6f, "c"}, {0.5f, "a"}, {2.5f, "c"}, {3.0f, "Invalid"}, {-1.0f, "Invalid"},
                          {std::numeric_limits<float>::quiet_NaN(), "Invalid"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, e.getText(c.value)) << c.value;
}

TEST(ParameterText, ChoicesTranslatedWhenInitialised)
{
    BoolProcessorParameter early;
    early.initialise("Early", "", false);
    quen::editing::setTranslationFunction([](const std::string& s) { return "[" + s + "]"; });
    BoolProcessorParameter late;
    late.initialise("Late", "", false);
    TypedProcessorParameter<Mode> e;
    e.initialise("Mode", "", {"a"});

    EXPECT_EQ("Off", early.getText(0.0f)); // keeps the texts of its initialisation
    EXPECT_EQ("On", early.getText(1.0f));
    EXPECT_EQ("[Off]", late.getText(0.0f));
    EXPECT_EQ("[Invalid]", e.getText(4.0f)); // "Invalid" is translated at the call
    // The function is shared by the whole process, so it must be removed before other tests
    // compare texts. late keeps its brackets afterwards, "Invalid" loses them.
    quen::editing::setTranslationFunction(nullptr);
    EXPECT_EQ("[On]", late.getText(1.0f));
    EXPECT_EQ("Invalid", e.getText(4.0f));
}

TEST(ParameterInfo, DescribesTheParameter)
{
    TypedProcessorParameter<float> f;
    f.setMeta(true);
    f.setAutomatable(false);
    f.initialise("Time", "s", {0.1f, 10.0f}, 1.0f, 3, logarithmicScale); // keeps the flags set before
    const ParameterInfo info = f.getInfo();
    EXPECT_EQ("Time", info.name);
    EXPECT_EQ("s", info.unit);
    EXPECT_EQ(0.1f, info.minimum);
    EXPECT_EQ(10.0f, info.maximum);
    EXPECT_EQ(1.0f, info.defaultValue);
    EXPECT_EQ(3, info.decimals);
    EXPECT_EQ(logarithmicScale, info.scale);
    EXPECT_FALSE(info.discrete);
    EXPECT_TRUE(info.valid);
    EXPECT_TRUE(info.meta);
    EXPECT_FALSE(info.automatable);

    BoolProcessorParameter b;
    b.initialise("Bypass", "", true);
    EXPECT_TRUE(b.getInfo().discrete);
    EXPECT_EQ(1.0f, b.getInfo().defaultValue);

    // An info that describes no parameter is told by valid alone, since its other fields hold
    // plausible defaults.
    const ParameterInfo missing;
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(2, missing.decimals);
    EXPECT_TRUE(missing.automatable);
    EXPECT_EQ("", missing.name);
}

} // namespace
