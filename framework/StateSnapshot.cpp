#include "framework/StateSnapshot.h"

#include "framework/MemoryStream.h"

#include <stdexcept>

namespace quen
{
namespace
{
// Moves the stream past count bytes that must all be present.
void skip(files::MemoryStream& in, std::int64_t count)
{
    if (count > in.getRemaining())
        throw std::length_error("snapshot ends inside a record");
    in.setPosition(in.getPosition() + count);
}

// Items as the state record and the snapshot store them: name, data length, data. Each item takes
// at least its two 4-byte lengths.
std::vector<StateSnapshot::Item> readItems(files::MemoryStream& in, bool keep)
{
    std::vector<StateSnapshot::Item> items;
    const std::int32_t count = in.readCount(8);
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::string name = in.readString();
        const std::int32_t length = in.readCount(1);
        if (!keep)
        {
            skip(in, length);
            continue;
        }
        std::vector<char> data(static_cast<std::size_t>(length));
        if (length > 0 && !in.readFully(data.data(), length))
            throw std::length_error("snapshot ends inside an item");
        items.push_back({std::move(name), std::move(data)});
    }
    return items;
}
} // namespace

std::optional<StateSnapshot> StateSnapshot::parse(const void* data, std::int64_t size, const Format& format)
{
    if (data == nullptr || size < minimumSize)
        return std::nullopt;
    try
    {
        files::MemoryStream in(data, static_cast<std::size_t>(size));
        StateSnapshot snapshot;

        // The processor state: parameter records, then the custom-data section when it carries the
        // processor's tag.
        const std::int32_t parameterCount = in.readCount(8);
        skip(in, std::int64_t{8} * parameterCount);
        if (format.hasCustomData && in.getPosition() < size)
        {
            const std::int64_t sectionStart = in.getPosition();
            std::uint64_t tag = 0;
            if (in.readValue(tag) && tag == format.customDataTypeId)
                readItems(in, false);
            else
                in.setPosition(sectionStart);
        }
        snapshot.stateSize = in.getPosition();

        if (format.hasCustomData)
            snapshot.items = readItems(in, true);

        if (in.getPosition() + 8 < size)
        {
            std::uint64_t tag = 0;
            in.readValue(tag);
            if (tag == format.snapshotTag)
                snapshot.presetName = in.readString();
        }
        return snapshot;
    }
    catch (const std::length_error&)
    {
        return std::nullopt;
    }
}
} // namespace quen
