// Variant: text and byte forms of every held type, the exact type match of get, shared holders,
// and the conversion failures that keep the value.

#include "framework/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using quen::editing::UILanguage;

// Takes ints so that bytes above 127 can be listed plainly: 0xff in a braced list of char would be
// a narrowing error where char is signed. The cast keeps the low eight bits.
std::vector<char> bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Passes only when get throws a runtime_error with exactly this message. FAIL records the failure
// and returns from this helper, not from the calling test; an exception of another type escapes to
// googletest, which fails the test.
template <typename T>
void expectThrowsWithText(const Variant& v, const char* text)
{
    try
    {
        (void)v.get<T>();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(text, e.what());
    }
}

TEST(Variant, TextAndBytesPerType)
{
    struct Case
    {
        const char* what;
        Variant value;
        std::string text;
        std::vector<char> binary;
    };
    // The expected bytes are the value's memory in little-endian order. 258 is 0x00000102 and
    // gives 2, 1, 0, 0; 4000000000 is 0xee6b2800 and gives 00, 28, 6b, ee. A language is written
    // as its number, in four bytes like an int.
    const Case cases[] = {
        {"bool true", Variant(true), "1", bytes({1})},
        {"bool false", Variant(false), "0", bytes({0})},
        {"int", Variant(-1), "-1", bytes({0xff, 0xff, 0xff, 0xff})},
        {"int 258", Variant(258), "258", bytes({2, 1, 0, 0})},
        {"unsigned", Variant(4000000000u), "4000000000", bytes({0x00, 0x28, 0x6b, 0xee})},
        {"float", Variant(0.5f), "0.500000", bytes({0, 0, 0, 0x3f})},
        {"float 0.1", Variant(0.1f), "0.100000", bytes({0xcd, 0xcc, 0xcc, 0x3d})},
        {"double", Variant(-2.25), "-2.250000", bytes({0, 0, 0, 0, 0, 0, 0x02, 0xc0})},
        {"text", Variant(std::string("abc")), "abc", bytes({'a', 'b', 'c'})},
        {"empty text", Variant(std::string()), "", {}},
        {"language", Variant(UILanguage::japanese), "7", bytes({7, 0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, c.value.toString()) << c.what;
        EXPECT_EQ(c.binary, c.value.toBinary()) << c.what;
    }
}

// A value read back from its own text or bytes into a holder of the same type holding something
// else gives the value again.
template <typename T>
void expectRoundTrips(T value, T other)
{
    Variant source(value);
    Variant fromText(other);
    // The text is parsed as the type the holder already has, so the target must start with a T. It
    // must also start with a different value, or a fromString that did nothing would pass.
    fromText.fromString(source.toString());
    EXPECT_EQ(value, fromText.get<T>()) << source.toString();
    Variant fromBytes(other);
    fromBytes.fromBinary(source.toBinary());
    EXPECT_EQ(value, fromBytes.get<T>()) << source.toString();
}

TEST(Variant, RoundTripsThroughTextAndBytes)
{
    expectRoundTrips(true, false);
    expectRoundTrips(false, true);
    expectRoundTrips(std::numeric_limits<int>::min(), 0);
    expectRoundTrips(std::numeric_limits<int>::max(), 0);
    // Only the top bit is set, so a reader limited to the range of int would refuse this text.
    expectRoundTrips(2147483648u, 0u); // above the largest int
    expectRoundTrips(std::numeric_limits<unsigned int>::max(), 0u);
    // The comparison is exact, so the floating-point values here must survive a text form of six
    // decimals. 2.5 and -1024.25 do; 1.0 / 3.0 would not.
    expectRoundTrips(2.5f, 0.0f);
    expectRoundTrips(-1024.25, 0.0);
    // The two escaped bytes are one UTF-8 character, and the spaces show that the text is taken
    // whole, not up to the first blank.
    expectRoundTrips(std::string("r\xc3\xa9verb with spaces"), std::string("x"));
    expectRoundTrips(UILanguage::traditionalChinese, UILanguage::english);
}

TEST(Variant, NumbersFromText)
{
    Variant b(false);
    // A bool is read as a number, and a number other than 0 counts as true, so "2" works although
    // toString writes only "0" or "1".
    b.fromString("2");
    EXPECT_TRUE(b.get<bool>());
    b.fromString("0");
    EXPECT_FALSE(b.get<bool>());

    Variant f(0.0f);
    f.fromString("2.5");
    EXPECT_EQ(2.5f, f.get<float>());

    // Negative text stores the same 32 bits in an unsigned holder.
    Variant u(0u);
    u.fromString("-1");
    EXPECT_EQ(0xffffffffu, u.get<unsigned int>());

    // The precision of the text form is six decimals.
    Variant d(0.0);
    d.fromString(Variant(1.0 / 3.0).toString());
    EXPECT_EQ(0.333333, d.get<double>());
}

TEST(Variant, BadTextThrowsAndKeepsTheValue)
{
    struct Case
    {
        Variant value;
        std::string text;
        bool invalid; // invalid_argument, otherwise out_of_range
        const char* message;
    };
    // The limits are tested one step outside: 2147483648 for int, 4294967296 for unsigned. 1e39
    // fits a double but not a float, whose largest value is about 3.4e38, so a float holder needs
    // a range check of its own; 1e999 is too large even for a double. The messages name stoi for
    // unsigned and language holders too, and stod for float.
    const Case cases[] = {
        {Variant(true), "abc", true, "invalid stoi argument"},
        {Variant(5), "", true, "invalid stoi argument"},
        {Variant(5), "2147483648", false, "stoi argument out of range"},
        {Variant(5), "-2147483649", false, "stoi argument out of range"},
        {Variant(5u), "4294967296", false, "stoi argument out of range"},
        {Variant(5u), "99999999999999999999", false, "stoi argument out of range"},
        {Variant(UILanguage::german), "x", true, "invalid stoi argument"},
        {Variant(1.5f), "z1", true, "invalid stod argument"},
        {Variant(1.5f), "1e39", false, "stod argument out of range"},
        {Variant(1.5), "1e999", false, "stod argument out of range"},
    };
    for (const Case& c : cases)
    {
        Variant v = c.value;
        // The copy above shares its holder with the case, so c.value would change along with v and
        // cannot serve as the reference. The bytes are a separate snapshot.
        const std::vector<char> before = v.toBinary();
        try
        {
            v.fromString(c.text);
            // Unlike FAIL, this does not leave the test, so the byte check below and the remaining
            // cases still run.
            ADD_FAILURE() << "no exception for " << c.text;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_TRUE(c.invalid) << c.text;
            EXPECT_STREQ(c.message, e.what());
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_FALSE(c.invalid) << c.text;
            EXPECT_STREQ(c.message, e.what());
        }
        EXPECT_EQ(before, v.toBinary()) << c.text;
    }
}

TEST(Variant, BoolFromEveryByte)
{
    for (int byte = 0; byte < 256; ++byte)
    {
        // Starts from the opposite of the expected result (true for byte 0, false for the others),
        // so a fromBinary that left the value alone would fail for every byte.
        Variant v(byte == 0);
        v.fromBinary({static_cast<char>(byte)});
        const bool value = v.get<bool>();
        EXPECT_EQ(byte != 0, value) << byte;
        // A well-formed bool: its byte form is exactly 0 or 1.
        EXPECT_EQ(bytes({byte != 0 ? 1 : 0}), v.toBinary()) << byte;
    }
}

TEST(Variant, ByteVectorsOfOtherLengths)
{
    Variant i(0x11223344);
    // The lowest byte comes first in memory, so 0xaa replaces 0x44 and the other three bytes stay.
    i.fromBinary(bytes({0xaa})); // a shorter vector replaces the leading bytes only
    EXPECT_EQ(0x112233aa, i.get<int>());
    i.fromBinary({}); // an empty one nothing
    EXPECT_EQ(0x112233aa, i.get<int>());
    i.fromBinary(bytes({1, 0, 0, 0, 9, 9, 9, 9, 9})); // a longer one never past the value
    EXPECT_EQ(1, i.get<int>());

    Variant d(0.0);
    d.fromBinary(Variant(3.0).toBinary());
    EXPECT_EQ(3.0, d.get<double>());

    Variant b(true);
    b.fromBinary({});
    EXPECT_TRUE(b.get<bool>());
}

TEST(Variant, GetMatchesTheTypeExactly)
{
    const char* text = "Variant::get: Invalid type exception.";
    // get does not convert, even where C++ would do so implicitly, as from int to float or from
    // float to double. An empty Variant fails with the same message.
    expectThrowsWithText<unsigned int>(Variant(5), text);
    expectThrowsWithText<float>(Variant(5), text);
    expectThrowsWithText<bool>(Variant(5), text);
    expectThrowsWithText<double>(Variant(0.5f), text);
    expectThrowsWithText<int>(Variant(UILanguage::german), text);
    expectThrowsWithText<int>(Variant(), text);
    EXPECT_EQ(5, Variant(5).get<int>());
}

TEST(Variant, ConstructorsKeepTheArgumentsType)
{
    EXPECT_TRUE(Variant(true).holds<bool>());
    EXPECT_TRUE(Variant(7u).holds<unsigned int>());
    EXPECT_TRUE(Variant(0.5f).holds<float>());
    EXPECT_TRUE(Variant(2.5).holds<double>());
    EXPECT_TRUE(Variant(UILanguage::french).holds<UILanguage>());

    // A C string is text, not the bool its pointer would convert to.
    const Variant literal("abc");
    // An assertion that ends the test here, since get on another held type would throw.
    ASSERT_TRUE(literal.holds<std::string>());
    EXPECT_EQ("abc", literal.get<std::string>());
    // A null pointer gives empty text; building a std::string straight from it would be undefined
    // behaviour.
    EXPECT_EQ("", Variant(static_cast<const char*>(nullptr)).get<std::string>());
}

TEST(Variant, CopiesShareOneHolder)
{
    Variant a(3);
    Variant b = a;
    EXPECT_TRUE(a.sharesHolderWith(b));
    // fromString and fromBinary write into the shared holder instead of giving the Variant a new
    // one, so a change through either copy shows in the other.
    b.fromString("7");
    EXPECT_EQ(7, a.get<int>());
    a.fromBinary(bytes({9, 0, 0, 0}));
    EXPECT_EQ(9, b.get<int>());

    Variant c(3); // an equal value in a holder of its own
    EXPECT_FALSE(a.sharesHolderWith(c));
}

TEST(Variant, EmptyVariantAndForeignHolders)
{
    Variant empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ("", empty.toString());
    EXPECT_TRUE(empty.toBinary().empty());
    // With no holder there is no type to parse into: both calls are ignored without an exception,
    // and the Variant stays empty.
    empty.fromString("1");
    empty.fromBinary(bytes({1}));
    EXPECT_TRUE(empty.isEmpty());

    // A holder of a type without conversions has the interface's defaults.
    struct Opaque
    {
        int x;
    };
    // The holder is used directly, without a Variant around it. Its defaults give empty forms and
    // ignore input, so x stays 4 even though four bytes, enough to fill an int, are offered.
    Variant::VariantImpl<Opaque> holder(Opaque{4});
    EXPECT_EQ("", holder.toString());
    EXPECT_TRUE(holder.toBinary().empty());
    holder.fromString("9");
    holder.fromBinary(bytes({9, 9, 9, 9}));
    EXPECT_EQ(4, holder.value.x);
}

TEST(Variant, NonFiniteFloatsKeepTheirText)
{
    Variant f(std::numeric_limits<float>::infinity());
    EXPECT_EQ("inf", f.toString());
    Variant g(0.0f);
    // Infinity written as "inf" is accepted, while 1e39 is refused for the same type: the range
    // check has to tell the two apart.
    g.fromString(f.toString());
    EXPECT_TRUE(std::isinf(g.get<float>()));
}
} // namespace
