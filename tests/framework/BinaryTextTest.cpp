// The binary-data text of preset files: known encodings, a bit-level reference for random blocks,
// and the refusal of every text that does not carry exactly the bytes it states.

#include "framework/BinaryText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using quen::files::fromBinaryText;
using quen::files::toBinaryText;

std::vector<char> toVector(const std::string& s)
{
    return std::vector<char>(s.begin(), s.end());
}

// Direct reading of the form: bit k of the bit string is bit (k mod 8) of byte (k div 8); each
// character takes the next six bits, its first bit the least significant.
std::string referenceText(const std::vector<char>& bytes)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const std::size_t bits = bytes.size() * 8;
    std::string text = std::to_string(bytes.size()) + ".";
    for (std::size_t start = 0; start < bits; start += 6)
    {
        int value = 0;
        for (std::size_t b = 0; b < 6 && start + b < bits; ++b)
        {
            const std::size_t k = start + b;
            const int bit = (static_cast<unsigned char>(bytes[k / 8]) >> (k % 8)) & 1;
            value |= bit << b;
        }
        text += alphabet[static_cast<std::size_t>(value)];
    }
    return text;
}

TEST(BinaryText, KnownEncodings)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {std::string("\x01\x02", 2), "2.AH."},
        {"abc", "3.gI1X"},
        {"", "0."},
        {std::string(1, '\xff'), "1.+C"},
        {std::string(3, '\0'), "3....."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.text, toBinaryText(c.bytes.data(), c.bytes.size())) << c.text;
        const auto decoded = fromBinaryText(c.text);
        ASSERT_TRUE(decoded.has_value()) << c.text;
        EXPECT_EQ(toVector(c.bytes), *decoded) << c.text;
    }
}

TEST(BinaryText, RandomBlocksMatchTheBitReferenceAndRoundTrip)
{
    std::mt19937 random(7);
    for (int size : {1, 2, 3, 4, 5, 6, 7, 31, 32, 33, 1000, 4099})
    {
        std::vector<char> bytes(static_cast<std::size_t>(size));
        for (auto& b : bytes)
            b = static_cast<char>(random() & 0xff);
        const std::string text = toBinaryText(bytes.data(), bytes.size());
        EXPECT_EQ(referenceText(bytes), text) << size;
        const auto decoded = fromBinaryText(text);
        ASSERT_TRUE(decoded.has_value()) << size;
        EXPECT_EQ(bytes, *decoded) << size;
    }
}

TEST(BinaryText, RefusesTextsThatDoNotCarryTheirCount)
{
    const std::string four = toBinaryText("wxyz", 4); // "4." and six characters
    const std::string characters = four.substr(2);
    const char* const refused[] = {
        "",
        "abc",                        // no dot
        ".AH.",                       // no count
        "-2.AH.",                     // negative count
        "+2.AH.",                     // signed count
        " 2.AH.",                     // blank before the count
        "2x.AH.",                     // count with a letter
        "3.AH.",                      // count larger than the characters carry
        "1.AH.",                      // more characters than the count needs
        "2.AH",                       // last character missing
        "2.A H",                      // blank inside the characters
        "2.A-.",                      // character outside the alphabet
        "2.A\xc3\xa9.",               // non-ASCII character
        "4294967298.AH.",             // count wraps to 2 in 32 bits
        "18446744073709551618.AH.",   // count wraps to 2 in 64 bits
        "16777217.",                  // one byte over the cap, no characters
        "99999999999999999999999999999999.", // far over the cap
    };
    for (const char* text : refused)
        EXPECT_FALSE(fromBinaryText(text).has_value()) << '"' << text << '"';

    EXPECT_TRUE(fromBinaryText(four).has_value());
    EXPECT_FALSE(fromBinaryText("5." + characters).has_value());
    EXPECT_FALSE(fromBinaryText(four + "A").has_value());
}

TEST(BinaryText, TheCapIsInclusiveAndAdjustable)
{
    const std::vector<char> bytes(100, 'q');
    const std::string text = toBinaryText(bytes.data(), bytes.size());
    EXPECT_TRUE(fromBinaryText(text, 100).has_value());
    EXPECT_FALSE(fromBinaryText(text, 99).has_value());

    // A count at the default cap is read as a count (and then refused for its missing characters),
    // one above it is refused from the digits alone.
    EXPECT_EQ(std::size_t{16777216}, quen::files::maxBinaryTextBytes);
    const std::string atCap = std::to_string(quen::files::maxBinaryTextBytes) + ".";
    EXPECT_FALSE(fromBinaryText(atCap).has_value());
}
} // namespace
