/*
 * Reads the shared ring file through plain descriptors. open prepares the file, checks that it is
 * whole and stamps foreign headers, then keeps a reference-counted Descriptor. Every read first
 * calls current(), which compares the path's device and inode with the kept file and reopens it
 * when another file was moved in. The size and header are checked again before any audio is read.
 * Because a read holds its own shared reference, a swap of kept cannot close the file under it.
 */
#include "family/RingFile.h"

#include "family/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace gv
{

struct RingFile::Descriptor
{
    int fd = -1;
    // Device and inode identify the opened file for current(); both stay 0 if fstat fails.
    dev_t device = 0;
    ino_t inode = 0;

    explicit Descriptor (int opened) : fd (opened)
    {
        struct stat info = {};
        if (::fstat (fd, &info) == 0)
        {
            device = info.st_dev;
            inode = info.st_ino;
        }
    }
    // The last owner closes the descriptor; copying is deleted so no second object closes the same
    // fd.
    ~Descriptor() { ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
};

namespace
{
using Descriptor = RingFile::Descriptor;

// Whole or nothing: a short read means the file is shorter than the ring now.
bool readAt (int fd, void* into, std::size_t bytes, std::size_t offset)
{
    auto* out = static_cast<char*> (into);
    while (bytes > 0)
    {
        // pread leaves the shared file offset alone, so threads reading one descriptor do not
        // disturb each other.
        const auto n = ::pread (fd, out, bytes, static_cast<off_t> (offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file before every byte came, so the read fails.
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::size_t> (n);
        bytes -= static_cast<std::size_t> (n);
    }
    return true;
}

bool writeAt (int fd, const void* from, std::size_t bytes, std::size_t offset)
{
    // A single pwrite; a short write counts as failure.
    return ::pwrite (fd, from, bytes, static_cast<off_t> (offset)) == static_cast<ssize_t> (bytes);
}

bool isWhole (int fd)
{
    struct stat info = {};
    return ::fstat (fd, &info) == 0 && static_cast<std::size_t> (info.st_size) == ringFileBytes;
}

std::size_t blockOffset (int channel) { return static_cast<std::size_t> (channel) * ringChannelBytes; }

bool readHeader (int fd, int channel, RingHeader& header)
{
    // The size is checked on every header read, so a file another program truncated fails here
    // before any audio offset is used.
    if (channel < 0 || channel >= ringChannels || ! isWhole (fd))
        return false;
    std::byte bytes[ringHeaderBytes];
    if (! readAt (fd, bytes, sizeof bytes, blockOffset (channel)))
        return false;
    header = parseRingHeader (std::span<const std::byte, ringHeaderBytes> (bytes));
    return true;
}

// Magic and version in one 8-byte write, so a sibling never sees a magic without its version.
bool stamp (int fd, int channel)
{
    const std::uint64_t word = ringMagic | (std::uint64_t { ringVersion } << 32);
    const std::uint64_t counters[2] = { 0, 0 };
    // The counters are zeroed before the magic and version word is written.
    return writeAt (fd, counters, sizeof counters, blockOffset (channel) + ringFramesWrittenOffset)
        && writeAt (fd, &word, sizeof word, blockOffset (channel) + ringMagicOffset);
}
} // namespace

std::unique_ptr<RingFile> RingFile::open (const std::filesystem::path& path)
{
    if (! prepareRingFile (path))
        return nullptr;
    const int fd = openRegularFile (path, true);
    if (fd < 0)
        return nullptr;
    // Wrapped at once so every early return below closes the descriptor.
    auto opened = std::make_shared<const Descriptor> (fd);
    if (! isWhole (fd))
        return nullptr;
    for (int channel = 0; channel < ringChannels; ++channel)
    {
        RingHeader header;
        if (! readHeader (fd, channel, header))
            return nullptr;
        // Only a block whose magic is not ringMagic is stamped; one already stamped keeps its
        // counters.
        if (header.magic != ringMagic && ! stamp (fd, channel))
            return nullptr;
    }
    return std::make_unique<RingFile> (path, std::move (opened));
}

RingFile::RingFile (std::filesystem::path where, std::shared_ptr<const Descriptor> opened)
    : path (std::move (where)),
      kept (std::move (opened))
{}

RingFile::~RingFile() = default;

std::shared_ptr<const Descriptor> RingFile::current() const
{
    struct stat now = {};
    // A missing path or a non-regular file there gives null and leaves kept as it is.
    if (::stat (path.c_str(), &now) != 0 || ! S_ISREG (now.st_mode))
        return nullptr;
    {
        const std::lock_guard guard (lock);
        if (kept != nullptr && kept->device == now.st_dev && kept->inode == now.st_ino)
            return kept;
    }
    // Another file was moved in: a sibling that rewrote the ring writes there from now on.
    const int fd = openRegularFile (path);
    if (fd < 0)
        return nullptr;
    auto replaced = std::make_shared<const Descriptor> (fd);
    const std::lock_guard guard (lock);
    // Two threads that both find a new file may each open it. The last to take the lock is kept,
    // and the other descriptor lives as long as its caller's reference.
    kept = replaced;
    return replaced;
}

bool RingFile::isLive (int channel, std::int64_t nowMs) const
{
    const auto file = current();
    RingHeader header;
    return file != nullptr && readHeader (file->fd, channel, header) && isRingHeaderLive (header, nowMs);
}

std::size_t RingFile::readLive (int channel, std::int64_t nowMs, std::span<float> left, std::span<float> right) const
{
    const auto file = current();
    RingHeader header;
    if (file == nullptr || ! readHeader (file->fd, channel, header) || ! isRingHeaderLive (header, nowMs))
        return 0;

    const auto n = std::min (
        { header.framesWritten, ringReadFrames, std::uint64_t { left.size() }, std::uint64_t { right.size() } });
    const auto audio = blockOffset (channel) + ringHeaderBytes;
    // A slice at a time through a small buffer: the audio lands in the caller's two buffers only.
    constexpr std::uint64_t sliceFrames = 4096;
    float slice[sliceFrames * 2];
    for (std::uint64_t j = 0; j < n;)
    {
        // Reading starts at slot (framesWritten − n) mod ringSlots, so the frames come out oldest
        // first and end with the newest.
        const auto slot = (header.framesWritten - n + j) % ringSlots;
        // A slice stops at the ring's last slot, so a span that wraps is read in two pieces, the
        // second from slot 0.
        const auto count = std::min ({ n - j, ringSlots - slot, sliceFrames });
        if (! readAt (file->fd, slice, count * ringFrameBytes, audio + slot * ringFrameBytes))
            return 0;
        for (std::uint64_t k = 0; k < count; ++k)
        {
            left[j + k] = slice[2 * k];
            right[j + k] = slice[2 * k + 1];
        }
        j += count;
    }
    return static_cast<std::size_t> (n);
}

} // namespace gv
