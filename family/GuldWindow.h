// The GULD timeline's arithmetic: where a recorder position sits on the strip, the selection that
// follows the recording, the bookmark ÅTERKALLA takes and the columns of the peak overview.
#pragma once

#include <cstdint>
#include <span>

namespace gv
{

// Two recorder positions; a selection with start < end holds frames start .. end − 1.
struct Selection
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool isEmpty() const { return start >= end; }
};

// What a picture of the recording rests on, loaded once so every part of it agrees.
struct RecordingWindow
{
    std::uint64_t oldest = 0;   // first frame still in the ring
    std::uint64_t written = 0;  // writePos: frames ever written
    std::uint64_t capacity = 0; // ring length in frames
};

// Any thread.
RecordingWindow recordingWindow (std::uint64_t written, std::uint64_t capacity);

// The strip always spans a whole ring: before the ring has filled, the recording occupies only its
// left part and the newest frame is not at the right edge. x may lie left of the strip for a
// position older than the ring.
double xOfPosition (const RecordingWindow& window, std::uint64_t position, double stripX, double stripWidth);

// The inverse, clamped to the strip and to what has been written.
std::uint64_t positionAtX (const RecordingWindow& window, double x, double stripX, double stripWidth);

// The last 32 bars at bpm (7680 / bpm seconds; 192 s at 40 bpm or slower, where 32 bars would run
// for minutes), ending at the newest frame and never reaching before the oldest.
Selection followingSelection (const RecordingWindow& window, double sampleRate, double bpm);

// What of a selection the ring still holds: its start moves up to the oldest frame as the recording
// overwrites it, and once its end has gone too nothing is left (an empty selection).
Selection keptPart (Selection selection, const RecordingWindow& window);

struct BookmarkSlot
{
    std::uint64_t position = 0;
    bool valid = false;
};

// ÅTERKALLA's choice: the newest valid bookmark inside the selection (both ends included; on a tie
// the lower slot), else the newest valid bookmark anywhere; −1 when no slot is valid.
int recallChoice (std::span<const BookmarkSlot> slots, Selection selection);

// The peak overview, one value per strip column: the loudest peak byte among the 1024-frame blocks
// the column covers that are complete and still in the ring; 0 where nothing is recorded. peaks
// holds the bytes of the window's blocks from its oldest on: block b at peaks[b − oldest / 1024].
// Reads the peak bytes only, never audio frames.
void peakColumns (std::span<const std::uint8_t> peaks, const RecordingWindow& window, std::span<std::uint8_t> columns);

} // namespace gv
