/*
 * Opens a copy's file on POSIX systems and reads it through one descriptor, kept from the
 * constructor to the destructor. Sequential reads and seeks share the descriptor's own offset,
 * while positioned reads carry theirs with them and leave that one alone. Failed calls on the open
 * file raise unreadable() with the stored path, but a read interrupted by a signal is repeated.
 */
#include "provisioning/copies/copy_file_platform.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace provisioning::copy_file {
namespace {

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "mappa";
    if (S_ISFIFO(mode))
        return "nevesített cső (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "eszköz";
    if (S_ISSOCK(mode))
        return "foglalat (socket)";
    return "különleges fájl";
}

int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

OpenFile::OpenFile(const std::filesystem::path& path) : path_(path), handle_(-1)
{
    // The kind first, without opening: opening a device may do something of its own.
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &status) != 0)
        unreadable(path);
    if (!S_ISREG(status.st_mode))
        notRegular(path, kindOf(status.st_mode));
    // Without waiting, should the path have become a named pipe in the meantime; what was
    // opened is checked again.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        unreadable(path);
    // The destructor does not run when a constructor throws, so the descriptor must be closed
    // here.
    try {
        if (fstat(fd, &status) != 0)
            unreadable(path);
        if (!S_ISREG(status.st_mode))
            notRegular(path, kindOf(status.st_mode));
        // F_SETFL replaces the status flags together, so the current ones are read first and only
        // O_NONBLOCK is cleared.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            unreadable(path);
    } catch (...) {
        close(fd);
        throw;
    }
    handle_ = fd;
}

OpenFile::~OpenFile()
{
    if (handle_ >= 0)
        close(descriptor(handle_));
}

std::size_t OpenFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor(handle_), buffer, size);
        // May be fewer bytes than asked for, even before the end.
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            unreadable(path_);
    }
}

std::size_t OpenFile::readAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::pread(descriptor(handle_), buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            unreadable(path_);
    }
}

void OpenFile::seek(std::uint64_t offset)
{
    // Seeking past the end succeeds; the next read then gives 0.
    if (lseek(descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) < 0)
        unreadable(path_);
}

std::uint64_t OpenFile::size()
{
    struct stat status {};
    // Asked anew on each call, so a file still growing gives a larger size later.
    if (fstat(descriptor(handle_), &status) != 0)
        unreadable(path_);
    return static_cast<std::uint64_t>(status.st_size);
}

} // namespace provisioning::copy_file
