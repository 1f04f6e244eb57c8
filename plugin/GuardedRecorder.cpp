#include "plugin/GuardedRecorder.h"

#include <algorithm>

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

bool GuardedRecorder::copyNewest (double seconds, std::vector<float>& left, std::vector<float>& right,
                                  double& sampleRate)
{
    const std::lock_guard guard (lock);
    const auto capacity = recorder.capacity();
    const auto written = recorder.writePos();
    sampleRate = recorder.sampleRate();
    if (capacity == 0 || sampleRate <= 0.0)
        return false;

    const auto window = (std::uint64_t) (seconds * sampleRate);
    std::uint64_t start = written > window ? written - window : 0;
    if (written > capacity)
        start = std::max (start, written - capacity);

    const auto audio = recorder.audio();
    left.resize ((size_t) (written - start));
    right.resize ((size_t) (written - start));
    for (auto f = start; f < written; ++f)
    {
        const auto slot = (size_t) (f % capacity) * 2;
        left[(size_t) (f - start)] = audio[slot] / 32767.0f;
        right[(size_t) (f - start)] = audio[slot + 1] / 32767.0f;
    }
    return true;
}

void GuardedRecorder::commitAll (const std::atomic<bool>& stop)
{
    constexpr std::size_t slice = 8u << 20;
    for (bool more = true; more && ! stop.load (std::memory_order_relaxed);)
    {
        const std::lock_guard guard (lock);
        more = recorder.commitAhead (slice);
    }
}

} // namespace vl
