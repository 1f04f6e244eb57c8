/*
 * Opens, classifies and reads files by path with POSIX calls, refusing anything but a regular
 * file. The path is checked with stat before opening and the descriptor with fstat after.
 * readSmallFile reads only through openRegularFile.
 */
#include "family/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gv
{

int openRegularFile (const std::filesystem::path& path, bool writable)
{
    struct stat before = {};
    if (::stat (path.c_str(), &before) != 0 || ! S_ISREG (before.st_mode))
        return -1;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open (path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat opened = {};
    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

FileKind kindOf (const std::filesystem::path& path)
{
    struct stat info = {};
    if (::stat (path.c_str(), &info) != 0)
        return FileKind::missing;
    // stat follows links, so a link to a folder is folder and a dangling link is missing.
    return S_ISREG (info.st_mode) ? FileKind::regular : S_ISDIR (info.st_mode) ? FileKind::folder : FileKind::other;
}

std::optional<std::string> readSmallFile (const std::filesystem::path& path, std::size_t maxBytes)
{
    const int fd = openRegularFile (path);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof buffer);
        // An interrupted read is retried instead of counted as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        // End of file returns the text so far. A read error, or a chunk that would pass maxBytes,
        // closes the file and gives nothing, so a file of exactly maxBytes is still read.
        if (n <= 0 || text.size() + static_cast<std::size_t> (n) > maxBytes)
        {
            ::close (fd);
            return n == 0 ? std::optional<std::string> (std::move (text)) : std::nullopt;
        }
        text.append (buffer, static_cast<std::size_t> (n));
    }
}

} // namespace gv
