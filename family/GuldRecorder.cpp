// Sizing, memory and the audio-thread writers of the GULD recorder.
#include "family/GuldRecorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace gv
{

namespace
{
// Readers copy frames and peaks that the writer may be writing afresh at that moment; they check
// the segment's index afterwards and drop such a copy. Each sample goes through one relaxed atomic
// access, so what a torn read sees is some value rather than a data race (plain moves on x86).
template <typename T>
void storeShared (T& slot, T value) noexcept
{
    std::atomic_ref<T> (slot).store (value, std::memory_order_relaxed);
}

template <typename T>
T loadShared (const T& slot) noexcept
{
    return std::atomic_ref<T> (const_cast<T&> (slot)).load (std::memory_order_relaxed);
}
} // namespace

namespace
{
// Segments that hold `frames` at every moment: the one being written may have just begun, so
// one more than the frames fill.
int segmentsFor (std::uint64_t frames)
{
    if (frames == 0)
        return 0;
    const auto filled = (frames + segmentFrames - 1) / segmentFrames;
    return (int) std::min<std::uint64_t> (filled + 1, maxSegments);
}

// The most frames the segment table can hold at every moment.
constexpr std::uint64_t mostFrames = (maxSegments - 1) * segmentFrames;
} // namespace

GuldRecorder::GuldRecorder() { hitRing.assign (eventSlots, HitEvent {}); }

GuldRecorder::~GuldRecorder() = default;

std::uint64_t GuldRecorder::framesFor (int minutes, double sampleRate)
{
    // Past the fastest rate audio interfaces run at, a rate is a host's mistake, not audio worth
    // minutes of memory.
    constexpr double fastestRate = 768000.0;
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > fastestRate)
        return 0;
    const double wanted = std::floor (static_cast<double> (std::max (1, minutes)) * 60.0 * sampleRate);
    // 2^62 frames is far past any memory; the cap only keeps the conversion defined.
    const auto whole = static_cast<std::uint64_t> (std::min (wanted, 0x1p62));
    return whole - whole % peakBlock;
}

void GuldRecorder::prepare (int minutes, double sampleRate, std::uint64_t memoryAvailable)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return;

    const std::lock_guard guard (ownerLock);
    const bool fresh = segmentsWanted.load (std::memory_order_relaxed) == 0 || sampleRate != rate.load();
    rate.store (sampleRate, std::memory_order_release);
    if (fresh)
    {
        // Frames of another rate mean nothing at this one. The audio thread is stopped: its
        // segments go back to the spares, stamped unused, so a read under way learns of it.
        handOver.takeAllPublished ([this] (GuldSegment* segment) {
            if (! handOver.offer (segment))
                collected.push_back (segment);
        });
        current = nullptr;
        currentIndex = GuldSegment::unused;
        oldestIndex = 0;
        held = 0;
        peak = 0.0f;
        peakCount = 0;
        position.store (0, std::memory_order_release);
        hitCount.store (0, std::memory_order_release);
        firstHeld.store (0, std::memory_order_release);
        std::fill (hitRing.begin(), hitRing.end(), HitEvent {});
    }
    setLengthLocked (minutes, memoryAvailable);
    supplyLocked (1);
}

void GuldRecorder::setLength (int minutes, std::uint64_t memoryAvailable)
{
    const std::lock_guard guard (ownerLock);
    setLengthLocked (minutes, memoryAvailable);
}

void GuldRecorder::setLengthLocked (int minutes, std::uint64_t memoryAvailable)
{
    const double sampleRate = rate.load();
    auto wanted = framesFor (minutes, sampleRate);
    // Four bytes a frame, counting what this recorder holds already as available to it; the
    // system must keep the other half for the host and everything else.
    const auto mine = (std::uint64_t) (owned.size() - collected.size()) * segmentFrames * 4;
    if (memoryAvailable > 0 && wanted > (memoryAvailable + mine) / 2 / 4)
        wanted = std::min (wanted, framesFor (fallbackMinutes, sampleRate));
    wanted = std::min (wanted, mostFrames - mostFrames % peakBlock);
    frames.store (wanted, std::memory_order_release);
    segmentsWanted.store (segmentsFor (wanted), std::memory_order_release);
    minutesAsked.store (minutes, std::memory_order_relaxed);
    refused = false;
}

bool GuldRecorder::supply (int maxNew)
{
    const std::lock_guard guard (ownerLock);
    return supplyLocked (maxNew);
}

bool GuldRecorder::supplyLocked (int maxNew)
{
    while (auto* segment = handOver.collectReturned())
        collected.push_back (segment);
    const auto wanted = (std::size_t) segmentsWanted.load (std::memory_order_acquire);
    auto outstanding = owned.size() - collected.size();
    while (outstanding > wanted)
    {
        auto* segment = handOver.reclaimSpare();
        if (segment == nullptr)
            break; // the audio thread gives its own back at its next block
        collected.push_back (segment);
        --outstanding;
    }
    freeCollected();

    for (int made = 0; ! refused && outstanding < wanted && made < maxNew; ++made)
    {
        auto segment = makeSegment();
        if (segment == nullptr || ! handOver.offer (segment.get()))
        {
            // The audio thread records on in what it has, overwriting its oldest.
            refused = true;
            break;
        }
        owned.push_back (std::move (segment));
        ++outstanding;
    }
    return ! refused && outstanding < wanted;
}

void GuldRecorder::freeCollected()
{
    // A read that began before a segment was collected may still copy from it; one that begins
    // later cannot find it. Another call frees what waits.
    if (collected.empty() || ! handOver.noReaders())
        return;
    std::erase_if (owned, [this] (const std::unique_ptr<GuldSegment>& segment) {
        return std::find (collected.begin(), collected.end(), segment.get()) != collected.end();
    });
    collected.clear();
}

bool GuldRecorder::fullySupplied() const
{
    const std::lock_guard guard (ownerLock);
    return owned.size() - collected.size() >= (std::size_t) segmentsWanted.load();
}

std::size_t GuldRecorder::memoryHeld() const
{
    const std::lock_guard guard (ownerLock);
    return owned.size() * (std::size_t) (2 * segmentFrames * sizeof (std::int16_t));
}

std::int16_t GuldRecorder::toSample (float x)
{
    // ±32767, never −32768, so a full-scale negative sample mirrors the positive one; NaN is
    // silence rather than whatever the conversion makes of it.
    if (x > 1.0f)
        return 32767;
    if (x < -1.0f)
        return -32767;
    if (! (x == x))
        return 0;
    // Half away from zero, as lround, without its call: 0.49999997 is the float just below one
    // half, so no value below .5 is carried to the next whole number and a true .5 still is.
    const float v = 32767.0f * x;
    return static_cast<std::int16_t> (v + std::copysign (0.49999997f, v));
}

GuldSegment* GuldRecorder::takeOldest()
{
    auto* segment = handOver.unpublish (oldestIndex);
    ++oldestIndex;
    --held;
    firstHeld.store (oldestIndex * segmentFrames, std::memory_order_release);
    return segment;
}

void GuldRecorder::giveBackExcess()
{
    const int wanted = segmentsWanted.load (std::memory_order_relaxed);
    // The segment being written stays, whatever the length.
    while (held > wanted && held > 1)
        if (auto* segment = takeOldest())
            handOver.giveBack (segment);
}

bool GuldRecorder::enterSegmentOf (std::uint64_t pos)
{
    const auto index = pos / segmentFrames;
    if (current != nullptr && currentIndex == index)
        return true;

    GuldSegment* segment = nullptr;
    if (held < segmentsWanted.load (std::memory_order_relaxed))
        segment = handOver.takeSpare();
    // No fresh memory at hand (not brought yet, or refused): the oldest is written afresh.
    if (segment == nullptr && held > 0)
        segment = takeOldest();
    currentIndex = index;
    current = segment;
    if (segment == nullptr)
        return false;
    handOver.publish (segment, index);
    if (held == 0)
    {
        oldestIndex = index;
        // Entered part-way (after a stretch without memory), the frames before pos are not held.
        firstHeld.store (pos, std::memory_order_release);
    }
    ++held;
    return true;
}

void GuldRecorder::write (float left, float right)
{
    if (segmentsWanted.load (std::memory_order_relaxed) == 0)
        return;

    const auto pos = position.load (std::memory_order_relaxed);
    if (enterSegmentOf (pos))
    {
        auto* out = current->audio() + 2 * (std::size_t) (pos % segmentFrames);
        storeShared (out[0], toSample (left));
        storeShared (out[1], toSample (right));
    }

    // Written as comparisons so a NaN sample leaves the running peak alone.
    const float l = std::fabs (left), r = std::fabs (right);
    if (l > peak)
        peak = l;
    if (r > peak)
        peak = r;
    if (peakCount++ == static_cast<int> (peakBlock) - 1)
    {
        // min before the cast: a peak far above full scale must not overflow the conversion.
        if (current != nullptr)
            storeShared (current->peaks[(size_t) ((pos / peakBlock) % segmentPeakBlocks)],
                         static_cast<std::uint8_t> (std::min (peak, 1.0f) * 255.0f));
        peak = 0.0f;
        peakCount = 0;
    }

    position.store (pos + 1, std::memory_order_release);
}

void GuldRecorder::recordBlock (const float* left, const float* right, int n, bool playing)
{
    if (segmentsWanted.load (std::memory_order_relaxed) == 0)
        return;
    giveBackExcess();
    if (! playing)
    {
        for (int k = 0; k < n; ++k)
            record (left[k], right[k], false);
        return;
    }

    auto pos = position.load (std::memory_order_relaxed);
    for (int done = 0; done < n;)
    {
        // Runs end at peak-block ends, where the frame-by-frame rules act; a segment holds
        // whole peak blocks, so no run crosses one.
        const auto toBlockEnd = (std::uint64_t) (static_cast<int> (peakBlock) - peakCount);
        const int run = (int) std::min<std::uint64_t> ((std::uint64_t) (n - done), toBlockEnd);
        writeRun (left + done, right + done, run, pos);
        pos += (std::uint64_t) run;
        done += run;
    }
    position.store (pos, std::memory_order_release);
}

void GuldRecorder::writeRun (const float* left, const float* right, int n, std::uint64_t pos)
{
    const bool stored = enterSegmentOf (pos);
    auto* out = stored ? current->audio() + 2 * (std::size_t) (pos % segmentFrames) : nullptr;
    float runPeak = peak;
    for (int k = 0; k < n; ++k)
    {
        if (out != nullptr)
        {
            storeShared (out[2 * k], toSample (left[k]));
            storeShared (out[2 * k + 1], toSample (right[k]));
        }
        const float l = std::fabs (left[k]), r = std::fabs (right[k]);
        if (l > runPeak)
            runPeak = l;
        if (r > runPeak)
            runPeak = r;
    }
    peak = runPeak;
    peakCount += n;
    if (peakCount == static_cast<int> (peakBlock))
    {
        // The frame that completes the block decides where its byte goes, as frame by frame.
        const auto last = pos + (std::uint64_t) n - 1;
        if (stored)
            storeShared (current->peaks[(size_t) ((last / peakBlock) % segmentPeakBlocks)],
                         static_cast<std::uint8_t> (std::min (peak, 1.0f) * 255.0f));
        peak = 0.0f;
        peakCount = 0;
    }
}

void GuldRecorder::addEvent (int lane, int note, int velocity, int length)
{
    if (segmentsWanted.load (std::memory_order_relaxed) == 0)
        return;

    const auto count = hitCount.load (std::memory_order_relaxed);
    auto& e = hitRing[static_cast<std::size_t> (count % eventSlots)];
    e.position = position.load (std::memory_order_relaxed);
    // The caller clamps already; clamping again keeps a stray value from wrapping in a byte.
    e.lane = static_cast<std::uint8_t> (std::clamp (lane, 0, 7));
    e.note = static_cast<std::uint8_t> (std::clamp (note, 0, 127));
    e.velocity = static_cast<std::uint8_t> (std::clamp (velocity, 1, 127));
    e.length = static_cast<std::uint8_t> (std::clamp (length, 1, 64));
    hitCount.store (count + 1, std::memory_order_release);
}

GuldRecorder::Window GuldRecorder::window() const
{
    const auto end = writePos();
    const auto capacityFrames = capacity();
    auto begin = end > capacityFrames ? end - capacityFrames : 0;
    begin = std::min (end, std::max (begin, firstHeld.load (std::memory_order_acquire)));
    return { begin, end };
}

bool GuldRecorder::readFrames (std::uint64_t first, int n, float* left, float* right) const
{
    if (n <= 0)
        return true;
    if (first + (std::uint64_t) n > writePos())
        return false;
    handOver.beginRead();
    bool ok = first >= firstHeld.load (std::memory_order_acquire);
    for (int done = 0; ok && done < n;)
    {
        const auto frame = first + (std::uint64_t) done;
        const auto index = frame / segmentFrames;
        const auto offset = frame % segmentFrames;
        const int run = (int) std::min<std::uint64_t> ((std::uint64_t) (n - done), segmentFrames - offset);
        const auto* segment = handOver.find (index);
        if (segment == nullptr)
        {
            ok = false;
            break;
        }
        const std::int16_t* in = segment->audio() + 2 * offset;
        // The atomic loads go one sample at a time into a copy; the conversion, a division that
        // takes many cycles, then runs on several samples at once, with the same bits.
        constexpr int copyFrames = 512;
        std::int16_t copied[2 * copyFrames];
        for (int first = 0; first < run; first += copyFrames)
        {
            const int m = std::min (copyFrames, run - first);
            for (int k = 0; k < 2 * m; ++k)
                copied[k] = loadShared (in[2 * first + k]);
            float* const l = left + done + first;
            float* const r = right + done + first;
            for (int i = 0; i < m; ++i)
            {
                l[i] = copied[2 * i] / 32767.0f;
                r[i] = copied[2 * i + 1] / 32767.0f;
            }
        }
        ok = SegmentHandOver::stillHolds (segment, index);
        done += run;
    }
    handOver.endRead();
    return ok;
}

int GuldRecorder::readPeaks (std::uint64_t firstBlock, int n, std::uint8_t* out) const
{
    if (n <= 0)
        return 0;
    std::memset (out, 0, (size_t) n);
    // A block's byte is written once its last frame is.
    const auto complete = writePos() / peakBlock;
    if (firstBlock >= complete)
        return 0;
    const int count = (int) std::min<std::uint64_t> ((std::uint64_t) n, complete - firstBlock);
    int found = 0;
    handOver.beginRead();
    for (int done = 0; done < count;)
    {
        const auto block = firstBlock + (std::uint64_t) done;
        const auto index = block / segmentPeakBlocks;
        const auto offset = block % segmentPeakBlocks;
        const int run = (int) std::min<std::uint64_t> ((std::uint64_t) (count - done), segmentPeakBlocks - offset);
        if (const auto* segment = handOver.find (index))
        {
            for (int k = 0; k < run; ++k)
                out[done + k] = loadShared (segment->peaks[(size_t) offset + (size_t) k]);
            if (SegmentHandOver::stillHolds (segment, index))
                found += run;
            else
                std::memset (out + done, 0, (size_t) run);
        }
        done += run;
    }
    handOver.endRead();
    return found;
}

} // namespace gv
