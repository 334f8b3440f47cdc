#include "wipe.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace svd {

namespace {

bool WriteFully(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Opens the file for reading and writing, held against every other
// process; -1 when it is missing, read-only, held elsewhere or not ours.
int OpenExclusively(const char* fileName)
{
    struct stat info
    {};
    // Read-only is the absence of write bits, whoever we are.
    if (::stat(fileName, &info) != 0 || !S_ISREG(info.st_mode) ||
        !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return -1;
    const int fd = ::open(fileName, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool FillRandomBlock(unsigned char (&block)[kBlockSize])
{
    std::size_t filled = 0;
    while (filled < kBlockSize) {
        const ssize_t got = ::getrandom(block + filled, kBlockSize - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += std::size_t(got);
    }
    return true;
}

bool OverwriteWithBlock(int fd, const unsigned char (&block)[kBlockSize], std::uint64_t length)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    bool complete = true;
    while (length > 0) {
        const std::size_t chunk = length < kBlockSize ? std::size_t(length) : kBlockSize;
        // Keep going after a failed block, so as much as possible is covered.
        if (!WriteFully(fd, block, chunk))
            complete = false;
        length -= chunk;
    }
    return complete;
}

bool Wipe(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    const int fd = OpenExclusively(fileName);
    if (fd < 0)
        return false;

    unsigned char block[kBlockSize];
    struct stat info
    {};
    bool overwritten = FillRandomBlock(block) && ::fstat(fd, &info) == 0 &&
                       OverwriteWithBlock(fd, block, std::uint64_t(info.st_size));
    overwritten = ::fdatasync(fd) == 0 && overwritten;

    // Leave only the word behind, through the same handle so the file stays
    // ours until it is gone.
    static const unsigned char kWiped[] = {'w', 'i', 'p', 'e', 'd'};
    const bool marked = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
                        WriteFully(fd, kWiped, sizeof kWiped);
    const bool closed = ::close(fd) == 0;
    if (!overwritten || !marked || !closed)
        return false;
    return ::unlink(fileName) == 0;
}

} // namespace svd
