// The shared ring as an instance reads it: through a descriptor into its own buffers, never through
// a mapping, so whatever another program does to the file (truncates it, shrinks it, moves another
// file in its place) a read only comes back empty instead of faulting.
#pragma once

#include "family/RingLayout.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>

namespace gv
{

class RingFile
{
public:
    // Message thread, at opening: makes the file at path ready (prepareRingFile), stamps the blocks
    // whose magic is foreign and keeps it open. Null when there is no whole ring file to keep.
    static std::unique_ptr<RingFile> open (const std::filesystem::path& path);

    // Any thread but the audio thread (the boxes panel, the ghost refresh). Whether channel has a
    // live writer (isRingHeaderLive); a file that is not whole has none.
    bool isLive (int channel, std::int64_t nowMs) const;

    // Pool thread (the rendering thread offline). The newest frames of a live channel, oldest
    // first, as readRingChannel takes them: n = min(framesWritten, 912,000, the buffers' sizes).
    // 0 when the channel is not live, or the file stops being whole while it is read.
    std::size_t readLive (int channel, std::int64_t nowMs, std::span<float> left, std::span<float> right) const;

    struct Descriptor;
    RingFile (std::filesystem::path path, std::shared_ptr<const Descriptor> opened);
    ~RingFile();

private:
    // The file now at the path: the one kept, or the one another program moved there since, opened
    // afresh; null while no regular file is there.
    std::shared_ptr<const Descriptor> current() const;

    std::filesystem::path path;
    // Guards `kept`. Taken by the message thread and the pool only to look at or swap it, never
    // while reading: a read holds its own reference to the descriptor it reads.
    mutable std::mutex lock;
    mutable std::shared_ptr<const Descriptor> kept;
};

} // namespace gv
