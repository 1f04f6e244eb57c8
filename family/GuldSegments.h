// The GULD recording's memory in segments, and their hand-over between the thread that brings
// and frees memory, the audio thread that fills it and the threads that read it: each side's
// atomic steps are small functions, so a test can run them in every order the threads could.
#pragma once

#include "family/RingMemory.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace gv
{

// 2^18 frames: 5.5 s at 48 kHz, 1 MiB of 16-bit stereo. Small enough that a length rounds up by
// little, large enough that the audio thread changes segment only every few seconds.
constexpr std::uint64_t segmentFrames = std::uint64_t { 1 } << 18;
// One peak byte per 1024 frames, so a peak block never spans two segments.
constexpr std::uint64_t segmentPeakBlocks = segmentFrames / 1024;
// Enough for 20 minutes at 192 kHz and two segments to spare.
constexpr std::size_t maxSegments = 1024;

// One segment: the frames of one stretch segmentFrames long, and their peak bytes. Which stretch
// it holds is its index (frames index·segmentFrames on); unused while it holds none.
struct GuldSegment
{
    static constexpr std::uint64_t unused = std::numeric_limits<std::uint64_t>::max();

    std::atomic<std::uint64_t> index { unused };
    RingMemory memory; // 2·segmentFrames samples, committed before the audio thread sees it
    std::array<std::uint8_t, segmentPeakBlocks> peaks {};

    std::int16_t* audio() const { return static_cast<std::int16_t*> (memory.data()); }
};

// Any thread but the audio thread: a segment whose memory is committed, or nullptr when the
// system refuses.
std::unique_ptr<GuldSegment> makeSegment();

// The mailboxes and the table through which segments pass. Every slot is one atomic pointer
// that one side fills and the other empties with a single exchange, so no hand-over can be torn.
// Slots is the most segments there can be; a test runs the same steps with a handful.
template <std::size_t Slots>
class SegmentHandOverOf
{
public:
    // Owner: a fresh segment for the audio thread to take; false when every mailbox slot is full.
    bool offer (GuldSegment* segment) noexcept
    {
        for (auto& slot : spare)
            if (slot.load (std::memory_order_relaxed) == nullptr)
            {
                // Only the owner fills a slot, so an empty one stays empty until this store.
                slot.store (segment, std::memory_order_seq_cst);
                return true;
            }
        return false;
    }

    // Owner: a segment offered but not yet taken, back again (a shorter length); nullptr if none.
    GuldSegment* reclaimSpare() noexcept { return takeAny (spare); }

    // Owner: a segment the audio thread gave back; nullptr if none.
    GuldSegment* collectReturned() noexcept { return takeAny (returned); }

    // Owner, after collecting a segment: true when no read has begun that could still be reading
    // it. Reads that begin later cannot find it: it left the table before it was given back.
    bool noReaders() const noexcept { return readers.load (std::memory_order_seq_cst) == 0; }

    // Audio thread: an offered segment, or nullptr.
    GuldSegment* takeSpare() noexcept
    {
        for (std::size_t looked = 0; looked < Slots; ++looked)
        {
            auto& slot = spare[spareCursor];
            if (slot.load (std::memory_order_relaxed) != nullptr)
                if (auto* segment = slot.exchange (nullptr, std::memory_order_seq_cst))
                    return segment;
            spareCursor = spareCursor + 1 == Slots ? 0 : spareCursor + 1;
        }
        return nullptr;
    }

    // Audio thread: segment now holds the frames of index; readers find it from here on. Its
    // index changes before any of the new frames is written, so a read that saw new frames and
    // checks the index afterwards knows.
    void publish (GuldSegment* segment, std::uint64_t index) noexcept
    {
        segment->index.store (index, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        table[index % Slots].store (segment, std::memory_order_seq_cst);
    }

    // Audio thread: the segment that holds index leaves the table (to be written afresh or given
    // back); nullptr if none held it.
    GuldSegment* unpublish (std::uint64_t index) noexcept
    {
        auto* segment = table[index % Slots].exchange (nullptr, std::memory_order_seq_cst);
        if (segment != nullptr)
            segment->index.store (GuldSegment::unused, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        return segment;
    }

    // Audio thread: a segment the recording no longer needs goes back to the owner. There are
    // never more segments than slots, so a free one is always found.
    void giveBack (GuldSegment* segment) noexcept
    {
        for (std::size_t looked = 0; looked < Slots; ++looked)
        {
            auto& slot = returned[returnedCursor];
            returnedCursor = returnedCursor + 1 == Slots ? 0 : returnedCursor + 1;
            if (slot.load (std::memory_order_relaxed) == nullptr)
            {
                slot.store (segment, std::memory_order_seq_cst);
                return;
            }
        }
    }

    // Readers, around every read: while one is under way the owner frees nothing.
    void beginRead() const noexcept { readers.fetch_add (1, std::memory_order_seq_cst); }
    void endRead() const noexcept { readers.fetch_sub (1, std::memory_order_seq_cst); }

    // Reader, between beginRead and endRead: the segment holding index, or nullptr.
    const GuldSegment* find (std::uint64_t index) const noexcept
    {
        const auto* segment = table[index % Slots].load (std::memory_order_seq_cst);
        if (segment == nullptr || segment->index.load (std::memory_order_acquire) != index)
            return nullptr;
        return segment;
    }

    // Reader, after copying from segment: true when it held index all along, so the copy is good.
    static bool stillHolds (const GuldSegment* segment, std::uint64_t index) noexcept
    {
        std::atomic_thread_fence (std::memory_order_acquire);
        return segment->index.load (std::memory_order_relaxed) == index;
    }

    // Owner while the audio thread is stopped: every segment in the table, taken out of it.
    template <typename Each>
    void takeAllPublished (Each&& each) noexcept
    {
        for (auto& slot : table)
            if (slot.load (std::memory_order_relaxed) != nullptr)
                if (auto* segment = slot.exchange (nullptr, std::memory_order_seq_cst))
                {
                    segment->index.store (GuldSegment::unused, std::memory_order_relaxed);
                    each (segment);
                }
    }

private:
    static GuldSegment* takeAny (std::array<std::atomic<GuldSegment*>, Slots>& slots) noexcept
    {
        for (auto& slot : slots)
            if (slot.load (std::memory_order_relaxed) != nullptr)
                if (auto* segment = slot.exchange (nullptr, std::memory_order_seq_cst))
                    return segment;
        return nullptr;
    }

    std::array<std::atomic<GuldSegment*>, Slots> table {};
    std::array<std::atomic<GuldSegment*>, Slots> spare {};
    std::array<std::atomic<GuldSegment*>, Slots> returned {};
    mutable std::atomic<int> readers { 0 };
    std::size_t spareCursor = 0;    // audio thread: where the last spare was found
    std::size_t returnedCursor = 0; // audio thread: where the last segment went back
};

using SegmentHandOver = SegmentHandOverOf<maxSegments>;

} // namespace gv
