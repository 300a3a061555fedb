#pragma once

// The layout of a state snapshot, the record the preset manager keeps for undo, redo and A/B
// compare, read and checked as a whole before any of it is applied. All numbers little-endian:
//
//     processor state       what the processor's saveState writes: int32 parameter count, that many
//                           (int32 index, float32 value) records, then, for a processor with custom
//                           data, its uint64 custom-data tag, int32 item count and the items
//     int32 M               custom-data items, for a processor with custom data only
//     M items               int32 name length, UTF-8 name, int32 data length, data
//     uint64 snapshot tag   0x8704af4a0943473e
//     preset name           length-prefixed string
//
//     auto snapshot = quen::StateSnapshot::parse(stream.getData(), stream.getSize(), format);
//     if (snapshot) { /* apply snapshot->items, snapshot->presetName */ }
//
// The processor state is read the way the processor reads it back: the custom-data section counts
// only when it starts with the processor's tag, and is otherwise left for the snapshot's own
// fields. The snapshot tag and the name are optional (a snapshot of another writer has none): they
// are read only when more than 8 bytes follow the items, and when the 8 bytes there are not the
// tag the snapshot simply has no name. Everything else must be present and every count must fit
// the bytes that remain, or parse refuses the snapshot. Bytes after the name are ignored (an
// earlier, longer snapshot written into the same stream).
//
// Threading: pure function; any thread. Allocation: the parsed items and name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quen
{
struct StateSnapshot
{
    // What parse needs to know of the processor and of the writer.
    struct Format
    {
        bool hasCustomData = false;          // the processor implements custom data
        std::uint64_t customDataTypeId = 0;  // the processor's custom-data tag
        std::uint64_t snapshotTag = 0;       // the tag before the preset name
    };

    struct Item
    {
        std::string name;
        std::vector<char> data;
    };

    // Bytes of the processor state record at the start.
    std::int64_t stateSize = 0;
    // The snapshot's own items (fields M and the items); empty without custom data.
    std::vector<Item> items;
    // The preset name after the snapshot tag; none when the tag is absent.
    std::optional<std::string> presetName;

    // The snapshot in size bytes from data; nullopt when a part is missing or a count does not fit.
    static std::optional<StateSnapshot> parse(const void* data, std::int64_t size, const Format& format);

    // The smallest snapshot the manager reads back.
    static constexpr std::int64_t minimumSize = 16;
};
} // namespace quen
