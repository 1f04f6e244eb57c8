// The chopper's view of its source: 48 kHz frames, linearly interpolated, read a block at a time.
#include "material/ChopStages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace vl::chopping
{

namespace
{
// std::isfinite as a comparison, which the compiler can run on several samples at once.
float finiteOrZero (float x) { return std::fabs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; }

// Output frames per block at most; fewer where the source is faster, so a block reads about as
// many source frames.
constexpr int blockFrames = 4096;
} // namespace

Resampler::Resampler (const StereoSource& from, double sampleRate, std::vector<float>& blockLeftKept,
                      std::vector<float>& blockRightKept)
    : source (from), blockLeft (blockLeftKept), blockRight (blockRightKept)
{
    const int n = source.frames();
    if (n <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return;
    const double r = sampleRate / rate;
    const double frames = std::floor (static_cast<double> (n) / r);
    if (! (frames < static_cast<double> (INT_MAX)))
        return;
    sourceFrames = n;
    ratio = r;
    count = static_cast<int> (frames);
    framesPerBlock = static_cast<int> (std::clamp (blockFrames / ratio, 1.0, static_cast<double> (blockFrames)));
}

template <typename Write>
void Resampler::forEachFrame (int first, int n, Write&& write) const
{
    const int last = sourceFrames - 1;
    for (int i = first, end = first + n; i < end;)
    {
        const int blockEnd = std::min (end, i + framesPerBlock);
        // Source frame j of output frame i is floor(i · ratio), which never falls as i grows.
        const int lo = std::min (static_cast<int> (i * ratio), last);
        const int hi = std::min (std::min (static_cast<int> ((blockEnd - 1) * ratio), last) + 1, last);
        const auto needed = static_cast<std::size_t> (hi - lo + 1);
        if (blockLeft.size() < needed)
        {
            blockLeft.resize (needed);
            blockRight.resize (needed);
        }
        source.read (lo, hi - lo + 1, blockLeft.data(), blockRight.data());
        const float* const left = blockLeft.data();
        const float* const right = blockRight.data();

        if (ratio == 1.0)
        {
            // At the rate itself p = i, so j = i, f = 0 and, but for the last source frame,
            // j2 = i + 1: the same operations as below without the index arithmetic, several
            // frames at a time.
            for (const int plain = std::min (blockEnd, last); i < plain; ++i)
            {
                const int k = i - lo;
                const float l0 = finiteOrZero (left[k]), r0 = finiteOrZero (right[k]);
                write (i, l0 + (finiteOrZero (left[k + 1]) - l0) * 0.0f,
                       r0 + (finiteOrZero (right[k + 1]) - r0) * 0.0f);
            }
        }
        for (; i < blockEnd; ++i)
        {
            const double p = i * ratio;
            // i < count ≤ n / ratio keeps j below n; the min only guards the last rounding step.
            const int j = std::min (static_cast<int> (p), last);
            const int j2 = std::min (j + 1, last);
            const auto f = static_cast<float> (p - j);
            const float l0 = finiteOrZero (left[j - lo]), r0 = finiteOrZero (right[j - lo]);
            write (i, l0 + (finiteOrZero (left[j2 - lo]) - l0) * f, r0 + (finiteOrZero (right[j2 - lo]) - r0) * f);
        }
    }
}

void Resampler::read (int first, std::span<float> left, std::span<float> right) const
{
    float* const l = left.data();
    float* const r = right.data();
    forEachFrame (first, static_cast<int> (left.size()), [l, r, first] (int i, float lv, float rv) {
        l[i - first] = lv;
        r[i - first] = rv;
    });
}

bool Resampler::readMono (LargeFloats& mono, const std::atomic<bool>* stop) const
{
    mono.resize (static_cast<std::size_t> (count));
    float* const m = mono.data();
    constexpr int stopCheckFrames = 1 << 16;
    for (int first = 0; first < count; first += stopCheckFrames)
    {
        if (stop != nullptr && stop->load (std::memory_order_relaxed))
            return false;
        forEachFrame (first, std::min (stopCheckFrames, count - first),
                      [m] (int i, float l, float r) { m[i] = (l + r) * 0.5f; });
    }
    return true;
}

} // namespace vl::chopping
