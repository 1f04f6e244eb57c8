// Sizing and the audio-thread writers of the GULD recorder.
#include "family/GuldRecorder.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace gv
{

std::uint64_t GuldRecorder::framesFor (int minutes, double sampleRate)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return 0;
    const double wanted = std::floor (static_cast<double> (std::max (1, minutes)) * 60.0 * sampleRate);
    // 2^62 frames is far past any memory; the cap only keeps the conversion defined.
    const auto whole = static_cast<std::uint64_t> (std::min (wanted, 0x1p62));
    return whole - whole % peakBlock;
}

namespace
{
// Committed while preparing, so the first writes never wait for the pool's commit job.
constexpr double committedAtOnceSeconds = 2.0;
} // namespace

void GuldRecorder::prepare (int minutes, double sampleRate, std::uint64_t memoryAvailable)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return;

    rate = sampleRate;
    auto wanted = framesFor (minutes, sampleRate);
    // Four bytes a frame; the system must keep the other half for the host and everything else.
    if (memoryAvailable > 0 && wanted > memoryAvailable / 2 / 4)
        wanted = std::min (wanted, framesFor (fallbackMinutes, sampleRate));
    if (wanted == frames.load (std::memory_order_relaxed) && ring.data() != nullptr)
        return;

    if (! allocate (wanted) && ! allocate (framesFor (fallbackMinutes, sampleRate)))
        return;
    ring.commitSome ((std::size_t) (committedAtOnceSeconds * sampleRate) * 4);
}

bool GuldRecorder::allocate (std::uint64_t capacityFrames)
{
    // The old ring goes first, so a 20-minute ring being replaced does not have to fit twice.
    frames.store (0, std::memory_order_release);
    position.store (0, std::memory_order_release);
    hitCount.store (0, std::memory_order_release);
    peak = 0.0f;
    peakCount = 0;
    ring.release();
    ringSamples = 0;

    const auto count = static_cast<std::size_t> (2 * capacityFrames);
    if (capacityFrames > (std::uint64_t) 1 << 40 || ! ring.map (count * sizeof (std::int16_t)))
        return false;
    try
    {
        overview.assign (static_cast<std::size_t> (capacityFrames / peakBlock), 0);
        hitRing.assign (eventSlots, HitEvent {});
    }
    catch (const std::exception&)
    {
        ring.release();
        return false;
    }
    ringSamples = count;

    frames.store (capacityFrames, std::memory_order_release);
    return true;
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

void GuldRecorder::write (float left, float right)
{
    const auto capacityFrames = frames.load (std::memory_order_relaxed);
    if (capacityFrames == 0)
        return;

    const auto pos = position.load (std::memory_order_relaxed);
    const auto i = static_cast<std::size_t> (pos % capacityFrames);
    auto* ringSamplesOut = samples();
    ringSamplesOut[2 * i] = toSample (left);
    ringSamplesOut[2 * i + 1] = toSample (right);

    // Written as comparisons so a NaN sample leaves the running peak alone.
    const float l = std::fabs (left), r = std::fabs (right);
    if (l > peak)
        peak = l;
    if (r > peak)
        peak = r;
    if (peakCount++ == static_cast<int> (peakBlock) - 1)
    {
        // min before the cast: a peak far above full scale must not overflow the conversion.
        const auto block = static_cast<std::size_t> ((pos / peakBlock) % (capacityFrames / peakBlock));
        overview[block] = static_cast<std::uint8_t> (std::min (peak, 1.0f) * 255.0f);
        peak = 0.0f;
        peakCount = 0;
    }

    position.store (pos + 1, std::memory_order_release);
}

void GuldRecorder::recordBlock (const float* left, const float* right, int n, bool playing)
{
    if (! playing)
    {
        for (int k = 0; k < n; ++k)
            record (left[k], right[k], false);
        return;
    }
    const auto capacityFrames = frames.load (std::memory_order_relaxed);
    if (capacityFrames == 0)
        return;

    auto pos = position.load (std::memory_order_relaxed);
    for (int done = 0; done < n;)
    {
        // Runs end at the ring's end and at peak-block ends, where the frame-by-frame rules act.
        const auto toRingEnd = capacityFrames - pos % capacityFrames;
        const auto toBlockEnd = (std::uint64_t) (static_cast<int> (peakBlock) - peakCount);
        const int run = (int) std::min<std::uint64_t> ({ (std::uint64_t) (n - done), toRingEnd, toBlockEnd });
        writeRun (left + done, right + done, run, pos, capacityFrames);
        pos += (std::uint64_t) run;
        done += run;
    }
    position.store (pos, std::memory_order_release);
}

void GuldRecorder::writeRun (const float* left, const float* right, int n, std::uint64_t pos,
                             std::uint64_t capacityFrames)
{
    auto* out = samples() + 2 * static_cast<std::size_t> (pos % capacityFrames);
    float runPeak = peak;
    for (int k = 0; k < n; ++k)
    {
        out[2 * k] = toSample (left[k]);
        out[2 * k + 1] = toSample (right[k]);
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
        const auto block = static_cast<std::size_t> ((last / peakBlock) % (capacityFrames / peakBlock));
        overview[block] = static_cast<std::uint8_t> (std::min (peak, 1.0f) * 255.0f);
        peak = 0.0f;
        peakCount = 0;
    }
}

void GuldRecorder::addEvent (int lane, int note, int velocity, int length)
{
    if (hitRing.empty())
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
    return { end > capacityFrames ? end - capacityFrames : 0, end };
}

} // namespace gv
