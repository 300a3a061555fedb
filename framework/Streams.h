#pragma once

// The byte-stream interfaces of the binary formats (processor state, custom data, snapshots, the
// plug-in state chunk, the neural model file), and the length-prefixed string they all use for
// text: a signed 32-bit little-endian byte count N, then N bytes of UTF-8, no terminator.
//
//     auto stream = std::make_shared<quen::files::MemoryStream>();
//     stream->writeString("abc");              // 03 00 00 00 61 62 63
//     stream->setPosition(0);
//     std::string text = stream->readString();  // "abc"
//
// Streams are held by std::shared_ptr and passed as std::shared_ptr<InputStream> or
// std::shared_ptr<OutputStream>. read and write return the number of bytes delivered or accepted;
// callers compare counts (a short count is how a stream reports failure).
//
// Everything read from a stream is outside input: readCount and readString check every count
// against the bytes that remain before anything of that size is allocated.
//
// Threading: none inside; each stream is used by one thread at a time.
// Allocation: readString allocates the returned text (never more than the bytes that arrive);
// the rest of the helpers here allocate nothing.

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>

namespace quen::files
{
static_assert(std::endian::native == std::endian::little, "the binary formats are stored in native little-endian order");

class InputStream
{
public:
    virtual ~InputStream() = default;

    // Copies up to bytes bytes to buffer; returns how many were delivered (0 at the end, and for
    // bytes <= 0).
    virtual int read(void* buffer, int bytes) = 0;
    virtual bool setPosition(std::int64_t position) = 0;
    virtual std::int64_t getPosition() = 0;
    virtual std::int64_t getSize() = 0;
    virtual bool isBinary() = 0;
    virtual void close() = 0;

    // The bytes between the position and the end; 0 at or past the end.
    std::int64_t getRemaining();

    // Reads until bytes bytes arrived or a read delivers nothing; true when all of them arrived.
    bool readFully(void* buffer, int bytes);

    // Reads a value of a trivially copyable type in its native (little-endian) byte form; false,
    // and value unchanged, when the stream ends first.
    template <typename T>
        requires std::is_trivially_copyable_v<T>
    bool readValue(T& value)
    {
        T read;
        if (!readFully(&read, static_cast<int>(sizeof(T))))
            return false;
        value = read;
        return true;
    }

    // Reads a signed 32-bit count of items that each take at least bytesPerItem bytes of what
    // follows. Throws std::length_error when the stream ends inside the count, when the count is
    // negative ("vector too long"), or when count x bytesPerItem is more than remains.
    std::int32_t readCount(std::int64_t bytesPerItem = 1);

    // Reads a length-prefixed string. Throws std::length_error as readCount does; the stream then
    // stands somewhere after the count, and nothing of the claimed size was allocated.
    std::string readString();
};

class OutputStream
{
public:
    virtual ~OutputStream() = default;

    // Writes bytes bytes from buffer; returns how many were accepted (0 for bytes <= 0).
    virtual int write(const void* buffer, int bytes) = 0;
    virtual void flush() = 0;
    virtual bool setPosition(std::int64_t position) = 0;
    virtual std::int64_t getPosition() = 0;
    virtual bool isBinary() = 0;
    virtual void close() = 0;

    // Writes a value of a trivially copyable type in its native (little-endian) byte form; true
    // when every byte was accepted.
    template <typename T>
        requires std::is_trivially_copyable_v<T>
    bool writeValue(const T& value)
    {
        return write(&value, static_cast<int>(sizeof(T))) == static_cast<int>(sizeof(T));
    }

    // Writes text as a length-prefixed string (the count and the text with two writes); true when
    // every byte was accepted. Throws std::length_error for a text of 2^31 bytes or more.
    bool writeString(const std::string& text);
};

// An input stream of bytes: isBinary is true and close does nothing.
class BinaryInputStream : public InputStream
{
public:
    bool isBinary() override { return true; }
    void close() override {}
};

// An output stream of bytes: isBinary is true; flush and close do nothing.
class BinaryOutputStream : public OutputStream
{
public:
    void flush() override {}
    bool isBinary() override { return true; }
    void close() override {}
};
} // namespace quen::files
