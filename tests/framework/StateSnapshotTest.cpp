// The state snapshot's layout: what parse finds in whole snapshots of processors with and without
// custom data, and a table of damaged snapshots that it must refuse without reading out of bounds.

#include "framework/StateSnapshot.h"

#include "framework/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using quen::StateSnapshot;

constexpr std::uint64_t customTag = 0x96a005eb045dd0afULL;
constexpr std::uint64_t snapshotTag = 0x8704af4a0943473eULL;
const StateSnapshot::Format withCustomData{true, customTag, snapshotTag};
const StateSnapshot::Format withoutCustomData{false, customTag, snapshotTag};

// Writes snapshot fields in order; each call appends one field.
struct Bytes
{
    quen::files::MemoryStream stream;

    Bytes& i32(std::int32_t v) { stream.writeValue(v); return *this; }
    Bytes& u64(std::uint64_t v) { stream.writeValue(v); return *this; }
    Bytes& f32(float v) { stream.writeValue(v); return *this; }
    Bytes& text(const std::string& s) { stream.writeString(s); return *this; }
    Bytes& raw(const std::string& s) { stream.write(s.data(), static_cast<int>(s.size())); return *this; }
    Bytes& item(const std::string& name, const std::string& data) { return text(name).i32(static_cast<std::int32_t>(data.size())).raw(data); }
    Bytes& parameters(int count)
    {
        i32(count);
        for (int i = 0; i < count; ++i)
            i32(i).f32(0.5f * static_cast<float>(i));
        return *this;
    }

    std::vector<char> data() const { return stream.toVector(); }
};

std::optional<StateSnapshot> parse(const std::vector<char>& bytes, const StateSnapshot::Format& format)
{
    return StateSnapshot::parse(bytes.data(), static_cast<std::int64_t>(bytes.size()), format);
}

TEST(StateSnapshot, ReadsTheFieldsOfAProcessorWithCustomData)
{
    Bytes b;
    b.parameters(3).u64(customTag).i32(1).item("Stored", "xyz"); // the processor state
    const auto stateSize = static_cast<std::int64_t>(b.data().size());
    b.i32(2).item("A", "12").item("B", "").u64(snapshotTag).text("Tight Room");

    const auto snapshot = parse(b.data(), withCustomData);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(stateSize, snapshot->stateSize);
    ASSERT_EQ(2u, snapshot->items.size());
    EXPECT_EQ("A", snapshot->items[0].name);
    EXPECT_EQ((std::vector<char>{'1', '2'}), snapshot->items[0].data);
    EXPECT_EQ("B", snapshot->items[1].name);
    EXPECT_TRUE(snapshot->items[1].data.empty());
    EXPECT_EQ("Tight Room", snapshot->presetName.value_or("(none)"));
}

TEST(StateSnapshot, OptionalPartsMayBeMissing)
{
    // Without custom data the name follows the parameters directly.
    {
        Bytes b;
        b.parameters(2).u64(snapshotTag).text("");
        const auto snapshot = parse(b.data(), withoutCustomData);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(4 + 16, snapshot->stateSize);
        EXPECT_EQ("", snapshot->presetName.value_or("(none)"));
    }
    // A state record without its custom-data section (another tag there): the section is left to
    // the snapshot's own fields, which then begin at the foreign bytes' place.
    {
        Bytes b;
        b.parameters(1).i32(1).item("Only", "q").u64(snapshotTag).text("n");
        const auto snapshot = parse(b.data(), withCustomData);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(4 + 8, snapshot->stateSize);
        ASSERT_EQ(1u, snapshot->items.size());
        EXPECT_EQ("Only", snapshot->items[0].name);
        EXPECT_EQ("n", snapshot->presetName.value_or("(none)"));
    }
    // No snapshot tag (another writer): no name, and the trailing bytes are not read as one.
    {
        Bytes b;
        b.parameters(1).u64(customTag).i32(0).i32(0).u64(0x1122334455667788ULL).text("not a name");
        const auto snapshot = parse(b.data(), withCustomData);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_FALSE(snapshot->presetName.has_value());
    }
    // Bytes after the name (an earlier, longer snapshot in the same stream) are ignored.
    {
        Bytes b;
        b.parameters(1).u64(customTag).i32(0).i32(0).u64(snapshotTag).text("kept").raw("stale bytes");
        const auto snapshot = parse(b.data(), withCustomData);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ("kept", snapshot->presetName.value_or("(none)"));
    }
}

TEST(StateSnapshot, RefusesDamagedSnapshots)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than 16 bytes", Bytes{}.i32(0).u64(snapshotTag).raw("abc")});
    cases.push_back({"negative parameter count", Bytes{}.i32(-1).u64(snapshotTag).text("abcd")});
    cases.push_back({"parameter count past the end", Bytes{}.i32(1000).u64(snapshotTag).text("abcd")});
    cases.push_back({"negative state item count", Bytes{}.parameters(1).u64(customTag).i32(-5).i32(0).u64(snapshotTag).text("")});
    cases.push_back({"state item name past the end", Bytes{}.parameters(1).u64(customTag).i32(1).i32(400).raw("ab").i32(0).i32(0)});
    cases.push_back({"negative state item data length", Bytes{}.parameters(1).u64(customTag).i32(1).text("x").i32(-1).i32(0).i32(0).u64(snapshotTag).text("")});
    cases.push_back({"item count M missing", Bytes{}.parameters(1).u64(customTag).i32(0)});
    cases.push_back({"negative item count M", Bytes{}.parameters(1).u64(customTag).i32(0).i32(-1).u64(snapshotTag).text("")});
    cases.push_back({"huge item count M", Bytes{}.parameters(1).u64(customTag).i32(0).i32(0x7fffffff).u64(snapshotTag).text("")});
    cases.push_back({"negative item name length", Bytes{}.parameters(1).u64(customTag).i32(0).i32(1).i32(-3).i32(0).u64(snapshotTag)});
    cases.push_back({"item data past the end", Bytes{}.parameters(1).u64(customTag).i32(0).i32(1).text("n").i32(1 << 30).raw("zz")});
    cases.push_back({"name length past the end", Bytes{}.parameters(1).u64(customTag).i32(0).i32(0).u64(snapshotTag).i32(50).raw("ab")});
    cases.push_back({"negative name length", Bytes{}.parameters(1).u64(customTag).i32(0).i32(0).u64(snapshotTag).i32(-1)});
    cases.push_back({"name count cut short", Bytes{}.parameters(1).u64(customTag).i32(0).i32(0).u64(snapshotTag).raw("\x01")});

    // Each refused whole, and so is every prefix of a good snapshot that cuts a counted field.
    for (const auto& c : cases)
        EXPECT_FALSE(parse(c.bytes.data(), withCustomData).has_value()) << c.what;

    Bytes good;
    good.parameters(2).u64(customTag).i32(1).item("Stored", "xyz").i32(1).item("A", "12345").u64(snapshotTag).text("Name");
    const auto whole = good.data();
    ASSERT_TRUE(parse(whole, withCustomData).has_value());
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
    {
        const std::vector<char> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto snapshot = parse(prefix, withCustomData);
        // A prefix is either refused or read without the parts it lacks; it never yields the full
        // name or a longer item than it holds.
        if (snapshot)
        {
            EXPECT_NE("Name", snapshot->presetName.value_or("")) << cut;
            for (const auto& item : snapshot->items)
                EXPECT_LE(item.data.size(), cut) << cut;
        }
    }
}
} // namespace
