// The processor's binary state record (BaseAudioProcessor::saveState and loadState), little-endian:
//
//     int32 parameterCount, then per table index i: int32 i, float32 value (0 for a null entry)
//     -- only for processors with custom data (BaseCustomData): --
//     uint64 customDataTypeId, int32 itemCount,
//     per item: int32 nameLength, the UTF-8 name, int32 dataLength, the data
//
// Nothing follows the record; callers append their own data behind it. A record read by loadState
// is outside input: it is read and checked whole before any of it is applied.

#include "framework/BaseAudioProcessor.h"
#include "framework/CustomData.h"
#include "framework/MemoryStream.h"

#include <climits>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace quen::audio
{
namespace
{
// Everything a record holds, read and checked before anything is applied.
struct StateRecord
{
    std::vector<std::pair<std::int32_t, float>> values;
    bool hasCustomData = false;
    std::vector<CustomDataItem> items;
};

constexpr std::int64_t bytesPerValue = 8; // int32 index, float32 value
constexpr std::int64_t bytesPerItem = 8;  // at least the two lengths

// Reads a whole record. Throws std::length_error when a count or length claims more than the
// stream holds (or is negative); returns false when the stream ends inside a value.
bool readRecord(files::InputStream& stream, bool withCustomData, std::uint64_t customDataTypeId, StateRecord& record)
{
    const std::int32_t count = stream.readCount(bytesPerValue);
    record.values.resize(static_cast<std::size_t>(count));
    for (auto& [index, value] : record.values)
        if (!stream.readValue(index) || !stream.readValue(value))
            return false;

    if (!withCustomData || stream.getPosition() >= stream.getSize())
        return true;

    // A foreign section (another tag, or too few bytes for one) is left where it begins, for the
    // caller's own data.
    const std::int64_t sectionStart = stream.getPosition();
    std::uint64_t tag = 0;
    if (!stream.readValue(tag) || tag != customDataTypeId)
    {
        stream.setPosition(sectionStart);
        return true;
    }

    const std::int32_t itemCount = stream.readCount(bytesPerItem);
    record.items.reserve(static_cast<std::size_t>(itemCount));
    for (std::int32_t i = 0; i < itemCount; ++i)
    {
        std::string name = stream.readString();
        const std::int32_t length = stream.readCount(1);
        std::vector<char> bytes(static_cast<std::size_t>(length));
        if (length > 0 && !stream.readFully(bytes.data(), length))
            return false;
        record.items.emplace_back(name, std::make_shared<files::MemoryStream>(bytes.data(), bytes.size()));
    }
    record.hasCustomData = true;
    return true;
}
} // namespace

bool BaseAudioProcessor::saveState(std::shared_ptr<files::OutputStream> stream)
{
    if (stream == nullptr)
        return false;
    bool written = true;
    const auto put = [&](const auto& value) { written = stream->writeValue(value) && written; };

    const std::int32_t count = getNumParameters();
    put(count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        put(i);
        put(hasParameter(i) ? getParameterValue(i) : 0.0f);
    }

    if (auto* custom = dynamic_cast<BaseCustomData*>(this))
    {
        std::vector<CustomDataItem> items;
        custom->getCustomData(items);
        put(customDataTypeId);
        put(static_cast<std::int32_t>(items.size()));
        for (const CustomDataItem& item : items)
        {
            written = stream->writeString(item.name) && written;
            const std::int64_t size = item.data != nullptr ? item.data->getSize() : 0;
            if (size > INT_MAX)
                return false;
            const auto length = static_cast<std::int32_t>(size);
            put(length);
            if (length > 0)
                written = stream->write(item.data->getData(), length) == length && written;
        }
    }
    return written;
}

bool BaseAudioProcessor::loadState(std::shared_ptr<files::InputStream> stream)
{
    if (stream == nullptr)
        return false;
    auto* custom = dynamic_cast<BaseCustomData*>(this);
    const std::int64_t recordStart = stream->getPosition();
    try
    {
        StateRecord record;
        bool complete = false;
        try
        {
            complete = readRecord(*stream, custom != nullptr, customDataTypeId, record);
        }
        catch (const std::length_error&)
        {
            complete = false;
        }
        if (!complete)
        {
            stream->setPosition(recordStart);
            return false;
        }

        for (const auto& [index, value] : record.values)
            if (hasParameter(index))
                setParameterValue(index, value, nullptr, false);
        if (record.hasCustomData)
            custom->setCustomData(record.items);
        notifyStateLoaded();
        return true;
    }
    catch (...)
    {
        // Nothing may escape into the host's state call.
        return false;
    }
}
} // namespace quen::audio
