/*
 * Puts one mutex around the recorder so that a resize never overlaps a read, a commit or an export
 * read. readNewest computes which stretch of the ring still holds valid frames and passes use a
 * RingStretch view that converts the int16 ring to floats as it is read, without copying the ring.
 * commitAll takes the lock again for each slice rather than once for the whole ring.
 */
#include "plugin/GuardedRecorder.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vl
{

void GuardedRecorder::resizeWith (const std::function<void()>& resize)
{
    const std::lock_guard guard (lock);
    resize();
}

void GuardedRecorder::readWith (const std::function<void (const gv::GuldRecorder&)>& read)
{
    const std::lock_guard guard (lock);
    read (recorder);
}

namespace
{
// Frames [start, start + count) of the recorder's ring as floats: frame f sits at
// audio[2 · (f mod capacity)], so a stretch that wraps is two runs.
class RingStretch final : public StereoSource
{
public:
    RingStretch (std::span<const std::int16_t> ringAudio, std::uint64_t ringFrames, std::uint64_t firstFrame, int n)
        : audio (ringAudio), capacity (ringFrames), start (firstFrame), count (n)
    {}

    int frames() const override { return count; }

    void read (int first, int n, float* left, float* right) const override
    {
        // slot is the ring index of frame start + first; each pass copies up to the ring's end and
        // then restarts at slot 0. With capacity 100, start 95 and n 10, it copies 5 frames from
        // slot 95, then 5 from slot 0.
        auto slot = (std::size_t) ((start + (std::uint64_t) first) % capacity);
        for (int done = 0; done < n; slot = 0)
        {
            const auto run = (int) std::min<std::uint64_t> ((std::uint64_t) (n - done), capacity - slot);
            const std::int16_t* const frames = audio.data() + slot * 2;
            float* const l = left + done;
            float* const r = right + done;
            for (int i = 0; i < run; ++i)
            {
                // Samples are scaled by 1 / 32767, so 32767 becomes 1.0 and -32768 lands just
                // below -1.0.
                l[i] = frames[2 * i] / 32767.0f;
                r[i] = frames[2 * i + 1] / 32767.0f;
            }
            done += run;
        }
    }

private:
    std::span<const std::int16_t> audio;
    std::uint64_t capacity;
    std::uint64_t start;
    int count;
};
} // namespace

bool GuardedRecorder::readNewest (double seconds,
                                  const std::function<void (const StereoSource& newest, double sampleRate)>& use)
{
    const std::lock_guard guard (lock);
    const auto capacity = recorder.capacity();
    const auto written = recorder.writePos();
    const auto sampleRate = recorder.sampleRate();
    if (capacity == 0 || sampleRate <= 0.0)
        return false;

    // The window in frames: 2 seconds at 48000 Hz is 96000.
    const auto window = (std::uint64_t) (seconds * sampleRate);
    std::uint64_t start = written > window ? written - window : 0;
    // Once the writer has wrapped, frames before written - capacity have been overwritten. With
    // capacity 100, written 250 and window 200, start rises from 50 to 150, so 100 frames are
    // read.
    if (written > capacity)
        start = std::max (start, written - capacity);
    // The count is clamped to INT_MAX because StereoSource counts frames as int.
    use (RingStretch (recorder.audio(), capacity, start, (int) std::min<std::uint64_t> (written - start, INT_MAX)),
         sampleRate);
    return true;
}

void GuardedRecorder::commitAll (const std::atomic<bool>& stop)
{
    // Each slice is 8 MiB. Releasing the lock between slices lets a waiting resize get in after at
    // most one slice.
    constexpr std::size_t slice = 8u << 20;
    for (bool more = true; more && ! stop.load (std::memory_order_relaxed);)
    {
        const std::lock_guard guard (lock);
        more = recorder.commitAhead (slice);
    }
}

} // namespace vl
