// The adapter's translations that need no processor: host names and their limits, speaker types,
// host buffers to signal blocks.

#include "plugin/ChannelMapping.h"
#include "plugin/HostRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(HostRules, NameIsTheExecutableWithoutExtension)
{
    // Only the last dot ends the name, so "my.host.app.exe" keeps its inner dots. Both kinds of
    // separator are expected to work wherever the test runs, and an empty path gives an empty
    // name.
    const std::vector<std::pair<const char*, const char*>> cases = {
        { "C:\\Program Files\\Grass Valley\\EDIUS X\\EDIUS.exe", "EDIUS" },
        { "C:\\Tools\\my.host.app.exe", "my.host.app" },
        { "C:\\Tools\\.hidden", ".hidden" },            // the dot comes first: all of it
        { "C:\\Tools\\NoExtension", "NoExtension" },
        { "/usr/bin/reaper", "reaper" },                // POSIX paths: after the last "/"
        { "/home/olivier/bin/bitwig-studio", "bitwig-studio" },
        { "", "" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(juce::String(name), quen::hostNameFromPath(path)) << path;
}

TEST(HostRules, ChannelLimitAndLayoutRulesPerHost)
{
    struct Case
    {
        const char* path;
        int limit;
        bool equalLayouts;
    };
    // The two Premiere rows have the same executable name and differ only in the folder, so the
    // limit of 2 for CS6 has to come from the full path, not from the host name alone.
    const std::vector<Case> cases = {
        { "C:\\Program Files\\Steinberg\\Cubase 12\\Cubase12.exe", 14, false },
        { "C:\\Program Files\\Grass Valley\\EDIUS X\\EDIUS.exe", 2, false },        // capitals: case ignored
        { "C:\\Program Files\\Adobe\\Adobe Premiere Pro CS6\\Adobe Premiere Pro.exe", 2, false },
        { "C:\\Program Files\\Adobe\\Adobe Premiere Pro 2020\\Adobe Premiere Pro.exe", 14, false },
        { "C:\\ProgramData\\Ableton\\Live 11 Suite\\Program\\Ableton Live 11 Suite.exe", 14, true },
        { "C:\\Program Files\\Blackmagic Design\\DaVinci Resolve\\Resolve.exe", 14, false },
        { "/home/olivier/bin/reaper", 14, false },   // "live" in a folder name is not the host's name
    };
    for (const auto& c : cases)
    {
        // The second argument is the limit that applies when no rule lowers it: most rows get the
        // 14 back, the restricted hosts get 2.
        EXPECT_EQ(c.limit, quen::channelLimitForHost(c.path, 14)) << c.path;
        EXPECT_EQ(c.equalLayouts, quen::hostNeedsEqualLayouts(c.path)) << c.path;
    }
}

TEST(ChannelMapping, SpeakerTypesOfJuceChannels)
{
    using C = juce::AudioChannelSet;
    // Channels without a matching speaker type give 0. The mapping is not one to one: leftSurround
    // and leftSurroundRear both give 6, so a type cannot be turned back into its channel. Discrete
    // channels form an open range above discreteChannel0, which is why one of them is reached by a
    // cast.
    const std::vector<std::pair<C::ChannelType, int>> cases = {
        { C::unknown, 0 },       { C::left, 2 },          { C::right, 3 },         { C::centre, 4 },
        { C::LFE, 5 },           { C::leftSurround, 6 },  { C::rightSurround, 7 }, { C::leftCentre, 8 },
        { C::rightCentre, 9 },   { C::centreSurround, 10 }, { C::leftSurroundSide, 11 }, { C::rightSurroundSide, 12 },
        { C::topMiddle, 13 },    { C::topFrontLeft, 14 }, { C::topFrontCentre, 15 }, { C::topFrontRight, 16 },
        { C::topRearLeft, 17 },  { C::topRearCentre, 18 }, { C::topRearRight, 19 },
        { C::LFE2, 0 },          { C::leftSurroundRear, 6 }, { C::rightSurroundRear, 7 },
        { C::wideLeft, 0 },      { C::wideRight, 0 },
        { C::topSideLeft, 20 },  { C::topSideRight, 21 },   // TSL, TSR: left stays left
        { C::ambisonicACN0, 0 }, { C::ambisonicACN4, 0 }, { C::discreteChannel0, 0 },
        { static_cast<C::ChannelType>(C::discreteChannel0 + 5), 0 },
    };
    for (const auto& [type, speaker] : cases)
        EXPECT_EQ(speaker, quen::speakerTypeForChannel(type)) << C::getAbbreviatedChannelTypeName(type);
}

TEST(ChannelMapping, SignalFromAudioBufferCopiesEveryChannel)
{
    // 37 samples are no multiple of a usual vector width, so a copy that handles only whole
    // vectors would miss the last ones.
    juce::AudioBuffer<float> buffer(3, 37);
    // Each value names its place: channel 2, sample 5 holds 205. A swapped channel or a shifted
    // sample therefore shows, and whole numbers this small are exact in a float.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 37; ++i)
            buffer.setSample(c, i, 100.0f * c + i);

    const auto signal = quen::signalFromAudioBuffer(buffer);
    // The sizes are asserted, not just expected, because the loops below read through raw pointers
    // with them.
    ASSERT_EQ(3, signal.getNumChannels());
    ASSERT_EQ(37, signal.getNumSamples());
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 37; ++i)
            ASSERT_EQ(100.0f * c + i, signal.getReadPointer(c)[i]);

    buffer.setSample(1, 5, -1.0f);   // a copy, not a view
    EXPECT_EQ(105.0f, signal.getReadPointer(1)[5]);

    // Two channels of no samples still count as an empty signal.
    EXPECT_TRUE(quen::signalFromAudioBuffer(juce::AudioBuffer<float>(2, 0)).isEmpty());
}
TEST(ChannelFormats, FromJuceChannelSets)
{
    const auto format = quen::channelFormatFromChannelSet(juce::AudioChannelSet::create7point1point4(), 96000.0);
    EXPECT_EQ(96000.0, format.sampleRate);
    // 7 + 1 + 4 channels; the loop below indexes the format's arrays up to this count, so a
    // mismatch must stop the test.
    ASSERT_EQ(12, format.getNumChannels());
    const auto types = juce::AudioChannelSet::create7point1point4().getChannelTypes();
    for (int i = 0; i < 12; ++i)
    {
        // Entry i must belong to JUCE's channel i, so the order is kept. The expected value comes
        // from the mapping function itself; its numbers are pinned by the table test above.
        EXPECT_EQ(quen::speakerTypeForChannel(types[i]), format.speakerTypes[static_cast<std::size_t>(i)]);
        // Every channel needs a description, since it is dereferenced here, and its type must
        // agree with the separate list of types.
        EXPECT_EQ(format.speakerTypes[static_cast<std::size_t>(i)], format.descriptions[static_cast<std::size_t>(i)]->type);
    }
}
} // namespace
