// State chunk: the bytes written, the layouts read, and the refusal of every malformed chunk.

#include "plugin/StateChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using quen::StateChunk;

// The bytes built below and the layout given to the reader share this constant: the reader learns
// the tag of the custom-data section from its Layout argument.
constexpr std::uint64_t customTag = 0x96a005eb045dd0afULL;

// Builds byte sequences field by field, little-endian, independently of the code under test.
struct Bytes
{
    std::vector<char> data;

    // Each builder returns the object itself, so fields can be chained in the order they appear in
    // the chunk. Negative numbers pass through unsigned: -1 becomes FF FF FF FF.
    Bytes& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
    Bytes& u64(std::uint64_t v) { return le(v, 8); }
    // Copies the bit pattern instead of converting the number, so NaN and infinity reach the chunk
    // as they are. 0.25f is 0x3E800000 and is written as 00 00 80 3E.
    Bytes& f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return le(bits, 4);
    }
    // Adds the characters alone, with neither length nor terminator, for cut fields and for names
    // after the older tag.
    Bytes& raw(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // The length counts bytes, not characters, and no terminator follows: "Room" gives 04 00 00 00
    // 52 6F 6F 6D.
    Bytes& str(const std::string& s) { return i32(static_cast<std::int32_t>(s.size())).raw(s); }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    // The codes are written as numbers rather than through fourCharCode, so an error in that
    // function cannot hide in the expected bytes.
    Bytes& header(std::int32_t version = 0x30004) { return i32(0x5155454E).i32(0x52434C33).i32(version); }

private:
    // Takes the lowest byte first: 0x30004 with n = 4 gives 04 00 03 00. n must not exceed 8, as a
    // shift by 64 bits or more is undefined.
    Bytes& le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            data.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return *this;
    }
};

// A processor state with two parameters and no custom data (20 bytes).
Bytes twoParameters()
{
    // The count, then an index and a value of 4 bytes each per parameter: 4 + 2 * 8 = 20.
    return Bytes().i32(2).i32(0).f32(0.25f).i32(1).f32(-12.0f);
}

// A processor state with one parameter and a custom-data section holding one item.
Bytes withCustomData()
{
    // 65 bytes: count and one record 12, tag 8, item count 4, item name 4 + 25, item data 4 + 8.
    return Bytes().i32(1).i32(0).f32(3.0f).u64(customTag).i32(1).str("EarlyReflectionMagnitudes").str("abcdefgh");
}

// The last member lets the reader accept the layout with the name first; one test below switches
// it off.
StateChunk::Layout productLayout()
{
    return { quen::fourCharCode("QUEN"), quen::fourCharCode("RCL3"), customTag, true };
}

// An empty optional means that the chunk was refused. Tests that need another layout or a raw
// pointer and length pass their own.
std::optional<StateChunk::Parsed> parse(const Bytes& b, StateChunk::Layout layout = productLayout())
{
    return StateChunk::parse(b.data.data(), b.data.size(), layout);
}

TEST(StateChunk, FourCharCodesPackTheFirstCharacterHighest)
{
    // "Q" (0x51) lands in the highest byte. As the chunk is little-endian, its first byte is
    // therefore the "N" (0x4E).
    EXPECT_EQ(0x5155454E, quen::fourCharCode("QUEN"));
    EXPECT_EQ(0x52434C33, quen::fourCharCode("RCL3"));
}

TEST(StateChunk, WrittenChunkHasTheDocumentedBytesAndReadsBack)
{
    const Bytes state = withCustomData();
    const auto chunk = StateChunk::write(quen::fourCharCode("QUEN"), quen::fourCharCode("RCL3"), 0x30004,
                                         state.data.data(), state.data.size(), "Large hall");

    // The expected order is header, state, tag, name, with the state's bytes copied unchanged.
    // Only the tag value is taken from the code under test.
    const Bytes expected = Bytes().header().append(state).u64(StateChunk::currentTag).str("Large hall");
    EXPECT_EQ(expected.data, chunk);
    // The header once more as plain bytes, so that the check does not rest on the Bytes builder
    // alone.
    const unsigned char start[12] = { 0x4E, 0x45, 0x55, 0x51, 0x33, 0x4C, 0x43, 0x52, 0x04, 0x00, 0x03, 0x00 };
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(0, std::memcmp(start, chunk.data(), 12));

    const auto parsed = StateChunk::parse(chunk.data(), chunk.size(), productLayout());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(0x30004, parsed->version);
    // The state is reported as a position and size within the chunk: it starts right after the
    // 12-byte header and ends where the tag begins.
    EXPECT_EQ(12u, parsed->processorStateOffset);
    EXPECT_EQ(state.data.size(), parsed->processorStateSize);
    EXPECT_EQ(StateChunk::NameSource::currentTag, parsed->nameSource);
    EXPECT_EQ("Large hall", parsed->presetName);
}

TEST(StateChunk, EmptyPresetNameIsALengthOfZero)
{
    const Bytes state = twoParameters();
    // The tag and a length are written even without a name, so the chunk has 12 + 20 + 8 + 4 = 44
    // bytes.
    const auto chunk = StateChunk::write(quen::fourCharCode("QUEN"), quen::fourCharCode("RCL3"), 0x30004,
                                         state.data.data(), state.data.size(), "");
    EXPECT_EQ(Bytes().header().append(state).u64(StateChunk::currentTag).i32(0).data, chunk);
}

// The offset and size say which part of the chunk is the processor state, and the source says by
// which rule the name was found.
struct AcceptedCase
{
    const char* what;
    Bytes chunk;
    std::size_t stateOffset;
    std::size_t stateSize;
    StateChunk::NameSource source;
    std::string name;
};

TEST(StateChunk, ReadsEveryLayoutItKnows)
{
    using Source = StateChunk::NameSource;
    const std::size_t two = twoParameters().data.size();
    const std::size_t custom = withCustomData().data.size();

    // With the name first, the state moves back by the length field and the name: 12 + 4 + 4 = 20
    // for "Hall", 16 for an empty name. Fewer than 8 bytes after the state, or 8 that are no known
    // tag, mean a chunk without a name, not a refusal. After the older tag the name has no length
    // and runs to a zero byte or the end, so "xyz" is dropped.
    const std::vector<AcceptedCase> cases = {
        { "current tag", Bytes().header().append(twoParameters()).u64(StateChunk::currentTag).str("Room"), 12, two, Source::currentTag, "Room" },
        { "custom data, then name", Bytes().header().append(withCustomData()).u64(StateChunk::currentTag).str("Room"), 12, custom, Source::currentTag, "Room" },
        { "ends after the state", Bytes().header().append(twoParameters()), 12, two, Source::none, "" },
        { "ends inside the tag", Bytes().header().append(twoParameters()).raw("\x3f\x47"), 12, two, Source::none, "" },
        { "another 8 bytes where the tag is", Bytes().header().append(twoParameters()).u64(42).str("Room"), 12, two, Source::none, "" },
        { "older tag, zero-terminated", Bytes().header().append(twoParameters()).u64(StateChunk::olderTag).raw("Plate").raw(std::string(1, '\0')).raw("xyz"), 12, two, Source::olderTag, "Plate" },
        { "older tag, name to the end", Bytes().header().append(twoParameters()).u64(StateChunk::olderTag).raw("Plate"), 12, two, Source::olderTag, "Plate" },
        { "name first, version 0x20002", Bytes().header(0x20002).str("Hall").append(twoParameters()), 20, two, Source::nameFirst, "Hall" },
        { "name first, version 0x10000", Bytes().header(0x10000).str("").append(withCustomData()), 16, custom, Source::nameFirst, "" },
        { "UTF-8 name", Bytes().header().append(twoParameters()).u64(StateChunk::currentTag).str("Salle \xC3\xA0 \xE6\x88\xBF"), 12, two, Source::currentTag, "Salle \xC3\xA0 \xE6\x88\xBF" },
        { "no parameters", Bytes().header().i32(0).u64(StateChunk::currentTag).str("A"), 12, 4, Source::currentTag, "A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto parsed = parse(c.chunk);
        // Fatal, because the lines below dereference the result; the trace above tells which case
        // stopped the test.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(c.stateOffset, parsed->processorStateOffset);
        EXPECT_EQ(c.stateSize, parsed->processorStateSize);
        EXPECT_EQ(c.source, parsed->nameSource);
        EXPECT_EQ(c.name, parsed->presetName);
    }
}

TEST(StateChunk, NameFirstLayoutOnlyWhereTheReaderAcceptsIt)
{
    // The base wrapper reads every version as the current layout; the bytes of a version-0x20002
    // chunk then start the processor state with the name's length, which does not fit: refused.
    auto layout = productLayout();
    // Only this flag differs from the product's layout. The name length 4 is then read as four
    // parameters, which need 32 bytes, while 24 are left after the count.
    layout.readsNameFirstLayout = false;
    EXPECT_FALSE(parse(Bytes().header(0x20002).str("Hall").append(twoParameters()), layout));

    // Version 0x20003 is the current layout: the same bytes are refused for the same reason.
    EXPECT_FALSE(parse(Bytes().header(0x20003).str("Hall").append(twoParameters())));
}

TEST(StateChunk, RefusesEveryMalformedChunk)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ends right after the current tag, so a case adds just the broken name behind a state that is
    // valid in itself.
    const auto tagged = [](Bytes state) { return Bytes().header().append(state).u64(StateChunk::currentTag); };

    // Counts and lengths are checked against the bytes left: three parameters need 24 bytes where
    // 16 follow, and a name of length 10 has 4. Once the custom tag is there, its whole section
    // must be complete, and a name must be valid UTF-8 in each of the layouts.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        { "empty", Bytes() },
        { "magic only", Bytes().i32(0x5155454E) },
        { "header one byte short", Bytes().i32(0x5155454E).i32(0x52434C33).raw("\x04\x00\x03") },
        { "another maker", Bytes().i32(0x41424344).i32(0x52434C33).i32(0x30004).append(twoParameters()) },
        { "another plug-in", Bytes().i32(0x5155454E).i32(0x52434C34).i32(0x30004).append(twoParameters()) },
        { "magic byte-swapped", Bytes().i32(0x4E455551).i32(0x52434C33).i32(0x30004).append(twoParameters()) },
        { "no processor state", Bytes().header() },
        { "negative parameter count", Bytes().header().i32(-1) },
        { "parameter count beyond the bytes", Bytes().header().i32(3).i32(0).f32(1).i32(1).f32(2) },
        { "huge parameter count", Bytes().header().i32(0x7fffffff).i32(0).f32(1) },
        { "parameter record cut", Bytes().header().i32(1).i32(0).raw("\x00\x00") },
        { "NaN value", Bytes().header().i32(2).i32(0).f32(0.5f).i32(1).f32(nan) },
        { "infinite value", Bytes().header().i32(1).i32(0).f32(-inf) },
        { "custom section without count", Bytes().header().i32(0).u64(customTag) },
        { "negative item count", Bytes().header().i32(0).u64(customTag).i32(-2) },
        { "item count beyond the bytes", Bytes().header().i32(0).u64(customTag).i32(5).str("a").str("b") },
        { "item name past the end", Bytes().header().i32(0).u64(customTag).i32(1).i32(100).raw("abc") },
        { "negative item name length", Bytes().header().i32(0).u64(customTag).i32(1).i32(-1).str("data") },
        { "item data past the end", Bytes().header().i32(0).u64(customTag).i32(1).str("n").i32(9).raw("12345678") },
        { "negative item data length", Bytes().header().i32(0).u64(customTag).i32(1).str("n").i32(-8) },
        { "name length missing", tagged(twoParameters()).raw("\x01\x00") },
        { "name past the end", tagged(twoParameters()).i32(10).raw("Room") },
        { "negative name length", tagged(twoParameters()).i32(-4).raw("Room") },
        { "name not UTF-8", tagged(twoParameters()).str("Ro\xFFm") },
        { "name with a surrogate", tagged(twoParameters()).str("\xED\xA0\x80") },
        { "older-tag name not UTF-8", Bytes().header().append(twoParameters()).u64(StateChunk::olderTag).raw("\xC0\xAF") },
        { "name-first name past the end", Bytes().header(0x20002).i32(50).raw("Hall") },
        { "name-first without state", Bytes().header(0x20002).str("Hall") },
    };

    for (const auto& [what, chunk] : cases)
        EXPECT_FALSE(parse(chunk)) << what;

    // The length is that of a whole header, so a size check alone would let the reader go on to
    // the null pointer.
    EXPECT_FALSE(StateChunk::parse(nullptr, 12, productLayout()));
}

TEST(StateChunk, EveryTruncationIsRefusedOrReadsTheStateWithoutAName)
{
    // 100 bytes: header 12, state 65, tag 8, name length 4 and name 11.
    const Bytes full = Bytes().header().append(withCustomData()).u64(StateChunk::currentTag).str("Vocal booth");
    // 24: the header, the count and the single parameter record. The state as a whole ends at 77.
    const std::size_t parametersEnd = 12 + 4 + 8;
    const std::size_t stateEnd = 12 + withCustomData().data.size();

    // The buffer stays whole and only the length passed shrinks, so the reader must go by that
    // length. Refused are 0 to 23, 32 to 76 and 85 to 99; accepted are 24 to 31 and 77 to 84
    // without a name, and 100 with it.
    for (std::size_t length = 0; length <= full.data.size(); ++length)
    {
        SCOPED_TRACE(length);
        const auto parsed = StateChunk::parse(full.data.data(), length, productLayout());
        if (length < parametersEnd)
            EXPECT_FALSE(parsed);               // cut inside the header or the parameter records
        else if (length < parametersEnd + 8)
        {
            ASSERT_TRUE(parsed);                // cut inside the custom-data tag: parameters only
            // 24 - 12 = 12 bytes, the count and one record; the first bytes of the cut tag do not
            // belong to the state.
            EXPECT_EQ(parametersEnd - 12, parsed->processorStateSize);
            EXPECT_EQ(StateChunk::NameSource::none, parsed->nameSource);
        }
        else if (length < stateEnd)
            EXPECT_FALSE(parsed);               // cut inside the custom-data section
        else if (length < stateEnd + 8)
        {
            ASSERT_TRUE(parsed);                // cut inside the tag: no name
            EXPECT_EQ(StateChunk::NameSource::none, parsed->nameSource);
        }
        else if (length < full.data.size())
            EXPECT_FALSE(parsed);               // the tag promises a name that is cut
        else
        {
            ASSERT_TRUE(parsed);
            EXPECT_EQ("Vocal booth", parsed->presetName);
        }
    }
}

TEST(StateChunk, Utf8Validation)
{
    // The refused cases sit at the edges of the encoding: C0 80 would spell zero in two bytes, ED
    // B0 80 is the surrogate U+DC00, and F4 90 80 80 is 0x110000, one above the last code point,
    // which F4 8F BF BF just reaches.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "", true },
        { "plain ASCII", true },
        { "\xC3\xA9", true },                 // U+00E9
        { "\xE2\x82\xAC", true },             // U+20AC
        { "\xF0\x9F\x8E\xB5", true },         // U+1F3B5
        { "\xF4\x8F\xBF\xBF", true },         // U+10FFFF
        { "\xC3", false },                    // cut
        { "\xE2\x82", false },                // cut
        { "\x80", false },                    // continuation without a lead
        { "\xC0\x80", false },                // overlong
        { "\xE0\x80\xAF", false },            // overlong
        { "\xF0\x80\x80\xAF", false },        // overlong
        { "\xED\xB0\x80", false },            // surrogate
        { "\xF4\x90\x80\x80", false },        // above U+10FFFF
        { "\xF5\x80\x80\x80", false },
        { "\xC3\x28", false },                // bad continuation
    };
    // PrintToString shows the text in printable form, so a failing case can be recognised although
    // its bytes are not valid text.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(valid, quen::isValidUtf8(text)) << testing::PrintToString(text);
}
} // namespace
