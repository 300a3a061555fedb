// Channel format conversion: matrices from speaker positions, mid/side, pass-through cases, and
// failed set-ups or mismatched matrices that must neither crash nor mix with a stale matrix.

#include "framework/ChannelFormatConversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace quen::audio;

// Sets the speaker types directly, which leaves the descriptions alone until they are rebuilt. The
// shared default rate means two layouts differ in sample rate only where a test asks for it.
ChannelFormat layout(std::vector<int> types, double sampleRate = 48000.0)
{
    ChannelFormat format;
    format.speakerTypes = std::move(types);
    format.updateSpeakerDescriptions();
    format.sampleRate = sampleRate;
    return format;
}

// Copies a matrix so that result[j][k] is the weight of input k in output j: channels of the
// Signal are outputs, samples are inputs. An empty matrix gives an empty result.
std::vector<std::vector<float>> rows(const Signal<>& m)
{
    std::vector<std::vector<float>> result;
    for (int j = 0; j < m.getNumChannels(); ++j)
        result.emplace_back(m.getReadPointer(j), m.getReadPointer(j) + m.getNumSamples());
    return result;
}

// The first row sets the sample count for the whole block, so there must be at least one row and
// none may be longer than the first.
Signal<> block(const std::vector<std::vector<float>>& channels)
{
    Signal<> s(static_cast<int>(channels.size()), static_cast<int>(channels[0].size()));
    for (std::size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), s.getWritePointer(static_cast<int>(c)));
    return s;
}

TEST(ChannelFormatConversion, MatricesFollowTheSpeakerPositions)
{
    const std::vector<int> stereo = {speakerLeft, speakerRight};
    const std::vector<int> surround51 = {speakerLeft, speakerRight, speakerCenter, speakerLfe, speakerLeftSurround, speakerRightSurround};
    struct Case
    {
        const char* what;
        std::vector<int> input, output;
        std::vector<std::vector<float>> matrix;
    };
    // Rows are outputs and columns are inputs, in the order of the type lists. In these cases a
    // row that has weight splits it evenly and sums to one: the left output of 5.1 to stereo takes
    // left, center, LFE and left surround at 0.25 each.
    const Case cases[] = {
        {"stereo to stereo", stereo, stereo, {{1, 0}, {0, 1}}},
        {"stereo to mono", stereo, {speakerMono}, {{0.5f, 0.5f}}},
        {"5.1 to stereo (no depth: both outputs in front)", surround51, stereo,
         {{0.25f, 0, 0.25f, 0.25f, 0.25f, 0}, {0, 0.25f, 0.25f, 0.25f, 0, 0.25f}}},
        {"stereo to quad (depth: the rear gets nothing from the front)", stereo,
         {speakerLeft, speakerRight, speakerLeftSurround, speakerRightSurround}, {{1, 0}, {0, 1}, {0, 0}, {0, 0}}},
        {"mono to stereo", {speakerMono}, stereo, {{1}, {1}}},
    };
    for (const Case& c : cases)
    {
        // A new converter for each case, so no matrix carries over from the case before.
        ChannelFormatConversion converter;
        ASSERT_TRUE(converter.setFormats(layout(c.input), layout(c.output))) << c.what;
        const auto matrix = rows(converter.getMatrix());
        // The loops below run over the actual matrix and index the expected one, so the row counts
        // must agree first.
        ASSERT_EQ(c.matrix.size(), matrix.size()) << c.what;
        for (std::size_t j = 0; j < matrix.size(); ++j)
            for (std::size_t k = 0; k < matrix[j].size(); ++k)
                EXPECT_FLOAT_EQ(c.matrix[j][k], matrix[j][k]) << c.what << " [" << j << "][" << k << "]";
    }

    ChannelFormatConversion converter;
    converter.setFormats(layout(surround51), layout(stereo));
    // The inputs are distinct powers of two, so a sum tells exactly which channels went into it:
    // left is 0.25 * 29 = 7.25 and right is 0.25 * 46 = 11.5.
    const Signal<> y = converter.process(block({{1}, {2}, {4}, {8}, {16}, {32}}), false);
    ASSERT_EQ(2, y.getNumChannels());
    EXPECT_FLOAT_EQ(0.25f * (1 + 4 + 8 + 16), y.getReadPointer(0)[0]);
    EXPECT_FLOAT_EQ(0.25f * (2 + 4 + 8 + 32), y.getReadPointer(1)[0]);
    EXPECT_EQ("Channel format converter", converter.getName());
}

TEST(ChannelFormatConversion, MidSideIsItsOwnInverse)
{
    ChannelFormatConversion converter;
    converter.setFormats(layout({speakerLeft, speakerRight}), layout({speakerLeft, speakerRight}));
    // Must follow setFormats, which has just made the identity matrix for stereo to stereo; this
    // call replaces it.
    converter.setMidSideMatrix();
    const Signal<> midSide = converter.process(block({{1, 0.5f}, {0, -0.25f}}), false);
    // With s = 0.7071 the matrix is {{s, s}, {s, -s}}, so left 1 and right 0 give s in both
    // outputs.
    EXPECT_FLOAT_EQ(0.70710677f, midSide.getReadPointer(0)[0]);
    EXPECT_FLOAT_EQ(0.70710677f, midSide.getReadPointer(1)[0]);
    const Signal<> back = converter.process(midSide, false);
    // Applying the matrix twice gives s * (s + s) = 1 for the left and s * (s - s) = 0 for the
    // right. The factor is rounded, so the way back is compared with an absolute tolerance; a
    // relative one would be far too strict near zero.
    EXPECT_NEAR(1.0f, back.getReadPointer(0)[0], 1e-6f);
    EXPECT_NEAR(0.0f, back.getReadPointer(1)[0], 1e-6f);
    EXPECT_NEAR(0.5f, back.getReadPointer(0)[1], 1e-6f);
    EXPECT_NEAR(-0.25f, back.getReadPointer(1)[1], 1e-6f);
}

// processInto mixes as process does, into the caller's block, whose storage it keeps when the
// block is private and large enough (the engine's audio thread keeps one such block).
TEST(ChannelFormatConversion, ProcessIntoReusesTheCallersBlock)
{
    ChannelFormatConversion converter;
    converter.setFormats(layout({speakerLeft, speakerRight}), layout({speakerLeft, speakerRight}));
    converter.setMidSideMatrix();
    const Signal<> x = block({{1, 0.5f, -2}, {0, -0.25f, 3}});
    // Eight samples are more than the three to be mixed, so the storage can be kept. The fill
    // value 9 would show up wherever the mix failed to overwrite it.
    Signal<> out(2, 8, 9.0f);
    const float* storage = out.getReadPointer(0);
    converter.processInto(x, out);
    // The same address means the mix went into the existing storage, while the sample count still
    // shrinks from 8 to 3.
    EXPECT_EQ(storage, out.getReadPointer(0));
    ASSERT_EQ(3, out.getNumSamples());
    const Signal<> expected = converter.process(x, false);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(expected.getReadPointer(c)[i], out.getReadPointer(c)[i]);
    // An empty input must also empty the output, or the caller would go on to use the previous
    // mix.
    converter.processInto(Signal<>(), out);
    EXPECT_EQ(0, out.getNumSamples());
}

TEST(ChannelFormatConversion, BypassAndEmptyBlocksPassUnchanged)
{
    ChannelFormatConversion converter;
    // Stereo to mono, so a real conversion would return a new one-channel block. Shared storage
    // with the two-channel input therefore proves that nothing was mixed.
    converter.setFormats(layout({speakerLeft, speakerRight}), layout({speakerMono}));
    const Signal<> noSamples(2, 0);
    EXPECT_TRUE(converter.process(noSamples, false).sharesStorageWith(noSamples));
    const Signal<> x = block({{1, 2}, {3, 4}});
    EXPECT_TRUE(converter.process(x, true).sharesStorageWith(x));
    EXPECT_TRUE(converter.process(Signal<>(), false).isEmpty());
}

// Different sample rates are refused, every time they are offered; the matrix of the earlier
// formats is not applied to blocks of the new ones.
TEST(ChannelFormatConversion, AFailedSetUpStaysFailed)
{
    ChannelFormatConversion converter;
    // Leaves a valid matrix of {0.5, 0.5} behind, which the refused set-up below has to discard.
    ASSERT_TRUE(converter.setFormats(layout({speakerLeft, speakerRight}), layout({speakerMono})));
    const ChannelFormat input = layout({speakerLeft, speakerRight, speakerCenter}, 44100.0);
    const ChannelFormat output = layout({speakerLeft, speakerRight}, 48000.0);
    EXPECT_FALSE(converter.setFormats(input, output));
    // The same pair again: a shortcut for unchanged formats must not turn the earlier refusal into
    // a success.
    EXPECT_FALSE(converter.setFormats(input, output));
    // The refused formats are stored all the same; only the matrix is dropped.
    EXPECT_EQ(44100.0, converter.getInputFormat().sampleRate);
    EXPECT_TRUE(converter.getMatrix().isEmpty());

    const Signal<> y = converter.process(block({{1}, {2}, {3}}), false);
    // The channel count follows the new output format, and without a matrix both channels are
    // silent. The old matrix would have given 0.5 * 1 + 0.5 * 2 = 1.5 in the first.
    ASSERT_EQ(2, y.getNumChannels());
    EXPECT_EQ(0.0f, y.getReadPointer(0)[0]);
    EXPECT_EQ(0.0f, y.getReadPointer(1)[0]);

    // Only the input rate changes to 48000, which is enough to recover. The second call offers
    // unchanged formats and must report success too.
    EXPECT_TRUE(converter.setFormats(layout({speakerLeft, speakerRight, speakerCenter}), output));
    EXPECT_TRUE(converter.setFormats(layout({speakerLeft, speakerRight, speakerCenter}), output));
    EXPECT_FLOAT_EQ(0.5f * (1 + 3), converter.process(block({{1}, {2}, {3}}), false).getReadPointer(0)[0]);
}

// The matrix, the formats and the block may disagree (a mid/side matrix on a six-channel format, a
// block with fewer channels than its format): only what all of them have is mixed.
TEST(ChannelFormatConversion, MixesOnlyWhatTheMatrixAndTheBlockBothHave)
{
    ChannelFormatConversion converter;
    const ChannelFormat six = layout({speakerLeft, speakerRight, speakerCenter, speakerLfe, speakerLeftSurround, speakerRightSurround});
    converter.setFormats(six, six);
    converter.setMidSideMatrix();
    // The mid/side matrix covers the first two channels only. The fives lie outside it and would
    // appear in outputs 2 to 5 if the identity matrix from setFormats were still in use.
    const Signal<> y = converter.process(block({{1}, {1}, {5}, {5}, {5}, {5}}), false);
    ASSERT_EQ(6, y.getNumChannels());
    // Equal left and right add up in the mid, 2 * 0.7071 = 1.4142, and cancel in the side.
    EXPECT_FLOAT_EQ(2 * 0.70710677f, y.getReadPointer(0)[0]);
    EXPECT_FLOAT_EQ(0.0f, y.getReadPointer(1)[0]);
    for (int j = 2; j < 6; ++j)
        EXPECT_EQ(0.0f, y.getReadPointer(j)[0]) << j;

    ChannelFormatConversion stereo;
    stereo.setFormats(layout({speakerLeft, speakerRight}), layout({speakerMono}));
    const Signal<> mono = stereo.process(block({{2, 4}}), false); // one channel of a stereo format
    ASSERT_EQ(1, mono.getNumChannels());
    // The missing right channel adds nothing and the left keeps its weight of 0.5 without
    // rescaling, so 2 and 4 become 1 and 2.
    EXPECT_FLOAT_EQ(1.0f, mono.getReadPointer(0)[0]);
    EXPECT_FLOAT_EQ(2.0f, mono.getReadPointer(0)[1]);
}
} // namespace
