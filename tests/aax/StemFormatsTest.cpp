// The stem-format table and its conversions: each of the 18 formats has its own JUCE channel set
// and is found again from it; auxiliary outputs are named by channel count alone.

#include "aax/StemFormats.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using quen::aax::StemFormat;

TEST(StemFormats, EveryFormatHasItsOwnChannelSetAndIsFoundFromIt)
{
    const auto& formats = quen::aax::stemFormats();
    std::set<StemFormat> seen;
    for (const auto& info : formats)
    {
        SCOPED_TRACE(info.name);
        EXPECT_TRUE(seen.insert(info.format).second) << "listed twice";
        EXPECT_FALSE(info.channelSet.isDisabled());
        EXPECT_EQ(info.format, quen::aax::stemFormatForChannelSet(info.channelSet));
        EXPECT_EQ(info.channelSet, quen::aax::channelSetOf(info.format));
    }
    EXPECT_EQ(StemFormat::none, quen::aax::stemFormatForChannelSet(juce::AudioChannelSet::disabled()));
    EXPECT_EQ(juce::AudioChannelSet::disabled(), quen::aax::channelSetOf(StemFormat::none));
    // Layouts without a stem format: a discrete pair, 7.1.4, fourth-order ambisonics.
    for (const auto& set : { juce::AudioChannelSet::discreteChannels(2), juce::AudioChannelSet::create7point1point4(),
                             juce::AudioChannelSet::ambisonic(4) })
        EXPECT_FALSE(quen::aax::stemFormatForChannelSet(set).has_value()) << set.getDescription();

    // JUCE's order: the basic formats first, the 7.0.2 and 7.1.2 formats, the ambisonic ones last.
    EXPECT_EQ(StemFormat::mono, formats.front().format);
    EXPECT_EQ(StemFormat::surround71Dts, formats[12].format);
    EXPECT_EQ(StemFormat::immersive702, formats[13].format);
    EXPECT_EQ(StemFormat::ambisonics3, formats.back().format);
    for (std::size_t i = 0; i < formats.size(); ++i)
        EXPECT_EQ(i < 13, formats[i].basic) << formats[i].name;
}

TEST(StemFormats, AuxiliaryOutputsByChannelCount)
{
    const std::vector<std::pair<int, std::optional<StemFormat>>> cases = {
        { 0, StemFormat::none },        { 1, StemFormat::mono },           { 2, StemFormat::stereo },
        { 3, StemFormat::lcr },         { 4, StemFormat::quad },           { 5, StemFormat::surround50 },
        { 6, StemFormat::surround51 },  { 7, StemFormat::surround70Dts },  { 8, StemFormat::surround71Dts },
        { 9, StemFormat::immersive702 }, { 10, StemFormat::immersive712 }, { 11, std::nullopt },
        { 16, StemFormat::ambisonics3 }, { 25, std::nullopt },             { 64, std::nullopt },
    };
    for (const auto& [count, format] : cases)
        EXPECT_EQ(format, quen::aax::stemFormatForChannelCount(count)) << count << " channels";
}
} // namespace
