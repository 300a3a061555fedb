// Channel formats: the speaker table, the standard layouts, shared descriptions and matching.

#include "framework/ChannelFormat.h"
#include "framework/Translation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace quen::audio;

// Reads the descriptions rather than the type codes, so a comparison also checks that the two
// lists are in step.
std::vector<std::string> abbreviations(const ChannelFormat& f)
{
    std::vector<std::string> out;
    for (const auto& d : f.descriptions)
        out.push_back(d->abbreviation);
    return out;
}

TEST(SpeakerDescription, TableRows)
{
    struct Case
    {
        int code;
        const char* abbreviation;
        const char* name;
        float x, y, z, lfe;
    };
    // In these rows x runs from -1 at the left to 1 at the right, y from -1 at the rear to 1 in
    // front, and z is 1 for the top speakers. The lfe value is -1 except for code 5.
    const Case cases[] = {
        {0, "N/A", "Undefined", 0, 0, 0, -1},
        {1, "M", "Mono", 0, 1, 0, -1},
        {2, "L", "Left", -1, 1, 0, -1},
        {4, "C", "Center", 0, 1, 0, -1},
        {5, "LFE", "Low frequency effects", 0, -1, 0, 120},
        {8, "LC", "Left of center", -0.5f, 1, 0, -1},
        {12, "SR", "Side right", 1, 0, 0, -1},
        {13, "TM", "Top middle", 0, 0, 1, -1},
        {17, "TRL", "Top rear left", -1, -1, 1, -1},
        {21, "TSR", "Top side right", 1, 0, 1, -1},
        {22, "N/A", "Undefined", 0, 0, 0, -1}, // outside the table
        {-3, "N/A", "Undefined", 0, 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        const SpeakerDescription d(c.code);
        // A code outside the table is kept as given although the other fields fall back to the
        // undefined row, so 22 and -3 read back unchanged.
        EXPECT_EQ(c.code, d.type);
        EXPECT_EQ(c.abbreviation, d.abbreviation) << c.code;
        EXPECT_EQ(c.name, d.name) << c.code;
        EXPECT_EQ(c.x, d.x) << c.code;
        EXPECT_EQ(c.y, d.y) << c.code;
        EXPECT_EQ(c.z, d.z) << c.code;
        EXPECT_EQ(c.lfe, d.lfeFrequency) << c.code;
    }
}

TEST(SpeakerDescription, NameTranslatedWhenMade)
{
    // Translates one word and returns all others as they are.
    quen::editing::setTranslationFunction([](const std::string& s) { return s == "Center" ? std::string("Mitte") : s; });
    const SpeakerDescription translated(4);
    // The hook is global, so it is cleared before the checks and cannot reach other tests. The
    // first description must still say Mitte, as its name was fixed when it was made; one made
    // afterwards gets the plain name.
    quen::editing::setTranslationFunction(nullptr);
    EXPECT_EQ("Mitte", translated.name);
    EXPECT_EQ("Center", SpeakerDescription(4).name);
}

TEST(ChannelFormat, StandardLayouts)
{
    struct Case
    {
        int count;
        std::vector<int> codes;
    };
    // The order of the codes is the channel order. Counts 5 and 6, 7 and 8, and 9 and 10 differ
    // only in code 5, the LFE, which the even count has after the center.
    const Case cases[] = {
        {1, {1}},
        {2, {2, 3}},
        {3, {2, 3, 4}},
        {4, {2, 3, 6, 7}},
        {5, {2, 3, 4, 6, 7}},
        {6, {2, 3, 4, 5, 6, 7}},
        {7, {2, 3, 4, 6, 7, 11, 12}},
        {8, {2, 3, 4, 5, 6, 7, 11, 12}},
        {9, {2, 3, 4, 6, 7, 11, 12, 20, 21}},
        {10, {2, 3, 4, 5, 6, 7, 11, 12, 20, 21}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        ChannelFormat f;
        f.setDefaultLayout(c.count);
        EXPECT_EQ(c.codes, f.speakerTypes) << c.count;
        // The loop indexes the descriptions by the number of codes, so a shorter list must stop
        // the test here.
        ASSERT_EQ(c.codes.size(), f.descriptions.size());
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(c.codes[i], f.descriptions[i]->type);
    }

    ChannelFormat six;
    six.setDefaultLayout(6);
    EXPECT_EQ((std::vector<std::string>{"L", "R", "C", "LFE", "LS", "RS"}), abbreviations(six));
}

TEST(ChannelFormat, OtherCountsKeepTheirCodes)
{
    ChannelFormat f;
    f.setDefaultLayout(2);
    // Twelve has no standard layout: the list grows from two, the stereo codes stay in front and
    // the ten new channels get code 0.
    f.setDefaultLayout(12);
    ASSERT_EQ(12, f.getNumChannels());
    EXPECT_EQ(2, f.speakerTypes[0]);
    EXPECT_EQ(3, f.speakerTypes[1]);
    for (int i = 2; i < 12; ++i)
        EXPECT_EQ(0, f.speakerTypes[static_cast<std::size_t>(i)]);
    EXPECT_EQ("N/A", f.descriptions[11]->abbreviation);
}

TEST(ChannelFormat, SetSpeakerType)
{
    ChannelFormat f;
    f.setDefaultLayout(2);
    f.setSpeakerType(1, 4);
    EXPECT_EQ((std::vector<int>{2, 4}), f.speakerTypes);
    EXPECT_EQ("C", f.descriptions[1]->abbreviation);
    // With two channels the valid indices are 0 and 1, so 2 is the first one past the end. Both
    // bad indices must throw rather than extend the list.
    EXPECT_THROW(f.setSpeakerType(2, 4), std::out_of_range);
    EXPECT_THROW(f.setSpeakerType(-1, 4), std::out_of_range);
}

TEST(ChannelFormat, CopiesShareDescriptionsAndMatchIgnoresThem)
{
    ChannelFormat a;
    a.setDefaultLayout(2);
    a.sampleRate = 48000.0;
    ChannelFormat b = a;
    // Compares pointers, not contents: the copy refers to the same description object.
    EXPECT_EQ(a.descriptions[0], b.descriptions[0]); // shared
    b.updateSpeakerDescriptions();
    // Rebuilding gives b objects of its own and leaves those of a in place; matches must still
    // hold, as types and rate are equal.
    EXPECT_NE(a.descriptions[0], b.descriptions[0]);
    EXPECT_TRUE(a.matches(b));
    b.sampleRate = 44100.0;
    EXPECT_FALSE(a.matches(b));
    b.sampleRate = 48000.0;
    // The rate is equal again and the descriptions are not rebuilt, so only the type code can
    // cause the mismatch.
    b.speakerTypes[1] = 4;
    EXPECT_FALSE(a.matches(b));
    EXPECT_TRUE(ChannelFormat().matches(ChannelFormat()));
}
} // namespace
