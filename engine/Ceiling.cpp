// The look-ahead ceiling: the peak between the samples (four times oversampled) sets the gain
// target, the gain ramps down so that it arrives before that peak leaves the delay, and the
// delayed signal is clamped so that no sample the gain misses gets through.
#include "engine/Ceiling.h"

#include "engine/Float4.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl
{

namespace
{
// Clamp that also turns NaN into silence (plain min/max would let it through).
inline float clampToCeiling (float x)
{
    if (x > Ceiling::ceiling)
        return Ceiling::ceiling;
    if (x >= -Ceiling::ceiling)
        return x;
    return x < -Ceiling::ceiling ? -Ceiling::ceiling : 0.0f;
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 30; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc: beta 8 keeps the ripple low at the price of some droop near the top of the
// band, which the margin below makes up for.
constexpr double kaiserBeta = 8.0;

// The detector samples its input's reconstruction this much above the ceiling's own level, so
// that the short interpolator's small under-reading near the top of the band never lets a peak
// through that a longer one would find.
constexpr float detectorMargin = 1.012f; // 0.1 dB

// The held peak stays two samples past the moment its point leaves the delay.
constexpr int holdSamples = Ceiling::lookAhead - Ceiling::detectorDelay + 2;
// The gain arrives at its target this many samples after the peak was seen: before it leaves.
constexpr int rampSamples = Ceiling::lookAhead - Ceiling::detectorDelay - 2;
} // namespace

void Ceiling::prepare (double sampleRate)
{
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    index = 0;
    gain = 1.0f;
    heldPeak = 0.0f;
    hold = 0;
    stepDown = 0.0f;
    historyLeft.fill (0.0f);
    historyRight.fill (0.0f);
    historyIndex = 0;
    release = (float) (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));
    peakDecay = (float) std::exp (-1.0 / (0.004 * sampleRate));

    constexpr int half = detectorTaps / 2;
    double largestGain = 1.0; // the centre sample itself passes with gain 1
    for (int phase = 0; phase < 3; ++phase)
    {
        const double f = (phase + 1) / 4.0;
        double sum = 0.0;
        for (int j = 0; j < detectorTaps; ++j)
        {
            const double d = (double) (j - half + 1) - f; // from the point to tap j, in samples
            const double sinc = std::sin (std::numbers::pi * d) / (std::numbers::pi * d);
            const double r = d / (half + 0.5);
            const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
            interpolator[(size_t) phase][(size_t) j] = (float) (sinc * window);
            sum += sinc * window;
        }
        double l1 = 0.0;
        for (auto& c : interpolator[(size_t) phase])
        {
            c = (float) (c / sum);
            l1 += std::fabs ((double) c);
        }
        largestGain = std::max (largestGain, l1 * detectorMargin);
    }

    // A point rebuilt from a window is at most the window's largest magnitude times the L1 norm
    // of the phase's taps; the float sums, the products and the margin's rounding add less than
    // one part in 10^5 on top, which the factor covers. Where the window stays below quietBelow,
    // every detected peak stays below the ceiling, and a peak below the ceiling never changes the
    // gain: it only decides which of two peaks, both below the ceiling, is held.
    const double bound = ceiling / (largestGain * (1.0 + 1.0e-4));
    quietBelow = (float) bound;
    if ((double) quietBelow > bound)
        quietBelow = std::nextafter (quietBelow, 0.0f);
}

// The largest magnitude of both sides at the sample detectorDelay back and at the three points
// after it, as a converter would rebuild them.
float Ceiling::detect (float l, float r)
{
    const int i = historyIndex;
    historyLeft[(size_t) i] = historyLeft[(size_t) (i + detectorTaps)] = l;
    historyRight[(size_t) i] = historyRight[(size_t) (i + detectorTaps)] = r;
    historyIndex = (i + 1) % detectorTaps;

    // Oldest first: the window starts at the slot after the newest one.
    const float* wl = historyLeft.data() + i + 1;
    const float* wr = historyRight.data() + i + 1;
    float peak = 0.0f;
    const auto take = [&peak] (float v) {
        v = std::fabs (v);
        if (v > peak) // a NaN never raises the peak
            peak = v;
    };
    take (wl[detectorDelay - 1]);
    take (wr[detectorDelay - 1]);

    // Four taps at a time for all three points of both sides.
    std::array<Float4, 3> sumLeft {}, sumRight {};
    for (int j = 0; j < detectorTaps; j += 4)
    {
        const Float4 xl = load4 (wl + j), xr = load4 (wr + j);
        for (size_t phase = 0; phase < 3; ++phase)
        {
            const Float4 c = load4 (interpolator[phase].data() + j);
            sumLeft[phase] += c * xl;
            sumRight[phase] += c * xr;
        }
    }
    for (size_t phase = 0; phase < 3; ++phase)
    {
        const Float4 a = sumLeft[phase], b = sumRight[phase];
        take ((a[0] + a[1] + a[2] + a[3]) * detectorMargin);
        take ((b[0] + b[1] + b[2] + b[3]) * detectorMargin);
    }
    return peak;
}

// Only the sample the delay holds at the centre of the window: for windows where no point between
// the samples can reach the ceiling.
float Ceiling::detectCentre (float l, float r)
{
    const int i = historyIndex;
    historyLeft[(size_t) i] = historyLeft[(size_t) (i + detectorTaps)] = l;
    historyRight[(size_t) i] = historyRight[(size_t) (i + detectorTaps)] = r;
    historyIndex = (i + 1) % detectorTaps;
    const float centreLeft = std::fabs (historyLeft[(size_t) (i + detectorDelay)]);
    const float centreRight = std::fabs (historyRight[(size_t) (i + detectorDelay)]);
    return centreRight > centreLeft ? centreRight : centreLeft;
}

// Whether every input the next n samples are detected with (the detector's history and the n
// inputs of both sides) is below quietBelow. A NaN compares false, so it counts as loud.
bool Ceiling::quiet (const float* left, const float* right, int n) const
{
    const float bound = quietBelow;
    int loud = 0; // an or of comparisons, which the compiler turns into a few vector instructions
    const auto scan = [&loud, bound] (const float* x, int count) {
        for (int k = 0; k < count; ++k)
            loud |= ! (std::fabs (x[k]) < bound);
    };
    scan (historyLeft.data(), detectorTaps);
    scan (historyRight.data(), detectorTaps);
    scan (left, n);
    scan (right, n);
    return loud == 0;
}

void Ceiling::process (float* left, float* right, int n)
{
    for (int start = 0; start < n; start += detectorTaps)
    {
        const int count = std::min (detectorTaps, n - start);
        if (! alwaysOversample && quiet (left + start, right + start, count))
            limit<false> (left + start, right + start, count);
        else
            limit<true> (left + start, right + start, count);
    }
}

template <bool oversample>
void Ceiling::limit (float* left, float* right, int n)
{
    float g = gain;
    float peak = heldPeak;
    int holdLeft = hold;
    float step = stepDown;
    int i = index;

    for (int k = 0; k < n; ++k)
    {
        const float l = left[k];
        const float r = right[k];
        const float p = oversample ? detect (l, r) : detectCentre (l, r);
        if (p >= peak)
        {
            peak = p;
            holdLeft = holdSamples; // held until the peak has left the delay
            const float target = peak > ceiling ? ceiling / peak : 1.0f;
            if (target < g)
                step = std::max (step, (g - target) / (float) rampSamples);
        }
        else if (holdLeft > 0)
        {
            --holdLeft;
        }
        else
        {
            peak *= peakDecay;
        }

        // Down in a straight line that arrives in time, up slowly.
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        if (target < g)
            g = std::max (target, g - step);
        else
        {
            g += (target - g) * release;
            step = 0.0f;
        }

        left[k] = clampToCeiling (delayLeft[(size_t) i] * g);
        right[k] = clampToCeiling (delayRight[(size_t) i] * g);
        delayLeft[(size_t) i] = l;
        delayRight[(size_t) i] = r;
        i = (i + 1) & (lookAhead - 1);
    }

    gain = g;
    heldPeak = peak;
    hold = holdLeft;
    stepDown = step;
    index = i;
}

} // namespace vl
