// Guid: the text form both ways, free dash placement, shortened groups and invalid texts.

#include "framework/Guid.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace
{
using quen::Guid;

TEST(Guid, TextForm)
{
    EXPECT_EQ("00000000-0000-0000-0000000000000000", Guid().toString());
    const Guid id(0x12ab, 0x1, 0xa, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    EXPECT_EQ("000012ab-0001-000a-0011223344556677", id.toString());
    EXPECT_EQ("ffffffff-ffff-ffff-ffffffffffffffff",
              Guid(0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}).toString());
}

TEST(Guid, RoundTripsAndEquality)
{
    std::mt19937 random(7);
    for (int i = 0; i < 100; ++i)
    {
        Guid id(static_cast<std::uint32_t>(random()), static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()), {});
        for (auto& b : id.data4)
            b = static_cast<std::uint8_t>(random());
        const std::string text = id.toString();
        ASSERT_EQ(35u, text.size());
        EXPECT_EQ(id, Guid::fromString(text)) << text;
    }
    Guid a(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});
    Guid b = a;
    b.data4[7] = 12;
    EXPECT_FALSE(a == b);
}

TEST(Guid, DashesAnywhereAndEitherCase)
{
    const Guid expected(0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    EXPECT_EQ(expected, Guid::fromString("0011223344556677-8899-aabbccddeeff"));
    EXPECT_EQ(expected, Guid::fromString("00112233445566778899AABBCCDDEEFF"));
    EXPECT_EQ(expected, Guid::fromString("-0-0112233-4455-6677-8899aabbccddeeff--"));
    // Digits past the 32nd are not read.
    EXPECT_EQ(expected, Guid::fromString("00112233-4455-6677-8899aabbccddeeff0123"));
}

TEST(Guid, ShortTexts)
{
    const std::string full = "00112233445566778899aabbccddeeff";
    // 31 digits: the last byte comes from the one digit left.
    EXPECT_EQ(0x0f, Guid::fromString(full.substr(0, 31)).data4[7]);
    // 30 digits: the last group is empty.
    EXPECT_THROW(Guid::fromString(full.substr(0, 30)), std::invalid_argument);
    // Fewer: the digits end before a group starts.
    EXPECT_THROW(Guid::fromString(full.substr(0, 29)), std::out_of_range);
    EXPECT_THROW(Guid::fromString(full.substr(0, 10)), std::out_of_range);
}

TEST(Guid, InvalidTexts)
{
    struct Case
    {
        const char* text;
        bool invalidArgument; // otherwise out_of_range
    };
    const Case cases[] = {
        {"", true},
        {"---", true},
        {"zz112233-4455-6677-8899aabbccddeeff", true},
        {"00112233-zz55-6677-8899aabbccddeeff", true},
        {"00112233-4455-6677-8899aabbccddeegg", true},
        {"00112233", true},   // the second group is empty
        {"0011", false},      // the first group shortened, the second never starts
    };
    for (const Case& c : cases)
    {
        try
        {
            Guid::fromString(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_TRUE(c.invalidArgument) << c.text;
            EXPECT_STREQ("invalid stoul argument", e.what());
        }
        catch (const std::out_of_range&)
        {
            EXPECT_FALSE(c.invalidArgument) << c.text;
        }
    }
}
} // namespace
