#pragma once

// A binary stream over an operating-system file, readable and writable through one file
// descriptor that the stream owns (closed by close and by the destructor).
//
//     auto file = std::make_shared<quen::files::FileStream>();
//     if (file->openForReading(path))
//         std::string name = file->readString();
//
// read and write make one system call each and report failure only by a short count (0 when the
// call fails or no file is open); callers compare counts. getSize and getPosition throw
// std::runtime_error when the system cannot answer (also when no file is open).
//
// Threading: none inside; one thread at a time. Not for the audio thread (file I/O).
// Allocation: none beyond the caller's buffers.

#include "framework/Streams.h"

#include <cstdint>
#include <string>

namespace quen::files
{
class FileStream : public BinaryInputStream, public BinaryOutputStream
{
public:
    FileStream() = default;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens an existing file for reading only; other programs may keep it open for reading and
    // writing. Closes any file held before. True when the file was opened.
    bool openForReading(const std::string& utf8Path);

    // Creates the file, or empties an existing one, for writing. Closes any file held before.
    // True when the file was opened.
    bool openForWriting(const std::string& utf8Path);

    bool isOpen() const { return descriptor >= 0; }

    int read(void* buffer, int bytes) override;
    int write(const void* buffer, int bytes) override;
    bool setPosition(std::int64_t position) override;
    std::int64_t getPosition() override;
    std::int64_t getSize() override;
    void flush() override;
    bool isBinary() override { return true; }
    void close() override;

private:
    bool open(const std::string& utf8Path, int flags);

    int descriptor = -1;
};
} // namespace quen::files
