/*
 * Builds checked reads and length-prefixed strings on the streams' virtual read and write. Counts
 * are tested against the remaining bytes first, so a corrupt length throws before it sizes a
 * buffer.
 */
#include "framework/Streams.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quen::files
{
std::int64_t InputStream::getRemaining()
{
    return std::max<std::int64_t>(0, getSize() - getPosition());
}

bool InputStream::readFully(void* buffer, int bytes)
{
    auto* destination = static_cast<char*>(buffer);
    int delivered = 0;
    // A read may deliver less than asked, so the loop continues; after a failure the bytes already
    // delivered stay in buffer.
    while (delivered < bytes)
    {
        const int n = read(destination + delivered, bytes - delivered);
        if (n <= 0)
            return false;
        delivered += n;
    }
    return true;
}

std::int32_t InputStream::readCount(std::int64_t bytesPerItem)
{
    std::int32_t count = 0;
    if (!readValue(count))
        throw std::length_error("stream ends inside a count");
    if (count < 0)
        throw std::length_error("vector too long");
    // Multiplied in 64 bits, since an int32 product could overflow. With 20 bytes left and 8 per
    // item, 2 passes and 3 throws.
    if (count > 0 && static_cast<std::int64_t>(count) * std::max<std::int64_t>(bytesPerItem, 0) > getRemaining())
        throw std::length_error("count runs past the end of the stream");
    return count;
}

std::string InputStream::readString()
{
    const std::int32_t length = readCount(1);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0 && !readFully(text.data(), length))
        throw std::length_error("string runs past the end of the stream");
    return text;
}

bool OutputStream::writeString(const std::string& text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("string too long for a length-prefixed string");
    const auto length = static_cast<std::int32_t>(text.size());
    if (!writeValue(length))
        return false;
    // If this write falls short, the count is already in the stream.
    return length == 0 || write(text.data(), length) == length;
}
} // namespace quen::files
