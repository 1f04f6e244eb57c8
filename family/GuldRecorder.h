// GULD: the always-on recorder of the master output and of every fired hit.
#pragma once

#include "family/GuldSegments.h"
#include "family/RingMemory.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace gv
{

// One fired hit, stamped with the recording position it fired at. The defaults are what an
// entry holds before its first write.
struct HitEvent
{
    std::uint64_t position = 0; // writePos when the hit fired
    std::uint8_t lane = 0;      // 0..7
    std::uint8_t note = 0;      // 0..127
    std::uint8_t velocity = 0;  // 1..127 once written
    std::uint8_t length = 1;    // sixteenths, 1..64
};

// The last minutes of 16-bit interleaved stereo, one peak byte per 1024 frames and the last
// 65536 hits. The audio thread is the only writer. The frames live in segments the message
// thread brings ahead of the writer (committed, so writing never faults) and takes back when the
// length shrinks; the length can change while audio runs and what was recorded stays. Readers
// never lock: they copy what they need and learn whether it was overwritten meanwhile.
class GuldRecorder
{
public:
    static constexpr std::uint64_t peakBlock = 1024;
    static constexpr std::size_t eventSlots = 65536;
    static constexpr int fallbackMinutes = 2;
    // Segments brought in one call of supply: about 32 MiB, a few milliseconds of committing.
    static constexpr int segmentsPerSupply = 32;

    GuldRecorder();
    ~GuldRecorder();
    GuldRecorder (const GuldRecorder&) = delete;
    GuldRecorder& operator= (const GuldRecorder&) = delete;

    // Ring length for `minutes` (at least 1) at `sampleRate`, rounded down to whole peak blocks.
    static std::uint64_t framesFor (int minutes, double sampleRate);

    // Message thread, audio thread stopped. A new rate (or the first call) starts the recording
    // afresh; then as setLength. The first segment is brought at once, so the first writes have
    // memory before the timer's first supply. A rate that is not a positive finite number is
    // ignored.
    void prepare (int minutes, double sampleRate, std::uint64_t memoryAvailable = availableMemory());

    // Message thread, while audio runs or not: keep the last `minutes`. A ring is only promised
    // when the system can back it: past half the memory still available (memoryAvailable, 0 when
    // unknown) it falls back to 2 minutes. What was recorded stays (the newest of it, as much as
    // the new length holds); a longer ring fills as supply brings memory, a shorter one gives its
    // oldest segments back at the audio thread's next block.
    void setLength (int minutes, std::uint64_t memoryAvailable = availableMemory());
    // The minutes asked for last (0 before the first prepare).
    int lengthMinutes() const { return minutesAsked.load (std::memory_order_relaxed); }

    // Message thread (the timer): brings up to maxNew more segments for the audio thread, takes
    // back those it gave up and frees the ones no read can still reach. True while more is to
    // come.
    bool supply (int maxNew = segmentsPerSupply);
    // Any thread: every segment the length asks for has been brought.
    bool fullySupplied() const;
    // Any thread: bytes of recording memory held, committed.
    std::size_t memoryHeld() const;

    // Audio thread. One master-output frame: kept while playing, and while stopped only when it
    // is not silent, so ringing voices and record noise stay in the ring but silence does not.
    void record (float left, float right, bool playing)
    {
        if (playing || std::fabs (left) + std::fabs (right) > 1.0e-5f)
            write (left, right);
    }

    // Audio thread. A block of master output under the same rule as record; while playing, the
    // frames go in as whole runs (the same bytes as frame by frame). Segments the length no
    // longer needs go back to the message thread first.
    void recordBlock (const float* left, const float* right, int n, bool playing);

    // Audio thread. Stores one frame unconditionally (nothing before the first prepare).
    void write (float left, float right);

    // Audio thread. Logs a hit at the current write position; the oldest hit goes after 65536.
    void addEvent (int lane, int note, int velocity, int length);

    // Any thread.
    std::uint64_t writePos() const { return position.load (std::memory_order_acquire); }
    std::uint64_t eventCount() const { return hitCount.load (std::memory_order_acquire); }
    // The length of the window in frames, as the length asks (what is held may still be less).
    std::uint64_t capacity() const { return frames.load (std::memory_order_acquire); }
    double sampleRate() const { return rate.load (std::memory_order_acquire); }

    // Frames still held: [begin, end). Readers clamp every range to this; a frame inside it can
    // still be overwritten before it is read, which the reads below report.
    struct Window
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    Window window() const;

    // Any thread but the audio thread. Frames [first, first + n) as floats (each sample / 32767);
    // false when any of them is not held (never written, or overwritten before or while it was
    // copied). What was copied of a failed read is not to be used.
    bool readFrames (std::uint64_t first, int n, float* left, float* right) const;
    // Any thread but the audio thread. The peak bytes of blocks [firstBlock, firstBlock + n)
    // (block k covers frames k·1024 … k·1024 + 1023); 0 for a block not held. Returns how many
    // blocks were held.
    int readPeaks (std::uint64_t firstBlock, int n, std::uint8_t* out) const;
    // Hit k at events()[k mod 65536].
    std::span<const HitEvent> events() const { return hitRing; }

    // Tempo of the last chunk, written by the engine every chunk; exports read it.
    std::atomic<double> bpm { 124.0 };

private:
    static std::int16_t toSample (float x);
    // Audio thread: makes the segment for frame pos current; false when no memory is at hand.
    bool enterSegmentOf (std::uint64_t pos);
    GuldSegment* takeOldest();
    void giveBackExcess();
    // Frames [pos, pos + n) that stay within one peak block.
    void writeRun (const float* left, const float* right, int n, std::uint64_t pos);
    void setLengthLocked (int minutes, std::uint64_t memoryAvailable);
    bool supplyLocked (int maxNew);
    void freeCollected();

    SegmentHandOver handOver;
    std::vector<HitEvent> hitRing;

    std::atomic<std::uint64_t> frames { 0 };
    std::atomic<std::uint64_t> position { 0 };
    std::atomic<std::uint64_t> hitCount { 0 };
    std::atomic<std::uint64_t> firstHeld { 0 };    // first frame of the oldest segment held
    std::atomic<int> segmentsWanted { 0 };         // what the audio thread may hold
    std::atomic<int> minutesAsked { 0 };
    std::atomic<double> rate { 48000.0 };

    // The message thread's side: every segment alive, and those waiting to be freed. The
    // audio thread never takes the lock; readers do not either.
    mutable std::mutex ownerLock;
    std::vector<std::unique_ptr<GuldSegment>> owned;
    std::vector<GuldSegment*> collected;
    bool refused = false; // the system would not give the last segment asked for

    // Audio thread only.
    GuldSegment* current = nullptr;
    std::uint64_t currentIndex = GuldSegment::unused;
    std::uint64_t oldestIndex = 0;
    int held = 0;
    float peak = 0.0f;
    int peakCount = 0;
};

} // namespace gv
