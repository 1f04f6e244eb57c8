// The GULD timeline's arithmetic, free of any window so tests and benchmarks can use it alone.
#include "family/GuldWindow.h"

#include <algorithm>
#include <cmath>

namespace gv
{

namespace
{
constexpr std::uint64_t peakBlock = 1024; // frames behind one peak byte
constexpr double barsFollowed = 32.0;
constexpr double slowestFollowedBpm = 40.0;
constexpr double slowSelectionSeconds = 192.0; // 32 bars at 40 bpm
} // namespace

// oldest is written − capacity once the ring has wrapped, else 0. For example, written 10,000 and
// capacity 4,096 give oldest 5,904, while written 3,000 gives oldest 0.
RecordingWindow recordingWindow (std::uint64_t written, std::uint64_t capacity)
{
    return { written > capacity ? written - capacity : 0, written, capacity };
}

double xOfPosition (const RecordingWindow& window, std::uint64_t position, double stripX, double stripWidth)
{
    // An empty ring has no scale, so every position maps to the strip's left edge instead of
    // dividing by zero.
    if (window.capacity == 0)
        return stripX;
    // The offset is taken on each side of oldest separately, so an older position gives a negative
    // x instead of a wrapped unsigned difference.
    const double offset =
        position >= window.oldest ? (double) (position - window.oldest) : -(double) (window.oldest - position);
    // Example: capacity 1,000, oldest 0, position 250 and a strip from 0 to 200 give x = 50.
    return stripX + offset / (double) window.capacity * stripWidth;
}

std::uint64_t positionAtX (const RecordingWindow& window, double x, double stripX, double stripWidth)
{
    // The width is floored at 1 so a zero or negative strip cannot divide by zero. An x outside
    // the strip clamps to its edges.
    const double fraction = std::clamp ((x - stripX) / std::max (1.0, stripWidth), 0.0, 1.0);
    const auto offset = (std::uint64_t) (fraction * (double) window.capacity);
    // Before the ring fills, the strip's right part lies beyond written, so the result is capped
    // there.
    return std::min (window.written, window.oldest + offset);
}

Selection followingSelection (const RecordingWindow& window, double sampleRate, double bpm)
{
    // Above 40 bpm this is 32 bars of four beats: at 120 bpm that is 64 s, or 3,072,000 frames at
    // 48,000 Hz. A NaN bpm fails the comparison and takes the 192 s.
    const double seconds = bpm > slowestFollowedBpm ? barsFollowed * 4.0 * 60.0 / bpm : slowSelectionSeconds;
    const double frames = std::max (0.0, std::round (sampleRate * seconds));
    // A NaN product has already become 0 through std::max. An infinite one gives length 0, and the
    // cap at 2^62 keeps the cast in range.
    const auto length = std::isfinite (frames) ? (std::uint64_t) std::min (frames, 0x1p62) : 0;
    const auto end = window.written;
    const auto start = end > length ? end - length : 0;
    // The start is raised to oldest so the selection never reaches frames the ring has lost.
    return { std::max (start, window.oldest), end };
}

Selection keptPart (Selection selection, const RecordingWindow& window)
{
    // Only the start moves; a selection ending at or before oldest becomes the default empty one.
    if (selection.end <= window.oldest)
        return {};
    return { std::max (selection.start, window.oldest), selection.end };
}

int recallChoice (std::span<const BookmarkSlot> slots, Selection selection)
{
    // Indices of the newest valid slot inside the selection and of the newest overall, both −1
    // until found.
    int inside = -1, anywhere = -1;
    for (int i = 0; i < (int) slots.size(); ++i)
    {
        const auto& slot = slots[(size_t) i];
        if (! slot.valid)
            continue;
        // Strictly greater: an equal position keeps the lower slot found first.
        if (anywhere < 0 || slot.position > slots[(size_t) anywhere].position)
            anywhere = i;
        const bool within = slot.position >= selection.start && slot.position <= selection.end;
        if (within && (inside < 0 || slot.position > slots[(size_t) inside].position))
            inside = i;
    }
    return inside >= 0 ? inside : anywhere;
}

void peakColumns (std::span<const std::uint8_t> peaks, const RecordingWindow& window, std::span<std::uint8_t> columns)
{
    // Columns are cleared first, so every early return leaves them all 0.
    std::fill (columns.begin(), columns.end(), std::uint8_t { 0 });
    const auto width = (std::uint64_t) columns.size();
    if (window.capacity < peakBlock || width == 0 || window.written < peakBlock)
        return;

    // A block's byte is written once its last frame is: block b is shown while
    // oldest < (b + 1)·1024 ≤ written.
    const auto firstBlock = window.oldest / peakBlock;
    // Example: capacity 4,096 and written 10,000 give oldest 5,904, so blocks 5 to 8 are shown;
    // block 9 is still incomplete.
    const auto lastBlock = window.written / peakBlock - 1;
    for (std::uint64_t k = 0; k < width; ++k)
    {
        // Bounds come from integer division of k·capacity, so neighbouring columns meet without
        // gaps. In the example with two columns, column 0 spans 5,904 to 7,952 and reads blocks 5
        // to 7.
        const auto from = window.oldest + k * window.capacity / width;
        const auto to = window.oldest + (k + 1) * window.capacity / width;
        // A strip wider than the ring in frames leaves some columns covering no frame; they stay
        // 0.
        if (to <= from)
            continue;
        const auto first = std::max (from / peakBlock, firstBlock);
        const auto last = std::min ((to - 1) / peakBlock, lastBlock);
        std::uint8_t loudest = 0;
        // Indices count from firstBlock, and stopping at peaks.size() keeps a short span from
        // being read past its end.
        for (auto b = first; b <= last && b - firstBlock < peaks.size(); ++b)
            loudest = std::max (loudest, peaks[(size_t) (b - firstBlock)]);
        columns[(size_t) k] = loudest;
    }
}

} // namespace gv
