/*
 * Chunks are parsed and written here without any state kept between calls. Parsing steps a
 * bounds-checked reader over the header and a possible leading name, then findProcessorStateEnd
 * walks the processor state. The end it returns gives both the size of that state and the place
 * where a trailing name tag is looked for. The name, wherever it came from, is checked as UTF-8
 * last. Writing emits the fields in the order in which parsing expects them.
 */
#include "plugin/StateChunk.h"

#include <cmath>
#include <cstring>

namespace quen
{
namespace
{
// Reads little-endian fields and never past the end; every read says whether it succeeded.
class Reader
{
public:
    // start must not exceed count: remaining() subtracts unsigned numbers and would wrap. After
    // that, position moves only by amounts already checked against remaining().
    Reader(const unsigned char* bytes, std::size_t count, std::size_t start) : data(bytes), size(count), position(start) {}

    std::size_t getPosition() const { return position; }
    std::size_t remaining() const { return size - position; }

    // On failure neither value nor position changes, so a caller may treat a short read as an
    // absent field.
    template <typename T>
    bool read(T& value)
    {
        if (remaining() < sizeof(T))
            return false;
        // Assembling the value byte by byte makes the result independent of the machine's byte
        // order and of alignment: 04 00 03 00 gives 0x30004.
        std::make_unsigned_t<T> bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<std::make_unsigned_t<T>>(data[position + i]) << (8 * i);
        value = static_cast<T>(bits);
        position += sizeof(T);
        return true;
    }

    bool readFloat(float& value)
    {
        std::uint32_t bits = 0;
        if (! read(bits))
            return false;
        // The bit pattern is copied, since a cast would convert the integer's numeric value
        // instead.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }

    // A length-prefixed string: a non-negative int32 count and that many bytes.
    bool readString(std::string& text)
    {
        std::int32_t length = 0;
        // The length is compared with the bytes after the count, which read has already consumed.
        // A refusal here does not move the position back to before the count.
        if (! read(length) || length < 0 || static_cast<std::size_t>(length) > remaining())
            return false;
        text.assign(reinterpret_cast<const char*>(data + position), static_cast<std::size_t>(length));
        position += static_cast<std::size_t>(length);
        return true;
    }

    // Skips a length-prefixed block of bytes.
    bool skipBlock()
    {
        std::int32_t length = 0;
        if (! read(length) || length < 0 || static_cast<std::size_t>(length) > remaining())
            return false;
        position += static_cast<std::size_t>(length);
        return true;
    }

    // Bytes up to a zero byte (consumed, not returned) or to the end.
    std::string readZeroTerminated()
    {
        const auto* start = data + position;
        const auto* zero = static_cast<const unsigned char*>(std::memchr(start, 0, remaining()));
        // The bytes 'A', 'b', 0 give "Ab" and advance by 3; without the zero the advance is 2.
        // With nothing left the name is empty.
        const std::size_t length = zero != nullptr ? static_cast<std::size_t>(zero - start) : remaining();
        position += zero != nullptr ? length + 1 : length;
        return std::string(reinterpret_cast<const char*>(start), length);
    }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

void appendInt(std::vector<char>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
} // namespace

std::optional<std::size_t> StateChunk::findProcessorStateEnd(const unsigned char* data, std::size_t size,
                                                             std::size_t offset, std::uint64_t customDataTypeId)
{
    Reader reader(data, size, offset);

    std::int32_t parameterCount = 0;
    // A record is 8 bytes, an int32 index and a float. Dividing the remaining bytes, rather than
    // multiplying the count, cannot overflow: with 20 bytes left at most 2 records pass. It also
    // guarantees that the unchecked reads in the loop succeed.
    if (! reader.read(parameterCount) || parameterCount < 0
        || static_cast<std::size_t>(parameterCount) > reader.remaining() / 8)
        return std::nullopt;

    for (std::int32_t i = 0; i < parameterCount; ++i)
    {
        std::int32_t index = 0;
        float value = 0.0f;
        reader.read(index);
        reader.readFloat(value);
        if (! std::isfinite(value))
            return std::nullopt;
    }

    // The custom-data section is there when its tag follows the parameter records.
    const std::size_t afterParameters = reader.getPosition();
    std::uint64_t tag = 0;
    // A different tag, or fewer than 8 bytes, is no error. The end returned lies before those
    // bytes, so parse can still compare them with its name tags.
    if (! reader.read(tag) || tag != customDataTypeId)
        return afterParameters;

    std::int32_t itemCount = 0;
    // An item needs at least 8 bytes, the two length prefixes of its name and data, which may both
    // be empty. This bounds the loop; skipBlock still checks the actual lengths.
    if (! reader.read(itemCount) || itemCount < 0 || static_cast<std::size_t>(itemCount) > reader.remaining() / 8)
        return std::nullopt;

    for (std::int32_t i = 0; i < itemCount; ++i)
        if (! reader.skipBlock() || ! reader.skipBlock())   // name, then data
            return std::nullopt;

    return reader.getPosition();
}

std::optional<StateChunk::Parsed> StateChunk::parse(const void* data, std::size_t size, const Layout& layout)
{
    if (data == nullptr)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*>(data);
    Reader reader(bytes, size, 0);
    Parsed parsed;

    std::int32_t magic = 0, pluginCode = 0;
    if (! reader.read(magic) || magic != layout.magic || ! reader.read(pluginCode) || pluginCode != layout.pluginCode
        || ! reader.read(parsed.version))
        return std::nullopt;

    // The version is compared as a signed number and the limit is inclusive: 0x20002 takes this
    // branch, 0x20003 does not.
    if (layout.readsNameFirstLayout && parsed.version <= lastVersionWithNameFirst)
    {
        if (! reader.readString(parsed.presetName))
            return std::nullopt;
        parsed.nameSource = NameSource::nameFirst;
    }

    // This is 12 after the three header fields alone, or 16 plus the name's length when the name
    // comes first.
    parsed.processorStateOffset = reader.getPosition();
    const auto stateEnd = findProcessorStateEnd(bytes, size, parsed.processorStateOffset, layout.customDataTypeId);
    if (! stateEnd)
        return std::nullopt;
    parsed.processorStateSize = *stateEnd - parsed.processorStateOffset;

    // A name read from the front settles the matter, so bytes after the processor state are then
    // not looked at.
    if (parsed.nameSource == NameSource::none)
    {
        Reader tail(bytes, size, *stateEnd);
        std::uint64_t tag = 0;
        if (tail.read(tag))
        {
            if (tag == currentTag)
            {
                // A bad length after the current tag refuses the whole chunk, whereas an unknown
                // tag merely leaves the chunk without a name.
                if (! tail.readString(parsed.presetName))
                    return std::nullopt;
                parsed.nameSource = NameSource::currentTag;
            }
            else if (tag == olderTag)
            {
                parsed.presetName = tail.readZeroTerminated();
                parsed.nameSource = NameSource::olderTag;
            }
        }
    }

    if (! isValidUtf8(parsed.presetName))
        return std::nullopt;

    return parsed;
}

// processorState must point to processorStateSize readable bytes, and presetName must be valid
// UTF-8 for parse to accept the result.
std::vector<char> StateChunk::write(std::int32_t magic, std::int32_t pluginCode, std::int32_t version,
                                    const void* processorState, std::size_t processorStateSize,
                                    std::string_view presetName)
{
    std::vector<char> out;
    // The first 12 is the header, the second the 8-byte tag and 4-byte name length: a 10-byte
    // state with a 5-byte name makes 39 bytes.
    out.reserve(12 + processorStateSize + 12 + presetName.size());
    appendInt(out, static_cast<std::uint32_t>(magic), 4);
    appendInt(out, static_cast<std::uint32_t>(pluginCode), 4);
    appendInt(out, static_cast<std::uint32_t>(version), 4);
    const auto* state = static_cast<const char*>(processorState);
    out.insert(out.end(), state, state + processorStateSize);
    appendInt(out, currentTag, 8);
    appendInt(out, static_cast<std::uint32_t>(presetName.size()), 4);
    out.insert(out.end(), presetName.begin(), presetName.end());
    return out;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // Leads 0xc0 and 0xc1 could only begin overlong two-byte forms, so excluding them here is
        // why the overlong test below covers just lengths 3 and 4.
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4, codePoint = lead & 0x07u;
        else
            return false;

        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // The lead byte alone cannot rule these out: e0 80 80 decodes to 0, ed a0 80 to the
        // surrogate 0xd800, and f4 90 80 80 to 0x110000.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
            return false;
        i += length;
    }
    return true;
}
} // namespace quen
