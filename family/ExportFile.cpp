// Reading back what an export wrote, and claiming a name no other file has.
#include "family/ExportFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gv
{

namespace
{
class ReadOnly
{
public:
    explicit ReadOnly (const std::string& path) : fd (::open (path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnly()
    {
        if (fd >= 0)
            ::close (fd);
    }
    ReadOnly (const ReadOnly&) = delete;
    ReadOnly& operator= (const ReadOnly&) = delete;

    bool size (std::uint64_t& bytes) const
    {
        struct stat st {};
        if (fd < 0 || ::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
            return false;
        bytes = (std::uint64_t) st.st_size;
        return true;
    }

    bool read (std::uint64_t at, void* out, std::size_t n) const
    {
        return fd >= 0 && ::pread (fd, out, n, (off_t) at) == (ssize_t) n;
    }

private:
    int fd;
};

bool tagIs (const unsigned char* bytes, const char* tag) { return std::memcmp (bytes, tag, 4) == 0; }

std::uint32_t little32 (const unsigned char* b)
{
    return (std::uint32_t) b[0] | (std::uint32_t) b[1] << 8 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[3] << 24;
}

std::uint64_t little64 (const unsigned char* b) { return little32 (b) | (std::uint64_t) little32 (b + 4) << 32; }

std::uint32_t big32 (const unsigned char* b)
{
    return (std::uint32_t) b[0] << 24 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 8 | (std::uint32_t) b[3];
}

// A header names at most this many chunks before the audio; more is not a file we wrote.
constexpr int wavChunksBeforeData = 16;
// 0xFFFFFFFF in a 32-bit size: the real size is in the ds64 chunk (files past 4 GB).
constexpr std::uint32_t sizeInDs64 = 0xffffffffu;
} // namespace

bool wavIsWhole (const std::string& path, std::uint64_t dataBytes)
{
    const ReadOnly file (path);
    std::uint64_t fileBytes = 0;
    unsigned char riff[12];
    if (! file.size (fileBytes) || ! file.read (0, riff, sizeof riff) || ! tagIs (riff + 8, "WAVE"))
        return false;
    const bool large = tagIs (riff, "RF64");
    if (! large && ! tagIs (riff, "RIFF"))
        return false;

    std::uint64_t riffBytes = little32 (riff + 4), largeData = 0;
    std::uint64_t at = sizeof riff;
    for (int chunk = 0; chunk < wavChunksBeforeData && at + 8 <= fileBytes; ++chunk)
    {
        unsigned char header[8];
        if (! file.read (at, header, sizeof header))
            return false;
        std::uint64_t bytes = little32 (header + 4);
        if (tagIs (header, "ds64"))
        {
            unsigned char sizes[16];
            if (bytes < sizeof sizes || ! file.read (at + 8, sizes, sizeof sizes))
                return false;
            riffBytes = little64 (sizes);
            largeData = little64 (sizes + 8);
        }
        if (tagIs (header, "data"))
        {
            if (large && bytes == sizeInDs64)
                bytes = largeData;
            const auto end = at + 8 + bytes + (bytes & 1);
            return bytes == dataBytes && end == fileBytes && riffBytes + 8 == fileBytes;
        }
        at += 8 + bytes + (bytes & 1);
    }
    return false;
}

bool midiIsWhole (const std::string& path)
{
    const ReadOnly file (path);
    std::uint64_t fileBytes = 0;
    unsigned char header[14];
    if (! file.size (fileBytes) || ! file.read (0, header, sizeof header) || ! tagIs (header, "MThd")
        || big32 (header + 4) != 6)
        return false;
    const int tracks = header[10] << 8 | header[11];
    std::uint64_t at = sizeof header;
    for (int track = 0; track < tracks; ++track)
    {
        unsigned char chunk[8];
        if (! file.read (at, chunk, sizeof chunk) || ! tagIs (chunk, "MTrk"))
            return false;
        at += sizeof chunk + big32 (chunk + 4);
    }
    return at == fileBytes;
}

namespace
{
enum class Claim
{
    taken,
    failed,
    moved
};

Claim moveIfFree (const std::string& from, const std::string& to)
{
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Claim::moved;
    if (errno == EEXIST)
        return Claim::taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Claim::failed;
    // A file system without a rename that refuses to replace: a hard link refuses a taken name too.
    if (::link (from.c_str(), to.c_str()) == 0)
    {
        ::unlink (from.c_str());
        return Claim::moved;
    }
    if (errno == EEXIST)
        return Claim::taken;
    // Nor links (FAT): look, then rename. Only another writer between the two could be replaced.
    struct stat st {};
    if (::lstat (to.c_str(), &st) == 0)
        return Claim::taken;
    return ::rename (from.c_str(), to.c_str()) == 0 ? Claim::moved : Claim::failed;
}

// Names tried before giving up: a thousand exports within one second is no user's.
constexpr int namesTried = 1000;
} // namespace

std::string moveToFreshName (const std::string& written, const std::string& folder, const std::string& stem,
                             const std::string& extension)
{
    for (int n = 1; n <= namesTried; ++n)
    {
        const auto name = folder + "/" + stem + (n == 1 ? std::string() : " (" + std::to_string (n) + ")") + extension;
        switch (moveIfFree (written, name))
        {
            case Claim::moved:
                return name;
            case Claim::failed:
                return {};
            case Claim::taken:
                break;
        }
    }
    return {};
}

} // namespace gv
