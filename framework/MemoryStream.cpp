#include "framework/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace quen::files
{
MemoryStream::MemoryStream(const void* data, std::size_t length)
    : buffer(static_cast<const char*>(data), static_cast<const char*>(data) + length),
      size(static_cast<std::int64_t>(length))
{
}

int MemoryStream::write(const void* source, int bytes)
{
    if (bytes <= 0 || source == nullptr)
        return 0;
    if (position > static_cast<std::int64_t>(buffer.max_size()) - bytes - growthStep)
        return 0; // a position no buffer can reach
    const std::int64_t end = position + bytes;
    if (static_cast<std::int64_t>(buffer.size()) < end)
        buffer.resize(static_cast<std::size_t>(end + growthStep)); // new bytes are zero
    std::memcpy(buffer.data() + position, source, static_cast<std::size_t>(bytes));
    position = end;
    size = std::max(size, position);
    return bytes;
}

int MemoryStream::read(void* destination, int bytes)
{
    if (bytes <= 0 || destination == nullptr || position >= size)
        return 0;
    const auto count = static_cast<int>(std::min<std::int64_t>(bytes, size - position));
    std::memcpy(destination, buffer.data() + position, static_cast<std::size_t>(count));
    position += count;
    return count;
}

bool MemoryStream::setPosition(std::int64_t newPosition)
{
    // The buffer grows when a write needs it; a position past the end only moves the marker.
    if (newPosition < 0)
        return false;
    position = newPosition;
    return true;
}
} // namespace quen::files
