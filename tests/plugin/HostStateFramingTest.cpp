// The check of a host state's framing before JUCE's VST3 client reads it: every size, offset and
// count that the client trusts, at and just past the bytes present.

#include "plugin/HostStateFraming.h"
#include "tools/hosting/HostStateFrames.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
using quen::HostStateFraming;
using namespace quen::hosting::frames;

// A chunk of ours stands in as opaque bytes: the check does not read it.
const Bytes ours = { 'N', 'E', 'U', 'Q', '3', 'L', 'C', 'R', 1, 2, 3, 4, 5, 6, 7, 8, 9 };
// Built from ours while the file's globals are initialised, which works because ours is defined
// earlier in the same file.
const Bytes tail = withPrivateTail(ours, bypassTree(true));

// Checks a whole state with whatever framing it carries; a bare private tree goes to
// isSoundPrivateData instead.
bool sound(const Bytes& bytes)
{
    return HostStateFraming::isSound(bytes.data(), bytes.size());
}

// The bytes are taken by value, so one good state can serve many rows, each with a single field
// overwritten.
Bytes withBigEndian32(Bytes bytes, std::size_t offset, std::int64_t value)
{
    putBigEndian32(bytes, offset, value);
    return bytes;
}

// Removes the eight-byte zero in front of the tree. That zero comes first only when the chunk is
// empty, so use this on tails made with no chunk.
Bytes withoutLeadingZero(const Bytes& bytes)
{
    return Bytes(bytes.begin() + 8, bytes.end());
}

// The size must not exceed that of the bytes, or the range would run past their end.
Bytes cut(const Bytes& bytes, std::size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// A private tree from its parts: type, property count, properties, child count, children.
Bytes tree(const std::vector<Bytes>& parts)
{
    // The parts are joined without any check, so a row can leave out or falsify whatever it wants
    // to test.
    Bytes out;
    for (const auto& part : parts)
        append(out, part);
    return out;
}

const Bytes type = { 'T', 0 };
// Serves both as a count of zero, a compressed int with no value bytes, and as an empty name, a
// terminator alone.
const Bytes none = { 0 };
// A compressed int is a byte giving the number of value bytes, then those bytes, lowest first: one
// byte, value 1.
const Bytes one = { 1, 1 };
const Bytes billion = { 4, 0x00, 0xca, 0x9a, 0x3b };  // 1000000000 as JUCE's compressed int
// The top bit of the length byte is the sign, the rest still the length: one byte, value 1,
// negated.
const Bytes negative = { 0x81, 1 };                   // -1
const Bytes name = { 'n', 0 };

// One row of the tables in all three tests: what labels a failure, and sound is the expected
// verdict. The field has the name of the helper function, so c.sound is the expectation and
// sound(...) the call.
struct Case
{
    std::string what;
    Bytes bytes;
    bool sound;
};

TEST(HostStateFraming, ChecksEverySizeAndOffsetOfTheFraming)
{
    const std::size_t chunkAt = vstWBytes + bankBytes;
    const Bytes full = vstW(bank(tail));
    const Bytes file = presetFile(full);
    const std::size_t listAt = presetHeaderBytes + full.size();

    // Most bad rows change one field of a good state, so a refusal points to that field. Bytes
    // with none of the framings, even none at all, count as sound. Tree size 2^64 - 1 wraps as
    // soon as anything is added to it, so it has to be compared with the bytes left. The row with
    // size() + 8 claims exactly the zero in front of the tree as well.
    const Case cases[] = {
        // What the client writes, and each framing on its own.
        { "the client's own state", full, true },
        { "a bank alone", bank(tail), true },
        { "our chunk with the tail", tail, true },
        { "our chunk alone", ours, true },
        { "nothing", {}, true },
        { "a preset file", file, true },
        { "a bank whose chunk fills it exactly", bank(ours, static_cast<std::int64_t>(ours.size())), true },
        // The bank's content size.
        { "content size -1", withBigEndian32(full, vstWBytes + bankContentSizeOffset, -1), false },
        { "content size INT_MIN", withBigEndian32(full, vstWBytes + bankContentSizeOffset, INT_MIN), false },
        { "content size one past the end", bank(ours, static_cast<std::int64_t>(ours.size()) + 1), false },
        { "content size INT_MAX", bank(ours, INT_MAX), false },
        { "a bank cut inside its record", cut(bank(tail), bankBytes - 1), false },
        { "a bank of exactly its record, empty chunk", bank({}, 0), true },
        // The "VstW" header length.
        { "header length -8", withBigEndian32(full, 4, -8), false },
        { "header length INT_MAX", withBigEndian32(full, 4, INT_MAX), false },
        { "header length past the end", withBigEndian32(full, 4, static_cast<std::int64_t>(full.size())), false },
        { "header length shorter than its version", withBigEndian32(full, 4, 3), false },
        { "header length that moves the bank", withBigEndian32(full, 4, 12), false },
        { "a header cut before its version", cut(full, 11), false },
        { "a header with no bank after it", cut(full, vstWBytes), false },
        // JUCE's private-data tail.
        { "tree size one more than present", withPrivateTail(ours, bypassTree(true), bypassTree(true).size() + 1), false },
        { "tree size that eats the zero before it",
          withPrivateTail({}, bypassTree(true), bypassTree(true).size() + 8), false },
        { "tree size 2^64 - 1", withPrivateTail(ours, bypassTree(true), ~0ull), false },
        { "tree size 0", withPrivateTail(ours, {}, 0), true },
        { "no zero before the tree", withoutLeadingZero(withPrivateTail({}, bypassTree(true))), false },
        { "the tail inside a full state, size too large",
          vstW(bank(withPrivateTail(ours, bypassTree(false), 1000))), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sound, sound(c.bytes)) << c.what;
    // Checks the test's own helpers: the chunk must follow the two headers with nothing in
    // between, or the offsets patched above would hit other fields.
    EXPECT_EQ(chunkAt + tail.size(), full.size());
    // The list is a 4-byte identifier, a 4-byte count and one entry of 20 bytes.
    EXPECT_EQ(listAt + 4 + 4 + 20, file.size());
}

TEST(HostStateFraming, ChecksThePresetFileListAndItsComponentEntries)
{
    const Bytes full = vstW(bank(tail));
    // The whole file's length: header, component and the 28 bytes of a list with one entry. Used
    // as an offset, it is the first position past the end.
    const auto size = static_cast<std::int64_t>(presetHeaderBytes + full.size() + 28);
    const auto list = static_cast<std::int64_t>(presetHeaderBytes + full.size());
    const auto componentSize = static_cast<std::int64_t>(full.size());

    // The overrides are, in order, list offset, entry count, component offset and component size;
    // -1 keeps the true value. An offset of size - 7 leaves 7 bytes where identifier and count
    // need 8. The component is followed by the 28 bytes of the list, so componentSize + 29 is the
    // first size past the end. One byte less than componentSize stays inside the file, so it is
    // refused only because the component's own framing is checked too.
    const Case cases[] = {
        { "the true layout", presetFile(full), true },
        { "list offset past the end", presetFile(full, { size, -1, -1, -1 }), false },
        { "list offset that leaves no room for its count", presetFile(full, { size - 7, -1, -1, -1 }), false },
        { "a negative list offset", presetFile(full, { 0x80000000, -1, -1, -1 }), false },
        { "two entries where there is one", presetFile(full, { -1, 2, -1, -1 }), false },
        { "a billion entries", presetFile(full, { -1, 1000000000, -1, -1 }), false },
        { "a negative entry count", presetFile(full, { -1, 0x80000000, -1, -1 }), false },
        { "no entries", presetFile(full, { -1, 0, -1, -1 }), true },
        { "component past the end", presetFile(full, { -1, -1, size, 1 }), false },
        { "component size past the end", presetFile(full, { -1, -1, -1, componentSize + 29 }), false },
        { "component at a huge offset that wraps", presetFile(full, { -1, -1, INT64_MAX, INT64_MAX }), false },
        { "component cut inside its bank", presetFile(full, { -1, -1, -1, componentSize - 1 }), false },
        { "component pointing at the list", presetFile(full, { -1, -1, list, 28 }), false },
        { "component whose bank lies", presetFile(withBigEndian32(full, vstWBytes + bankContentSizeOffset, -1)), false },
        { "a header cut short", cut(presetFile(full), presetHeaderBytes - 1), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sound, sound(c.bytes)) << c.what;
}

// JUCE's reader of the private tree allocates storage for the counts it reads and loops over
// them: every count must fit in the bytes that remain, and the nesting must stay shallow.
TEST(HostStateFraming, ChecksTheStructureOfThePrivateTree)
{
    // Every count in this tree is true and its bytes are all present, so nothing but the nesting
    // limit can refuse it.
    Bytes deep;
    for (int i = 0; i < 40; ++i)
        append(deep, tree({ type, none, one }));
    // The innermost node has no children, which makes the last child count of 1 come true.
    append(deep, tree({ type, none, none }));

    // A property value is a compressed size, a type byte and the data, and the size includes the
    // type byte: 5 for a 4-byte int, 9 for a double. The array of two ints has size 17: 1 for its
    // type, 2 for its count and 7 for each element. A void value has size 0 and no type byte. A
    // compressed int may have at most 4 value bytes.
    const Case cases[] = {
        { "JUCE's bypass record", bypassTree(true), true },
        { "no type", tree({ none, none, none }), false },
        { "a type without its terminator", { 'T' }, false },
        { "a billion properties", tree({ type, billion }), false },
        { "a negative property count", tree({ type, negative }), false },
        { "a property without a name", tree({ type, one, none, { 0 }, none }), false },
        { "a void property", tree({ type, one, name, { 0 }, none }), true },
        { "an int property of 4 bytes", tree({ type, one, name, { 1, 5, 1, 1, 2, 3, 4 }, none }), true },
        { "an int property of 2 bytes", tree({ type, one, name, { 1, 3, 1, 1, 2 }, none }), false },
        { "a double property of 8 bytes", tree({ type, one, name, { 1, 9, 4, 0, 0, 0, 0, 0, 0, 0, 0 }, none }), true },
        { "text of 3 bytes", tree({ type, one, name, { 1, 4, 5, 'a', 'b', 0 }, none }), true },
        { "binary longer than the tree", tree({ type, one, name, { 4, 0, 0, 0, 0x40, 8 }, none }), false },
        { "a value of negative length", tree({ type, one, name, negative, none }), false },
        { "an array of two ints", tree({ type, one, name, { 1, 17, 7, 1, 2, 1, 5, 1, 1, 0, 0, 0, 1, 5, 1, 2, 0, 0, 0 }, none }), true },
        { "an array claiming a billion elements", tree({ type, one, name, { 1, 6, 7, 4, 0x00, 0xca, 0x9a, 0x3b }, none }), false },
        { "an array whose elements run past it", tree({ type, one, name, { 1, 3, 7, 1, 1, 1, 5, 1, 1, 0, 0, 0 }, none }), false },
        { "a billion children", tree({ type, none, billion }), false },
        { "a negative child count", tree({ type, none, negative }), false },
        { "a child count past the end", tree({ type, none, one }), false },
        { "one child", tree({ type, none, one, type, none, none }), true },
        { "forty levels deep", deep, false },
        { "a compressed int of 5 bytes", tree({ type, { 5, 1, 0, 0, 0, 0 } }), false },
        { "a compressed int cut short", tree({ type, { 4, 1, 0 } }), false },
    };
    for (const auto& c : cases)
    {
        // The tree is first checked on its own, so that a failure here lies in the tree check and
        // not in the framing around it.
        EXPECT_EQ(c.sound, HostStateFraming::isSoundPrivateData(c.bytes.data(), c.bytes.size())) << c.what;
        // And the same inside a state's tail.
        EXPECT_EQ(c.sound, sound(vstW(bank(withPrivateTail(ours, c.bytes))))) << c.what << " in a state";
    }
}
} // namespace
