#pragma once

// A growable in-memory byte stream, readable and writable, with one position shared by reading
// and writing. Its size is the highest position any write reached; bytes of the buffer beyond the
// size are always zero, so a write after a jump past the end leaves zeros in the gap.
//
//     auto stream = std::make_shared<quen::files::MemoryStream>();
//     stream->writeValue(std::int32_t(3));
//     stream->setPosition(0);
//     std::int32_t n = 0;
//     stream->readValue(n);                 // 3
//
// A memory stream never fails: reading at or past the end returns 0, and setPosition accepts every
// position >= 0 (a negative position is refused and leaves the position alone).
//
// Threading: none inside; one thread at a time.
// Allocation: writes that pass the end of the buffer grow it to the needed length plus the growth
// step (1024 bytes), so a run of small writes reallocates rarely. Reading and setPosition never
// allocate.

#include "framework/Streams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quen::files
{
class MemoryStream : public BinaryOutputStream, public BinaryInputStream
{
public:
    static constexpr int growthStep = 1024;

    MemoryStream() = default;

    // A stream holding a copy of size bytes from data, positioned at 0.
    MemoryStream(const void* data, std::size_t size);

    int write(const void* buffer, int bytes) override;
    int read(void* buffer, int bytes) override;
    bool setPosition(std::int64_t position) override;
    std::int64_t getPosition() override { return position; }
    std::int64_t getSize() override { return size; }
    bool isBinary() override { return true; }
    void flush() override {}
    void close() override {}

    // The start of the buffer: the stream's bytes are the first getSize() bytes there (null while
    // nothing was written).
    const char* getData() const { return buffer.data(); }

    // A copy of the stream's bytes (the first getSize() bytes of the buffer).
    std::vector<char> toVector() const { return std::vector<char>(buffer.begin(), buffer.begin() + size); }

private:
    std::vector<char> buffer;
    std::int64_t position = 0;
    std::int64_t size = 0;
};
} // namespace quen::files
