// The equaliser display's arithmetic: channel masks and sums with bypassed bands, spectrum
// decimation on both sides of one bin per column, grid lines, axis labels, note names and the
// keyboard strip.
#include "ui/EqualizerDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Band = EqualizerCurveEditor::Band;
using Signal = quen::audio::Signal<>;
using E = EqualizerCurveEditor;

// Sets just the two fields the mask and sum tests depend on; type, gain and frequency keep the
// defaults of Band, so a test that needs a real response has to set them itself.
Band onChannel(int channel, bool bypass = false)
{
    Band b;
    b.channel = channel;
    b.bypass = bypass;
    return b;
}

// Reduces the ticks to their texts as standard strings, so that a whole label row can be compared
// with a literal list in one assertion. The fractions are dropped here and checked separately.
std::vector<std::string> texts(const std::vector<Axis::Tick>& ticks)
{
    std::vector<std::string> result;
    for (const auto& t : ticks)
        result.push_back(t.text.toStdString());
    return result;
}
} // namespace

// ---- ranges ---------------------------------------------------------------------------------------

TEST(EqualizerFractions, RangesWithEqualEndsGiveTheMiddle)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On a logarithmic axis 200 lies one decade above 20 and one below 2000, so log(10) / log(100)
    // = 0.5. A linear reading would give about 0.09.
    EXPECT_FLOAT_EQ(eqdisplay::logFraction(200.0f, {20.0f, 2000.0f}), 0.5f);
    EXPECT_FLOAT_EQ(eqdisplay::logFraction(20.0f, {20.0f, 20000.0f}), 0.0f);
    EXPECT_FLOAT_EQ(eqdisplay::linearFraction(-5.0f, {-10.0f, 10.0f}), 0.25f);
    EXPECT_FLOAT_EQ(eqdisplay::linearFraction(0.0f, {-30.0f, 10.0f}), 0.75f);
    // With equal ends the span is zero and a plain division would give infinity or NaN. The result
    // is the middle wherever the value lies, here 500 against a range at 1000.
    EXPECT_EQ(eqdisplay::logFraction(500.0f, {1000.0f, 1000.0f}), 0.5f);
    EXPECT_EQ(eqdisplay::linearFraction(-3.0f, {-6.0f, -6.0f}), 0.5f);
    // A NaN end makes comparisons false, so a check for equal ends alone would let it through. It
    // must give the middle as well.
    EXPECT_EQ(eqdisplay::linearFraction(-3.0f, {nan, 0.0f}), 0.5f);
    // Out of range values are not clamped here (the editor clamps when it draws).
    EXPECT_FLOAT_EQ(eqdisplay::linearFraction(30.0f, {-10.0f, 10.0f}), 2.0f);
}

// ---- bands ----------------------------------------------------------------------------------------

TEST(EqualizerBands, TypesWithoutHandleAreFlatAndOnlyTypesZeroToSevenHaveAHandle)
{
    // One response value is expected per frequency. 0 Hz is included because it has no logarithm
    // and is an edge case for filter formulas.
    const std::vector<float> f{0.0f, 20.0f, 1000.0f, 20000.0f};
    // Covers the first types past the last one with a handle, a far larger one and a negative one.
    // The gain of 12 is there to show: were it applied, the response would leave 1.
    for (int type : {8, 9, 100, -1})
    {
        Band b;
        b.type = type;
        b.gain = 12.0f;
        b.frequency = 1000.0f;
        // The listen flag must not alter the response of these types, so both settings expect the
        // same flat line.
        for (bool listen : {false, true})
        {
            b.listen = listen;
            const Signal r = eqdisplay::bandResponse(b, f);
            ASSERT_EQ(r.getNumSamples(), 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(r.getReadPointer(0)[i], 1.0f) << type;
        }
        EXPECT_FALSE(EqualizerCurveEditor::typeHasHandle(type)) << type;
    }
    for (int type = 0; type <= 7; ++type)
        EXPECT_TRUE(EqualizerCurveEditor::typeHasHandle(type)) << type;
}

// The mask says which sum curves a set of bands calls for. The mid bit is present even without
// bands, side bands add the side bit, and a left or a right band adds both left and right.
TEST(EqualizerSums, ChannelMaskFollowsTheBandsChannels)
{
    using E = EqualizerCurveEditor;
    // The bits are left 1, right 2, side 4 and mid 8. A left band therefore gives 8 + 1 + 2 = 11,
    // and the last row, which has a band of every kind, gives 15.
    const struct
    {
        const char* name;
        std::vector<int> channels;
        int mask;
    } cases[] = {
        {"no bands: mid only", {}, 8},
        {"all channels", {E::allChannels}, 8},
        {"mid", {E::midChannel}, 8},
        {"side adds side", {E::sideChannel}, 8 | 4},
        {"left adds left and right", {E::leftChannel}, 8 | 1 | 2},
        {"right adds left and right", {E::rightChannel}, 8 | 1 | 2},
        {"every kind", {E::allChannels, E::sideChannel, E::rightChannel}, 15},
    };
    for (const auto& c : cases)
    {
        std::map<int, Band> bands;
        // The first band of each row is bypassed. In the rows with a single channel that is the
        // only band, and its bits are still expected, so bypassing a band does not remove its
        // curve from the mask.
        for (std::size_t i = 0; i < c.channels.size(); ++i)
            bands[static_cast<int>(i)] = onChannel(c.channels[i], i == 0);
        EXPECT_EQ(eqdisplay::channelMask(bands), c.mask) << c.name;
    }
    // Each single bit has its own curve id. The ids follow the order left, right, side, mid rather
    // than the bit values, and an argument that is no single bit, such as 7, gets the id of mid.
    EXPECT_EQ(eqdisplay::sumCurveId(eqdisplay::leftBit), 4097);
    EXPECT_EQ(eqdisplay::sumCurveId(eqdisplay::rightBit), 4098);
    EXPECT_EQ(eqdisplay::sumCurveId(eqdisplay::sideBit), 4099);
    EXPECT_EQ(eqdisplay::sumCurveId(eqdisplay::midBit), 4100);
    EXPECT_EQ(eqdisplay::sumCurveId(7), 4100);
}

// A band on the summed channel or on all channels counts in full. Left and right bands count half
// towards mid and side and the other way round, while the opposite one of a pair (left for right,
// mid for side) is left out.
TEST(EqualizerSums, EachChannelWeighsEveryBandFullHalfOrNot)
{
    using E = EqualizerCurveEditor;
    // Constant responses, primes, so that every product names its factors.
    const struct
    {
        int channel;
        float response;
        bool bypass;
    } fixture[] = {
        {E::allChannels, 2.0f, false}, {E::leftChannel, 3.0f, false},  {E::midChannel, 5.0f, false},
        {E::allChannels, 7.0f, true},  {E::sideChannel, 11.0f, false}, {E::rightChannel, 13.0f, false},
    };
    const int n = 3;
    std::map<int, Band> bands;
    std::map<int, Signal> responses;
    for (int id = 0; id < 6; ++id)
    {
        // The ids run 0, 10, 20 and so on, so bands and responses have to be matched by key.
        // Treating the id as a position from 0 to 5 would miss all but the first.
        bands[id * 10] = onChannel(fixture[id].channel, fixture[id].bypass);
        responses[id * 10] = Signal(1, n, fixture[id].response);
    }
    // Half weight is the average of the response and unity, not half of the response: 3 becomes 2,
    // 5 becomes 3, 11 becomes 6 and 13 becomes 7. A flat band at 1 thus stays at 1.
    const auto half = [](float r) { return (r + 1.0f) / 2.0f; };
    const struct
    {
        int bit;
        float expected;
    } sums[] = {
        // full: all + left; half: mid, side; the bypassed 7 is left out
        {eqdisplay::leftBit, 2.0f * 3.0f * half(5.0f) * half(11.0f)},
        {eqdisplay::rightBit, 2.0f * 13.0f * half(5.0f) * half(11.0f)},
        // full: all + side; half: left, right
        {eqdisplay::sideBit, 2.0f * 11.0f * half(3.0f) * half(13.0f)},
        // full: all + mid; half: left, right
        {eqdisplay::midBit, 2.0f * 5.0f * half(3.0f) * half(13.0f)},
    };
    // The expected products are 108 for left, 468 for right, 308 for side and 140 for mid. As they
    // all differ, a mix-up between two channels cannot pass.
    for (const auto& s : sums)
    {
        const Signal sum = eqdisplay::channelSum(s.bit, bands, responses, n);
        ASSERT_EQ(sum.getNumSamples(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(sum.getReadPointer(0)[i], s.expected) << s.bit;
    }

    // No bands: empty. Only bypassed bands: flat at 1 (0 dB).
    EXPECT_TRUE(eqdisplay::channelSum(eqdisplay::midBit, {}, {}, n).isEmpty());
    // The bypassed band has a response of 4, which must not reach the sum. Since a band exists,
    // the result is a curve of n ones and not the empty signal that an empty map gives.
    const std::map<int, Band> bypassed{{0, onChannel(E::allChannels, true)}};
    const Signal flat = eqdisplay::channelSum(eqdisplay::midBit, bypassed, {{0, Signal(1, n, 4.0f)}}, n);
    ASSERT_EQ(flat.getNumSamples(), n);
    EXPECT_EQ(flat.getReadPointer(0)[0], 1.0f);
}

// ---- spectra --------------------------------------------------------------------------------------

TEST(EqualizerSpectrum, BinsWiderThanColumnsGiveOnePointPerBin)
{
    // 8 bins over 0 .. 24 kHz, 10 columns from 20 Hz to 24 kHz: the first seven columns share bin
    // 0, so only the first of them adds a point; then each new bin adds one, and the last column
    // covers bins 2 and 3 and takes their larger channel average.
    Signal magnitudes(2, 8, 0.0f);
    // The channel averages of the first four bins are 1, 3, 6 and 2. Averaging has to come before
    // the peak: bins 2 and 3 then give max(6, 2) = 6, while taking the peaks per channel first
    // would give (4 + 9) / 2 = 6.5.
    const float ch0[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float ch1[] = {1, 4, 9, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
    {
        magnitudes.getWritePointer(0)[i] = ch0[i];
        magnitudes.getWritePointer(1)[i] = ch1[i];
    }
    const auto points = eqdisplay::decimateSpectrum(magnitudes, 48000.0, {20.0f, 24000.0f}, 10);
    // The frequency of column k, spaced evenly on the logarithmic axis; 1200 is 24000 / 20. Column
    // 7 lies near 2.9 kHz.
    const auto column = [](int k) { return 20.0f * std::pow(1200.0f, static_cast<float>(k) / 10.0f); };
    ASSERT_EQ(points.size(), 4u);
    // A point carries the bins gathered up to its column, so the one at column 7 still shows bin 0
    // with 1, and column 8 shows bin 1 with 3. Columns 1 to 6 leave no point.
    const float expected[][2] = {{column(0), 1.0f}, {column(7), 1.0f}, {column(8), 3.0f}, {column(9), 6.0f}};
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR(points[i].first, expected[i][0], expected[i][0] * 1e-5f) << i;
        EXPECT_FLOAT_EQ(points[i].second, expected[i][1]) << i;
    }
}

TEST(EqualizerSpectrum, ColumnsWiderThanBinsTakeThePeakOfTheirBins)
{
    // 4800 bins of 5 Hz, 8 columns: every column covers many bins and adds a point. Column 6
    // (about 4.3 kHz) covers bins 350 .. 854, where the peaks are: 1 in both channels at bin 500
    // and 3 in one channel (average 1.5) at bin 700.
    Signal magnitudes(2, 4800, 0.0f);
    // Bin 500 averages 1 and bin 700 averages 1.5, so the second wins although it sounds in one
    // channel only. Peaks taken per channel before averaging would give (3 + 1) / 2 = 2 instead.
    magnitudes.getWritePointer(0)[500] = 1.0f;
    magnitudes.getWritePointer(1)[500] = 1.0f;
    magnitudes.getWritePointer(0)[700] = 3.0f;
    const auto points = eqdisplay::decimateSpectrum(magnitudes, 48000.0, {20.0f, 24000.0f}, 8);
    ASSERT_EQ(points.size(), 8u);
    for (std::size_t k = 0; k < points.size(); ++k)
        EXPECT_FLOAT_EQ(points[k].second, k == 6 ? 1.5f : 0.0f) << k;
    // The points must rise strictly in frequency, so that a curve drawn through them never doubles
    // back.
    for (std::size_t k = 1; k < points.size(); ++k)
        EXPECT_GT(points[k].first, points[k - 1].first);
}

TEST(EqualizerSpectrum, ColumnsAtOrBeyondTheLastBinAreZeroAndNothingBreaksOnOddInput)
{
    // 44.1 kHz: the bins end at 22050 Hz while the range goes on to 48 kHz.
    const auto points = eqdisplay::decimateSpectrum(Signal(1, 64, 1.0f), 44100.0, {20.0f, 48000.0f}, 32);
    // The loop below would pass on an empty list without checking anything, so the list is
    // required to hold points first.
    ASSERT_FALSE(points.empty());
    int beyond = 0;
    for (const auto& [hz, magnitude] : points)
    {
        // Repeats the mapping from frequency to bin: divide by half the sample rate plus 1, scale
        // by the 64 bins, round. Columns from roughly 21.9 kHz up round to 64, one past the last
        // bin. As every bin holds 1, any other column must show 1.
        const bool pastLastBin = juce::roundToInt(hz / 22051.0f * 64.0f) >= 64;
        EXPECT_EQ(magnitude, pastLastBin ? 0.0f : 1.0f) << hz;
        beyond += pastLastBin ? 1 : 0;
    }
    // Makes sure the zero branch was really taken. With 32 columns up to 48 kHz, columns 29 to 31
    // (about 23.1 kHz and above) lie past the bins.
    EXPECT_GT(beyond, 0);

    // No channels, no samples or no columns leave nothing to decimate, and each gives an empty
    // list.
    EXPECT_TRUE(eqdisplay::decimateSpectrum(Signal(), 48000.0, {20.0f, 20000.0f}, 100).empty());
    EXPECT_TRUE(eqdisplay::decimateSpectrum(Signal(1, 0), 48000.0, {20.0f, 20000.0f}, 100).empty());
    EXPECT_TRUE(eqdisplay::decimateSpectrum(Signal(1, 16, 1.0f), 48000.0, {20.0f, 20000.0f}, 0).empty());
    // One bin: every column maps to it or beyond.
    const auto one = eqdisplay::decimateSpectrum(Signal(1, 1, 0.5f), 48000.0, {20.0f, 20000.0f}, 50);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one.front().second, 0.5f);
}

// ---- grid and labels ------------------------------------------------------------------------------

TEST(EqualizerGrid, DecadeLinesStopBelowTheTopDecadesEnd)
{
    // Builds the expected lines as multiples 1 to perDecade of each decade start below the end.
    // All values are whole numbers that a float holds exactly, so the lists can be compared with
    // strict equality.
    const auto decades = [](float from, float to, int perDecade) {
        std::vector<float> result;
        for (float decade = from; decade < to; decade *= 10.0f)
            for (int k = 1; k <= perDecade; ++k)
                result.push_back(decade * static_cast<float>(k));
        return result;
    };
    std::vector<float> upTo10k{20, 30, 40, 50, 60, 70, 80, 90};
    for (float f : decades(100.0f, 10000.0f, 9))
        upTo10k.push_back(f);
    // The start of a range gets a line but its end does not: 20 is listed and 20000 is missing
    // here. With a top of 24000 the 20000 line appears below, and 100 to 1000 stops at 900.
    upTo10k.push_back(10000.0f);
    EXPECT_EQ(eqdisplay::gridFrequencies({20.0f, 20000.0f}), upTo10k);

    auto upTo20k = upTo10k;
    upTo20k.push_back(20000.0f);
    EXPECT_EQ(eqdisplay::gridFrequencies({20.0f, 24000.0f}), upTo20k);
    EXPECT_EQ(eqdisplay::gridFrequencies({100.0f, 1000.0f}),
              (std::vector<float>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
    // A range that ends at 10 Hz gets no lines at all, so the decade from 1 to 10 is not drawn.
    EXPECT_TRUE(eqdisplay::gridFrequencies({1.0f, 10.0f}).empty());
    // An unbounded top still ends.
    EXPECT_FALSE(eqdisplay::gridFrequencies({20.0f, std::numeric_limits<float>::infinity()}).empty());
}

TEST(EqualizerGrid, GainLinesAccumulateBelowOneAndAStepMustBePositive)
{
    // One twelfth as a float lies slightly above the exact value, so the twelfth sum passes 1 and
    // 11 lines remain. A step of zero or NaN would never reach 1, and the tiny step would need
    // about 10^12 lines, hence the cap at maxGridLines.
    const struct
    {
        const char* name;
        double step;
        std::size_t lines;
    } cases[] = {
        {"twelfths (as a float)", static_cast<double>(1.0f / 12.0f), 11},
        {"eighths", 0.125, 7},
        {"half", 0.5, 1},
        {"whole", 1.0, 0},
        {"zero", 0.0, 0},
        {"negative", -0.125, 0},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
        {"tiny", 1e-12, static_cast<std::size_t>(eqdisplay::maxGridLines)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eqdisplay::gridLines(c.step).size(), c.lines) << c.name;
    const auto eighths = eqdisplay::gridLines(0.125);
    // The first line is one step in and the last one step short of 1, so the edges of the display
    // get none. Eighths are exact in binary, which allows strict equality.
    EXPECT_EQ(eighths.front(), 0.125f);
    EXPECT_EQ(eighths.back(), 0.875f);
}

TEST(EqualizerGrid, AxisLabelsAreTheRoundedValuesAtEqualFractions)
{
    // Twelve steps over a span of 20 are 1.667 each: -10, -8.33, -6.67, -5 and so on, rounded for
    // the text. Both ends are labelled, which makes 13 labels.
    EXPECT_EQ(texts(eqdisplay::rangeLabels({-10.0f, 10.0f}, 1.0f / 12.0f)),
              (std::vector<std::string>{"-10", "-8", "-7", "-5", "-3", "-2", "0", "2", "3", "5", "7", "8", "10"}));
    EXPECT_EQ(texts(eqdisplay::rangeLabels({-5.0f, 5.0f}, 1.0f / 6.0f)),
              (std::vector<std::string>{"-5", "-3", "-2", "0", "2", "3", "5"}));
    EXPECT_EQ(texts(eqdisplay::rangeLabels({-90.0f, 0.0f}, 1.0f / 6.0f)),
              (std::vector<std::string>{"-90", "-75", "-60", "-45", "-30", "-15", "0"}));
    const auto labels = eqdisplay::rangeLabels({-10.0f, 10.0f}, 1.0f / 12.0f);
    EXPECT_EQ(labels.front().fraction, 0.0f);
    // The last fraction may carry rounding error from the step, so it is compared approximately,
    // yet the label at the end must not be lost to that error.
    EXPECT_FLOAT_EQ(labels.back().fraction, 1.0f);
    // A step of zero would never get from one end to the other, so it gives no labels.
    EXPECT_TRUE(eqdisplay::rangeLabels({-10.0f, 10.0f}, 0.0f).empty());
}

// ---- notes and keyboard ---------------------------------------------------------------------------

TEST(EqualizerNotes, NamesAndOctavesStartAtC)
{
    // Note 0 is A0, but the octave number changes at C, three semitones later: (note + 9) / 12 in
    // whole numbers gives 0 for note 2 (B0) and 1 for note 3 (C1). Numbers below 0 have no name.
    const struct
    {
        int note;
        const char* name;
    } cases[] = {
        {0, "A0"},  {1, "Bb0"}, {2, "B0"},  {3, "C1"},  {4, "C#1"}, {11, "Ab1"}, {12, "A1"},
        {38, "B3"}, {39, "C4"}, {48, "A4"}, {50, "B4"}, {62, "B5"},  {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EqualizerCurveEditor::noteName(c.note).toStdString(), c.name) << c.note;

    EqualizerCurveEditor editor;
    EXPECT_EQ(editor.noteNumber(440.0f), 48);
    EXPECT_EQ(editor.noteNumber(261.63f), 39);
    EXPECT_EQ(editor.noteNumber(27.5f), 0);
    // 25 Hz lies 1.65 semitones below A0 and rounds to -2; cutting off the fraction would give -1.
    // Such a number is valid, unlike noNote, which stands for input without a logarithm.
    EXPECT_EQ(editor.noteNumber(25.0f), -2);
    EXPECT_EQ(editor.noteNumber(0.0f), E::noNote);
    EXPECT_EQ(editor.noteNumber(-5.0f), E::noNote);
    EXPECT_EQ(editor.noteNumber(std::numeric_limits<float>::quiet_NaN()), E::noNote);
    EXPECT_FLOAT_EQ(editor.noteFrequency(48), 440.0f);
    EXPECT_FLOAT_EQ(editor.noteFrequency(0), 27.5f);
    // Tuning is the frequency of note 48, so after the change 432 Hz takes the number that 440 Hz
    // had.
    editor.tuning = 432.0f;
    EXPECT_EQ(editor.noteNumber(432.0f), 48);
}

TEST(EqualizerKeyboard, EveryNotesDotLandsOnAKeyOfItsKind)
{
    // At the product's display size, for every note in the range: a natural's dot on a white key,
    // an accidental's (name with # or b) on a black key.
    const int width = 404, height = 168;
    const juce::Range<float> range{20.0f, 20000.0f};
    EqualizerCurveEditor notes;
    int checked = 0;
    // The top of 20 kHz is note 114, so the loop runs over notes 0 to 113. The count after it
    // guards against a range that shrinks unnoticed.
    for (int note = 0; note < notes.noteNumber(range.getEnd()); ++note) // from A0
    {
        const auto strip = eqdisplay::keyboardStrip(width, height, range, 440.0f, note);
        const juce::String name = EqualizerCurveEditor::noteName(note);
        // The match is case sensitive, so the capital B of a natural such as B3 is not taken for a
        // flat sign.
        const bool accidental = name.containsAnyOf("#b");
        ASSERT_TRUE(strip.dot.has_value()) << name;
        const auto& keys = accidental ? strip.blackKeys : strip.whiteKeys;
        EXPECT_TRUE(keys.containsPoint(*strip.dot)) << name;
        // The black keys end 12 pixels above the bottom. A dot 16 pixels up therefore lies on
        // them, and one 5 pixels up lies in the part of the white keys below them.
        EXPECT_EQ(strip.dot->y, accidental ? height - 16.0f : height - 5.0f) << name;
        ++checked;
    }
    EXPECT_GT(checked, 110);

    // Keys stay inside the strip; about seven white keys per octave over ten octaves.
    const auto strip = eqdisplay::keyboardStrip(width, height, range, 440.0f, E::noNote);
    EXPECT_FALSE(strip.dot.has_value());
    const auto white = strip.whiteKeys.getBounds();
    const auto black = strip.blackKeys.getBounds();
    EXPECT_GE(white.getX(), 2.0f);
    EXPECT_LE(white.getRight(), width - 2.0f);
    EXPECT_FLOAT_EQ(white.getY(), height - 22.5f);
    EXPECT_FLOAT_EQ(white.getBottom(), height - 1.5f);
    EXPECT_FLOAT_EQ(black.getY(), height - 23.0f);
    EXPECT_FLOAT_EQ(black.getBottom(), height - 12.0f);
    // 20 Hz to 20 kHz spans log2(1000) = 9.97 octaves, and seven white keys in each make about
    // 69.8.
    EXPECT_NEAR(strip.whiteKeys.getNumRectangles(), 70, 4);

    // Nothing for a range or tuning that has no logarithm.
    EXPECT_TRUE(eqdisplay::keyboardStrip(width, height, {0.0f, 20000.0f}, 440.0f, 48).whiteKeys.isEmpty());
    EXPECT_TRUE(eqdisplay::keyboardStrip(width, height, range, 0.0f, 48).whiteKeys.isEmpty());
    EXPECT_TRUE(eqdisplay::keyboardStrip(width, height, {20.0f, std::numeric_limits<float>::infinity()}, 440.0f, 48)
                    .whiteKeys.isEmpty());
}
