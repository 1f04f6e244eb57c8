// The master chain in order: duck and sum, SKIVA, BAND, mono bass, UT, ceiling, recorder.
// Each stage runs over the whole chunk with its state in locals; no stage feeds back into an
// earlier one, so this gives the same samples as running the stages sample by sample.
#include "engine/Master.h"

#include "engine/Float4.h"
#include "engine/MasterFilters.h"
#include "family/GuldRecorder.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
// NaN becomes lo, so a broken parameter can only turn an effect off.
inline float inRange (float x, float lo, float hi) { return x >= lo ? (x <= hi ? x : hi) : lo; }

// Holds a bus sample within ±limit; NaN becomes silence.
inline float tame (float x)
{
    if (x > Duck::busLimit)
        return Duck::busLimit;
    if (x >= -Duck::busLimit)
        return x;
    return x < -Duck::busLimit ? -Duck::busLimit : 0.0f;
}

// 120 Hz with k = √2 (Butterworth): two in series split the signal into Linkwitz-Riley halves.
constexpr double monoBelowHz = 120.0;

constexpr float butterworthDamping = 1.4142135f;

// +6 dB, the top of the `ut` range, rounded up.
constexpr float utGainMax = 2.0f;
} // namespace

void Duck::prepare (double sampleRate)
{
    level = 0.0f;
    laneDelays = {};
    attack = master::smoothingCoefficient (sampleRate, 0.0005);
    release = master::smoothingCoefficient (sampleRate, 0.14);
}

void Duck::follow (const float* kickLeft, float* bassGain, float* chipGain, int n)
{
    const float up = attack;
    const float down = release;
    float follower = level;
    for (int k = 0; k < n; ++k)
    {
        const float m = tame (std::fabs (kickLeft[k]));
        follower += (m - follower) * (m > follower ? up : down);

        // Depth 2.2·level: full duck once the kick's follower passes 1/2.2.
        const float d = 2.2f * follower;
        bassGain[k] = d > 1.0f ? 0.2f : 1.0f - 0.8f * d;
        chipGain[k] = d > 1.0f ? 0.78f : 1.0f - 0.22f * d;
    }
    level = follower;
}

void Duck::process (const float* const* laneLeft, const float* const* laneRight, float* left, float* right, int n)
{
    for (auto& d : laneDelays)
        d.sentAway = false;

    // The six chip lanes first, a plain sum the compiler can vectorise.
    std::copy_n (laneLeft[firstChipLane], n, left);
    std::copy_n (laneRight[firstChipLane], n, right);
    for (int lane = firstChipLane + 1; lane < laneCount; ++lane)
    {
        const float* const l = laneLeft[lane];
        const float* const r = laneRight[lane];
        for (int k = 0; k < n; ++k)
        {
            left[k] += l[k];
            right[k] += r[k];
        }
    }

    // The follower sample by sample, then the mix, which has no recurrence left to wait for.
    constexpr int block = 256;
    float bassGain[block], chipGain[block];
    for (int start = 0; start < n; start += block)
    {
        const int count = std::min (block, n - start);
        follow (laneLeft[kickLane] + start, bassGain, chipGain, count);
        const float* const kickL = laneLeft[kickLane] + start;
        const float* const kickR = laneRight[kickLane] + start;
        const float* const bassL = laneLeft[bassLane] + start;
        const float* const bassR = laneRight[bassLane] + start;
        float* const l = left + start;
        float* const r = right + start;
        for (int k = 0; k < count; ++k)
        {
            l[k] = tame (kickL[k] + bassGain[k] * bassL[k] + chipGain[k] * l[k]);
            r[k] = tame (kickR[k] + bassGain[k] * bassR[k] + chipGain[k] * r[k]);
        }
    }
}

void Duck::processRouted (const float* const* laneLeft, const float* const* laneRight, float* left, float* right,
                          const LaneTaps& taps, int n)
{
    std::fill_n (left, n, 0.0f);
    std::fill_n (right, n, 0.0f);
    for (int lane = 0; lane < laneCount; ++lane)
    {
        auto& d = laneDelays[(size_t) lane];
        const bool away = taps.left[(size_t) lane] != nullptr;
        if (away && ! d.sentAway)
            d = {};
        d.sentAway = away;
    }

    constexpr int block = 256;
    float bassGain[block], chipGain[block];
    for (int start = 0; start < n; start += block)
    {
        const int count = std::min (block, n - start);
        follow (laneLeft[kickLane] + start, bassGain, chipGain, count);
        for (int lane = 0; lane < laneCount; ++lane)
        {
            const float* const gain = lane == kickLane ? nullptr : lane == bassLane ? bassGain : chipGain;
            const float* const busL = laneLeft[lane] + start;
            const float* const busR = laneRight[lane] + start;
            float* const tapL = taps.left[(size_t) lane];
            if (tapL == nullptr)
            {
                for (int k = 0; k < count; ++k)
                {
                    const float g = gain != nullptr ? gain[k] : 1.0f;
                    left[start + k] += tame (g * busL[k]);
                    right[start + k] += tame (g * busR[k]);
                }
                continue;
            }
            float* const l = tapL + start;
            float* const r = taps.right[(size_t) lane] + start;
            // A mono output takes the lane as the mono main mix does, (L + R) / 2: the same lane
            // plays as loud wherever it goes.
            const bool mono = l == r;
            auto& d = laneDelays[(size_t) lane];
            for (int k = 0; k < count; ++k)
            {
                const float g = gain != nullptr ? gain[k] : 1.0f;
                const float heldL = d.left[(size_t) d.at], heldR = d.right[(size_t) d.at];
                if (mono)
                    l[k] += 0.5f * (heldL + heldR);
                else
                {
                    l[k] += heldL;
                    r[k] += heldR;
                }
                d.left[(size_t) d.at] = tame (g * busL[k]);
                d.right[(size_t) d.at] = tame (g * busR[k]);
                d.at = d.at + 1 < Ceiling::lookAhead ? d.at + 1 : 0;
            }
        }
        for (int k = start; k < start + count; ++k)
        {
            left[k] = tame (left[k]);
            right[k] = tame (right[k]);
        }
    }
}

void MonoBass::prepare (double sampleRate)
{
    crossover = svfCoefficients (monoBelowHz, sampleRate, butterworthDamping);
    firstLeft = firstRight = highLeft = highRight = lowLeft = lowRight = {};
}

void MonoBass::process (float* left, float* right, int n)
{
    // The six filters as two four-wide steps per sample: the first stage on {left, right, -, -},
    // the second on {high-pass left, high-pass right, low-pass left, low-pass right}. Each element
    // sees the operations of split() in their order, so the samples are those of six scalar filters.
    const SvfCoefficients c = crossover;
    const Float4 a1 = splat (c.a1), a2 = splat (c.a2), a3 = splat (c.a3), k = splat (c.k);
    const auto step = [&] (Float4& s1, Float4& s2, Float4 x, Float4& low) {
        const Float4 e = x - s2;
        const Float4 band = a1 * s1 + a2 * e;
        low = s2 + a2 * s1 + a3 * e;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
        return x - k * band - low; // the high-pass output
    };
    Float4 first1 { firstLeft.s1, firstRight.s1, 0.0f, 0.0f }, first2 { firstLeft.s2, firstRight.s2, 0.0f, 0.0f };
    Float4 second1 { highLeft.s1, highRight.s1, lowLeft.s1, lowRight.s1 };
    Float4 second2 { highLeft.s2, highRight.s2, lowLeft.s2, lowRight.s2 };

    for (int i = 0; i < n; ++i)
    {
        Float4 low1, low2;
        const Float4 high1 = step (first1, first2, Float4 { left[i], right[i], 0.0f, 0.0f }, low1);
        const Float4 high2 = step (second1, second2, __builtin_shufflevector (high1, low1, 0, 1, 4, 5), low2);
        const float low = 0.5f * (low2[2] + low2[3]);
        left[i] = high2[0] + low;
        right[i] = high2[1] + low;
    }

    firstLeft = { first1[0], first2[0] };
    firstRight = { first1[1], first2[1] };
    highLeft = { second1[0], second2[0] };
    highRight = { second1[1], second2[1] };
    lowLeft = { second1[2], second2[2] };
    lowRight = { second1[3], second2[3] };
}

void MasterChain::prepare (double sampleRate)
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        sampleRate = 48000.0;
    rate = sampleRate;
    duck.prepare (sampleRate);
    skiva.prepare (sampleRate);
    band.prepare (sampleRate);
    monoBass.prepare (sampleRate);
    ceiling.prepare (sampleRate);
    prepared = true;
}

void MasterChain::restartAt (std::uint32_t seed)
{
    // These only set coefficients and clear fixed state; Skiva keeps its rings and clears them.
    duck.prepare (rate);
    skiva.restartAt (seed);
    band.prepare (rate);
    monoBass.prepare (rate);
    ceiling.prepare (rate);
}

void MasterChain::process (const EngineParams& p, const float* const* laneLeft, const float* const* laneRight,
                           float* outLeft, float* outRight, int n, gv::GuldRecorder* recorder, bool playing,
                           const LaneTaps* taps)
{
    if (n <= 0)
        return;
    if (! prepared)
    {
        std::fill_n (outLeft, n, 0.0f);
        std::fill_n (outRight, n, 0.0f);
        return;
    }

    if (taps != nullptr && taps->any())
        duck.processRouted (laneLeft, laneRight, outLeft, outRight, *taps, n);
    else
        duck.process (laneLeft, laneRight, outLeft, outRight, n);
    skiva.process (outLeft, outRight, n, inRange (p.skiva, 0.0f, 1.0f));
    band.process (outLeft, outRight, n, inRange (p.band, 0.0f, 1.0f));
    monoBass.process (outLeft, outRight, n);

    const float ut = inRange (p.utGain, 0.0f, utGainMax);
    for (int k = 0; k < n; ++k)
    {
        outLeft[k] *= ut;
        outRight[k] *= ut;
    }

    ceiling.process (outLeft, outRight, n);

    if (recorder != nullptr)
        recorder->recordBlock (outLeft, outRight, n, playing);
}

} // namespace vl
