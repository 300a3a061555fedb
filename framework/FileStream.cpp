/*
 * Wraps one POSIX file descriptor as a stream. Both open methods go through the private open,
 * which stores the descriptor only after its checks pass; the other methods test it for -1, the
 * closed state, before calling the system.
 */
#include "framework/FileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quen::files
{
FileStream::~FileStream()
{
    close();
}

bool FileStream::open(const std::string& utf8Path, int flags)
{
    close();
    int fd = -1;
    // A signal can interrupt the call before it has done anything, so EINTR means try again, here
    // and in read and write.
    do
        fd = ::open(utf8Path.c_str(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info {};
    // Testing the open descriptor rather than the path ensures that the file checked is the file
    // used.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return false; // folders and devices are not files of ours
    }
    descriptor = fd;
    return true;
}

bool FileStream::openForReading(const std::string& utf8Path)
{
    return open(utf8Path, O_RDONLY);
}

bool FileStream::openForWriting(const std::string& utf8Path)
{
    return open(utf8Path, O_WRONLY | O_CREAT | O_TRUNC);
}

int FileStream::read(void* buffer, int bytes)
{
    if (descriptor < 0 || bytes <= 0 || buffer == nullptr)
        return 0;
    ssize_t n = -1;
    do
        n = ::read(descriptor, buffer, static_cast<std::size_t>(bytes));
    while (n < 0 && errno == EINTR);
    // End of file and a failed call both come back as 0.
    return n > 0 ? static_cast<int>(n) : 0;
}

int FileStream::write(const void* buffer, int bytes)
{
    if (descriptor < 0 || bytes <= 0 || buffer == nullptr)
        return 0;
    ssize_t n = -1;
    do
        n = ::write(descriptor, buffer, static_cast<std::size_t>(bytes));
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<int>(n) : 0;
}

bool FileStream::setPosition(std::int64_t position)
{
    // A failed lseek returns -1, which cannot equal a position already known to be non-negative.
    return descriptor >= 0 && position >= 0 && ::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) == position;
}

std::int64_t FileStream::getPosition()
{
    const off_t position = descriptor >= 0 ? ::lseek(descriptor, 0, SEEK_CUR) : -1;
    if (position < 0)
        throw std::runtime_error("Unable to get file position from WIN32 API");
    return position;
}

std::int64_t FileStream::getSize()
{
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        throw std::runtime_error("Unable to get file size from WIN32 API");
    return info.st_size;
}

void FileStream::flush()
{
    if (descriptor >= 0)
        ::fsync(descriptor);
}

void FileStream::close()
{
    if (descriptor >= 0)
    {
        ::close(descriptor);
        // Makes a second close, such as the destructor's, do nothing instead of closing a reused
        // descriptor number.
        descriptor = -1;
    }
}
} // namespace quen::files
