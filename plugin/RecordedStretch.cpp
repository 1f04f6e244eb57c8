/*
 * Fixes at construction a window over the recorder's newest frames, at most the asked seconds
 * long, and reads runs relative to its start, zero-filling any run the recorder cannot supply.
 */
#include "plugin/RecordedStretch.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vl
{

RecordedStretch::RecordedStretch (const gv::GuldRecorder& recorder, double seconds) : source (recorder)
{
    rate = recorder.sampleRate();
    const auto held = recorder.window();
    if (rate <= 0.0 || held.end <= held.begin)
        return;
    const auto wanted = (std::uint64_t) std::max (0.0, seconds * rate);
    // Held 1000..50000 with 48000 wanted gives start 2000 and 48000 frames; with fewer frames held
    // the window starts at held.begin.
    start = std::max (held.begin, held.end > wanted ? held.end - wanted : 0);
    count = (int) std::min<std::uint64_t> (held.end - start, INT_MAX);
}

void RecordedStretch::read (int first, int n, float* left, float* right) const
{
    // Both channels fall silent together when the read fails.
    if (! source.readFrames (start + (std::uint64_t) first, n, left, right))
    {
        std::memset (left, 0, sizeof (float) * (size_t) n);
        std::memset (right, 0, sizeof (float) * (size_t) n);
    }
}

} // namespace vl
