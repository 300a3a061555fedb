#include "plugin/HostStateFraming.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace quen
{
namespace
{
// The client converts sizes to int: anything larger cannot be handed on.
constexpr std::size_t largestState = INT_MAX;

// The "VstW" header: magic, header length (bytes after this field), version, bypass.
constexpr std::size_t vstWFixedBytes = 12;
// The bank record up to and including its content size; the chunk follows.
constexpr std::size_t bankHeaderBytes = 160;
constexpr std::size_t bankContentSizeOffset = 156;
// A VST3 preset file: the chunk list's offset is at byte 40 of a 48-byte header; each list entry
// is an id and two 64-bit numbers.
constexpr std::size_t presetHeaderBytes = 48;
constexpr std::size_t presetListOffsetField = 40;
constexpr std::size_t presetListHeaderBytes = 8;
constexpr std::size_t presetEntryBytes = 20;
// The private-data tail: ... int64 0, tree, int64 tree size, "JUCEPrivateData" (no terminator).
constexpr char privateDataIdentifier[] = "JUCEPrivateData";
constexpr std::size_t privateDataIdentifierBytes = sizeof(privateDataIdentifier) - 1;
// Nesting deeper than this is not JUCE's bypass record.
constexpr int deepestTree = 16;

std::int64_t bigEndian32(const unsigned char* p)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
                                     | (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]));
}

std::int64_t littleEndian32(const unsigned char* p)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[2]) << 16)
                                     | (static_cast<std::uint32_t>(p[1]) << 8) | static_cast<std::uint32_t>(p[0]));
}

std::uint64_t littleEndian64(const unsigned char* p)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// A bounded reader of JUCE's value-tree stream format, failing instead of reading past the end.
class TreeReader
{
public:
    TreeReader(const unsigned char* bytes, std::size_t count) : data(bytes), size(count) {}

    bool readTree(int depth)
    {
        if (depth > deepestTree || !readName())
            return false;
        std::int64_t properties = 0;
        if (!readCount(properties))
            return false;
        for (std::int64_t i = 0; i < properties; ++i)
            if (!readName() || !readValue(depth))
                return false;
        std::int64_t children = 0;
        if (!readCount(children))
            return false;
        for (std::int64_t i = 0; i < children; ++i)
            if (!readTree(depth + 1))
                return false;
        return true;
    }

private:
    std::size_t remaining() const { return size - position; }

    // A non-empty zero-terminated text.
    bool readName()
    {
        const void* end = remaining() > 0 ? std::memchr(data + position, 0, remaining()) : nullptr;
        if (end == nullptr)
            return false;
        const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - (data + position));
        position += length + 1;
        return length > 0;
    }

    // JUCE's compressed int: a byte holding the sign (top bit) and the number of bytes (at most 4),
    // then the magnitude little-endian.
    bool readCompressedInt(std::int64_t& value)
    {
        if (remaining() < 1)
            return false;
        const unsigned char head = data[position++];
        const std::size_t bytes = head & 0x7fu;
        if (bytes > 4 || remaining() < bytes)
            return false;
        std::uint32_t magnitude = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            magnitude |= static_cast<std::uint32_t>(data[position + i]) << (8 * i);
        position += bytes;
        const auto asInt = static_cast<std::int64_t>(static_cast<std::int32_t>(magnitude)); // as JUCE reads it
        value = (head & 0x80u) != 0 ? -asInt : asInt;
        return true;
    }

    // A count of items that each take at least one byte: never negative, never more than remains.
    bool readCount(std::int64_t& count)
    {
        return readCompressedInt(count) && count >= 0 && static_cast<std::uint64_t>(count) <= remaining();
    }

    bool skip(std::int64_t bytes)
    {
        if (bytes < 0 || static_cast<std::uint64_t>(bytes) > remaining())
            return false;
        position += static_cast<std::size_t>(bytes);
        return true;
    }

    // A value: its byte count (type marker included), the marker, the payload.
    bool readValue(int depth)
    {
        std::int64_t bytes = 0;
        if (!readCompressedInt(bytes) || bytes < 0 || static_cast<std::uint64_t>(bytes) > remaining())
            return false;
        if (bytes == 0)
            return true; // void
        const std::size_t end = position + static_cast<std::size_t>(bytes);
        const unsigned char marker = data[position++];
        const std::int64_t payload = bytes - 1;
        switch (marker)
        {
        case 1: // int
            return payload == 4 && skip(payload);
        case 4: // double
        case 6: // int64
            return payload == 8 && skip(payload);
        case 7: // array: a count, then the elements
        {
            if (depth >= deepestTree)
                return false;
            const std::size_t outer = size;
            size = end; // the elements stay inside the array's bytes
            std::int64_t elements = 0;
            bool sound = readCount(elements);
            for (std::int64_t i = 0; sound && i < elements; ++i)
                sound = readValue(depth + 1);
            sound = sound && position == end;
            size = outer;
            return sound;
        }
        default: // booleans, text, binary, undefined and markers JUCE skips: the payload as it is
            return skip(payload);
        }
    }

    const unsigned char* data;
    std::size_t size;
    std::size_t position = 0;
};
} // namespace

bool HostStateFraming::isSound(const void* data, std::size_t size)
{
    if (size > largestState || (data == nullptr && size > 0))
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= 4)
    {
        if (std::memcmp(bytes, "VstW", 4) == 0)
            return isSoundVstWBlock(bytes, size);
        if (std::memcmp(bytes, "CcnK", 4) == 0)
            return isSoundBank(bytes, size);
        if (std::memcmp(bytes, "VST3", 4) == 0)
            return isSoundPresetFile(bytes, size);
    }
    return isSoundChunk(bytes, size);
}

bool HostStateFraming::isSoundVstWBlock(const unsigned char* data, std::size_t size)
{
    if (size < vstWFixedBytes)
        return false;
    // The length counts the bytes after itself, version included.
    const std::int64_t headerLength = bigEndian32(data + 4) + 8;
    if (headerLength < static_cast<std::int64_t>(vstWFixedBytes) || static_cast<std::uint64_t>(headerLength) > size)
        return false;
    const auto offset = static_cast<std::size_t>(headerLength);
    return isSoundBank(data + offset, size - offset);
}

bool HostStateFraming::isSoundBank(const unsigned char* data, std::size_t size)
{
    if (size < bankHeaderBytes)
        return false;
    const std::int64_t contentSize = bigEndian32(data + bankContentSizeOffset);
    if (contentSize < 0 || static_cast<std::uint64_t>(contentSize) > size - bankHeaderBytes)
        return false;
    return isSoundChunk(data + bankHeaderBytes, static_cast<std::size_t>(contentSize));
}

bool HostStateFraming::isSoundPresetFile(const unsigned char* data, std::size_t size)
{
    if (size < presetHeaderBytes)
        return false;
    const std::int64_t listOffset = littleEndian32(data + presetListOffsetField);
    if (listOffset < 0 || static_cast<std::uint64_t>(listOffset) > size
        || size - static_cast<std::size_t>(listOffset) < presetListHeaderBytes)
        return false;
    const auto list = static_cast<std::size_t>(listOffset);
    const std::int64_t entries = littleEndian32(data + list + 4);
    const std::size_t entryBytes = size - list - presetListHeaderBytes;
    if (entries < 0 || static_cast<std::uint64_t>(entries) > entryBytes / presetEntryBytes)
        return false;
    for (std::int64_t i = 0; i < entries; ++i)
    {
        const unsigned char* entry = data + list + presetListHeaderBytes + static_cast<std::size_t>(i) * presetEntryBytes;
        if (std::memcmp(entry, "Comp", 4) != 0)
            continue;
        // The client loads every "Comp" entry as a "VstW" block.
        const std::uint64_t offset = littleEndian64(entry + 4);
        const std::uint64_t length = littleEndian64(entry + 12);
        if (offset > size || length > size - offset || !isSoundVstWBlock(data + offset, static_cast<std::size_t>(length)))
            return false;
    }
    return true;
}

bool HostStateFraming::isSoundChunk(const unsigned char* data, std::size_t size)
{
    const std::size_t trailer = sizeof(std::uint64_t) + privateDataIdentifierBytes;
    if (size < trailer || std::memcmp(data + size - privateDataIdentifierBytes, privateDataIdentifier, privateDataIdentifierBytes) != 0)
        return true; // no tail: the whole chunk goes to the plug-in, whose reader checks it
    // The tree's size, and before the tree the 64-bit zero that ends the plug-in's own bytes.
    const std::uint64_t treeSize = littleEndian64(data + size - trailer);
    const std::size_t available = size - trailer;
    if (treeSize > available || available - treeSize < sizeof(std::uint64_t))
        return false;
    return treeSize == 0 || isSoundPrivateData(data + available - treeSize, static_cast<std::size_t>(treeSize));
}

bool HostStateFraming::isSoundPrivateData(const unsigned char* data, std::size_t size)
{
    return TreeReader(data, size).readTree(0);
}
} // namespace quen
