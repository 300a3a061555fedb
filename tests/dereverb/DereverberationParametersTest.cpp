// The engine's 29 parameters: the table (names, units, ranges, defaults, decimals, scales, kinds),
// the choice texts, the numeric texts and the clamping.

#include "dereverb/Dereverberation.h"

#include "framework/Translation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace quen::audio;

// Rows are filled by position, so the order of these fields must match the columns of the table
// below.
struct Row
{
    const char* name;
    const char* unit;
    // Limits and defaults are compared exactly, so fractions such as 0.1f must be written as float
    // literals.
    float minimum;
    float maximum;
    float defaultValue;
    // Digits after the point in the parameter's text: 2 gives "1.00 s", 1 gives "20000.0 Hz".
    int decimals;
    // 1 on the rows in Hz, 0 on the others.
    int scale;
    // True for the choices and on/off switches, which have no unit and no decimals.
    bool discrete;
};

// The table, in index order (on/off parameters span 0 to 1).
const Row table[] = {
    {"Processing mode", "", 0, 1, 0, 0, 0, true},
    {"Voice detection sensitivity", "%", -100, 100, 0, 1, 0, false},
    {"Reverb time", "s", 0.1f, 12, 1, 2, 0, false},
    {"Input reverb level", "dB", -48, 0, -12, 1, 0, false},
    {"ER mode", "", 0, 2, 0, 0, 0, true},
    {"Enable ER curve", "", 0, 1, 0, 0, 0, true},
    {"ER filter gain", "dB", -8, 0, 0, 1, 0, false},
    {"ER low cut frequency", "Hz", 20, 1600, 100, 1, 1, false},
    {"ER high cut frequency", "Hz", 2000, 24000, 20000, 1, 1, false},
    {"Estimate reverb time", "", 0, 1, 0, 0, 0, true},
    {"Enable dry signal", "", 0, 1, 1, 0, 0, true},
    {"Output dry level", "dB", -48, 12, 0, 1, 0, false},
    {"Enable reverb signal", "", 0, 1, 0, 0, 0, true},
    {"Output reverb level", "dB", -48, 12, 0, 1, 0, false},
    {"Enable emphasis filter", "", 0, 1, 0, 0, 0, true},
    {"Low shelf frequency", "Hz", 20, 20000, 100, 1, 1, false},
    {"Low shelf gain", "dB", -8, 8, 0, 1, 0, false},
    {"Low shelf slope", "dB/oct.", 3, 96, 12, 1, 0, false},
    {"Low mid frequency", "Hz", 20, 20000, 500, 1, 1, false},
    {"Low mid gain", "dB", -8, 8, 0, 1, 0, false},
    {"Low mid bandwidth", "Oct.", 0.1f, 3, 1, 2, 0, false},
    {"High mid frequency", "Hz", 20, 20000, 2000, 1, 1, false},
    {"High mid gain", "dB", -8, 8, 0, 1, 0, false},
    {"High mid bandwidth", "Oct.", 0.1f, 3, 1, 2, 0, false},
    {"High shelf frequency", "Hz", 20, 20000, 8000, 1, 1, false},
    {"High shelf gain", "dB", -8, 8, 0, 1, 0, false},
    {"High shelf slope", "dB/oct.", 3, 96, 12, 1, 0, false},
    {"Spectral smoothing", "%", 0, 100, 0, 1, 0, false},
    {"Residual mode", "", 0, 1, 0, 0, 0, true},
};

// A row's position is the parameter's index, so moving a parameter fails here even if its
// properties are unchanged. A new parameter needs a row at its index and the literal 29 raised
// throughout this test.
TEST(DereverberationParameters, TableMatchesTheProductsParameters)
{
    // Left untouched for the whole test, because the loop also compares its current values with
    // the defaults.
    Dereverberation engine;
    ASSERT_EQ(29, engine.getNumParameters());
    ASSERT_EQ(29, Dereverberation::numParameters);
    // Valid indices run from 0 to 28, so these are the nearest ones outside on either side.
    EXPECT_FALSE(engine.hasParameter(29));
    EXPECT_FALSE(engine.hasParameter(-1));
    for (int i = 0; i < 29; ++i)
    {
        SCOPED_TRACE(i);
        const Row& row = table[i];
        // Stops the test before an unknown index is used to ask for its info.
        ASSERT_TRUE(engine.hasParameter(i));
        const ParameterInfo info = engine.getParameterInfo(i);
        EXPECT_EQ(row.name, info.name);
        EXPECT_EQ(row.unit, info.unit);
        EXPECT_EQ(row.minimum, info.minimum);
        EXPECT_EQ(row.maximum, info.maximum);
        EXPECT_EQ(row.defaultValue, info.defaultValue);
        EXPECT_EQ(row.defaultValue, engine.getParameterValue(i)) << "a fresh engine holds the default";
        EXPECT_EQ(row.decimals, info.decimals);
        EXPECT_EQ(row.scale, info.scale);
        EXPECT_EQ(row.discrete, info.discrete);
        EXPECT_TRUE(info.valid);
        EXPECT_TRUE(info.automatable);
        EXPECT_FALSE(info.meta);
    }
}

// The text is made from the value passed in, not from the one the engine holds: index 0 reads
// "Other" at 1 while the engine still has its default 0. Choices round to the nearest entry, so
// 1.6 on index 4 reads "Enabled" (entry 2), but they are not clamped: 3 is past the last entry and
// reads "Invalid".
TEST(DereverberationParameters, TextsOfChoicesAndNumbers)
{
    Dereverberation engine;
    const struct
    {
        int index;
        float value;
        const char* text;
    } cases[] = {
        {0, 0, "Voice"},       {0, 1, "Other"},        {4, 0, "Disabled"},   {4, 1, "Estimate"},
        {4, 2, "Enabled"},     {4, 3, "Invalid"},      {4, 1.6f, "Enabled"}, {5, 0, "Off"},
        {10, 1, "On"},         {28, 1, "On"},          {2, 1, "1.00 s"},     {8, 20000, "20000.0 Hz"},
        {3, -12, "-12.0 dB"},  {17, 12, "12.0 dB/oct."}, {20, 1, "1.00 Oct."}, {27, 50, "50.0 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, engine.getParameterText(c.index, c.value)) << c.index << " at " << c.value;
}

// Unlike the texts, stored values are forced into range: a reverb time of 20 becomes 12 and one of
// 0 becomes 0.1. Discrete parameters also round to a whole step, so 0.6 on a switch is stored as
// 1.
TEST(DereverberationParameters, ValuesAreClampedAndRounded)
{
    Dereverberation engine;
    const struct
    {
        int index;
        float value;
        float stored;
    } cases[] = {
        {Dereverberation::reverbTimeIndex, 20.0f, 12.0f},
        {Dereverberation::reverbTimeIndex, 0.0f, 0.1f},
        {Dereverberation::erModeIndex, 1.6f, 2.0f},
        {Dereverberation::processingModeIndex, -1.0f, 0.0f},
        {Dereverberation::processingModeIndex, 0.6f, 1.0f},
        {Dereverberation::estimateReverbTimeIndex, 0.6f, 1.0f},
        {Dereverberation::spectralSmoothingIndex, 150.0f, 100.0f},
    };
    // The cases share one engine, so each is read back right after its own set, before a later
    // case for the same index overwrites it.
    for (const auto& c : cases)
    {
        engine.setParameterValue(c.index, c.value, nullptr, false);
        EXPECT_EQ(c.stored, engine.getParameterValue(c.index)) << c.index << " set to " << c.value;
    }
}

// The choice texts pass through the translation hook when the engine is built; names do not.
TEST(DereverberationParameters, ChoicesAreTranslatedAtConstruction)
{
    // Must be installed before the engine is built, since the choice texts are translated during
    // construction. The brackets mark each text that went through the hook.
    quen::editing::setTranslationFunction([](const std::string& text) { return "[" + text + "]"; });
    Dereverberation engine;
    // Removed before the checks, so a bracketed text below can only have been stored by the
    // constructor. The hook is shared beyond this engine, and leaving it set would change the
    // plain texts other tests in the same process expect.
    quen::editing::setTranslationFunction({});
    EXPECT_EQ("[Other]", engine.getParameterText(0, 1));
    EXPECT_EQ("[Enabled]", engine.getParameterText(4, 2));
    EXPECT_EQ("[On]", engine.getParameterText(9, 1));
    // Neither parameter names nor the engine's own name carry brackets, although both belong to an
    // engine built while the hook was active.
    EXPECT_EQ("Processing mode", engine.getParameterInfo(0).name);
    EXPECT_EQ("Reclarus 3", engine.getName());
}
} // namespace
