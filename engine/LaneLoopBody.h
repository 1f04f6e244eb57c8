// The lane channels' sample loop, written once for any vector width. Everything here has internal
// linkage (an unnamed namespace), so each file that builds the loop compiles a copy of its own with
// its own instructions (LaneLoop.cpp for any x86-64, LaneLoopAvx2.cpp with AVX2): the linker can
// never hand the plain build the AVX2 copy of a helper. Both copies do the same operations in the
// same order on every lane, so they give the same bits.
#pragma once

#include "engine/LaneLoop.h"

namespace vl
{
namespace
{

// V: a GCC vector of floats (four or eight); M: the int vector its comparisons give.
template <typename V>
constexpr int widthOf = (int) (sizeof (V) / sizeof (float));

template <typename V>
inline V splatOf (float x) noexcept
{
    V v;
    for (int i = 0; i < widthOf<V>; ++i)
        v[i] = x;
    return v;
}

template <typename V>
inline V loadOf (const float* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <typename M>
inline M loadMaskOf (const int* p) noexcept
{
    M m;
    __builtin_memcpy (&m, p, sizeof m);
    return m;
}

template <typename V>
inline void storeOf (float* p, V v) noexcept
{
    __builtin_memcpy (p, &v, sizeof v);
}

template <typename V, typename M>
inline V absOf (V x) noexcept
{
    return (V) ((M) x & 0x7fffffff);
}

// std::max's rule: a unless a < b.
template <typename V>
inline V maxOf (V a, V b) noexcept
{
    return a < b ? b : a;
}

// The engine's soft clip (softClip), element-wise.
template <typename V>
inline V softClipOf (V x) noexcept
{
    const V x2 = x * x;
    V y = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    y = x < -4.5f ? splatOf<V> (-1.016129f) : y;
    return x > 4.5f ? splatOf<V> (1.016129f) : y;
}

// Round half away from zero, exactly as std::round (see nearest4).
template <typename V, typename M>
inline V nearestOf (V x) noexcept
{
    const V half = (V) (((M) x & (int) 0x80000000) | (M) splatOf<V> (0.49999997f)); // x's sign
    const M small = absOf<V, M> (x) < 8388608.0f;
    const V shifted = small ? x + half : splatOf<V> (0.0f);
    const V whole = __builtin_convertvector(__builtin_convertvector(shifted, M), V);
    return small ? whole : x;
}

template <typename V>
struct SvfOf
{
    V a1, a2, a3;
};

// The trapezoidal step of svfStep, a vector of chains at once.
template <typename V>
inline V svfOf (const SvfOf<V>& c, V& s1, V& s2, V x, V& low) noexcept
{
    const V e = x - s2;
    const V band = c.a1 * s1 + c.a2 * e;
    low = s2 + c.a2 * s1 + c.a3 * e;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return band;
}

// Lanes lane .. lane + width − 1, both sides, over the interleaved frames. `colour`: some of these
// lanes are filtered; `aged`: some have a sampler colour.
template <typename V, typename M, bool colour, bool aged>
void runLanes (int lane, const LaneSettings& s, LaneState& st, const LaneChunk& c) noexcept
{
    const int left = lane;                  // the lanes' chains: left side
    const int right = laneLoopLanes + lane; //                    right side
    float (*frames)[laneLoopChains] = c.frames;

    const SvfOf<V> lowPass { loadOf<V> (s.lowA1 + lane), loadOf<V> (s.lowA2 + lane), loadOf<V> (s.lowA3 + lane) };
    const SvfOf<V> highPass { loadOf<V> (s.highA1 + lane), loadOf<V> (s.highA2 + lane), loadOf<V> (s.highA3 + lane) };
    const V highK = loadOf<V> (s.highK + lane);
    const V holdRate = loadOf<V> (s.holdRate + lane), preC = loadOf<V> (s.pre + lane);
    const V postC = loadOf<V> (s.post + lane);
    const V steps = loadOf<V> (s.steps + lane), stepSize = 1.0f / steps, clipDrive = loadOf<V> (s.clipDrive + lane);
    const V clipGain = loadOf<V> (s.clipGain + lane);
    const M coloured = loadMaskOf<M> (s.coloured + lane), isAged = loadMaskOf<M> (s.aged + lane);
    const M clipped = loadMaskOf<M> (s.clipped + lane);
    const V scale = loadOf<V> (s.scale + lane), gate = loadOf<V> (s.gate + lane);
    const V step = splatOf<V> (c.gateStep);

    V lowL1 = loadOf<V> (st.low1 + left), lowL2 = loadOf<V> (st.low2 + left);
    V lowR1 = loadOf<V> (st.low1 + right), lowR2 = loadOf<V> (st.low2 + right);
    V highL1 = loadOf<V> (st.high1 + left), highL2 = loadOf<V> (st.high2 + left);
    V highR1 = loadOf<V> (st.high1 + right), highR2 = loadOf<V> (st.high2 + right);
    V preL = loadOf<V> (st.pre + left), preR = loadOf<V> (st.pre + right);
    V postL = loadOf<V> (st.post + left), postR = loadOf<V> (st.post + right);
    V holdL = loadOf<V> (st.hold + left), holdR = loadOf<V> (st.hold + right);
    V phase = loadOf<V> (st.phase + lane);
    V shownGate = loadOf<V> (c.shown + lane), meter = loadOf<V> (st.meter + lane);
    V loudest = splatOf<V> (0.0f);

    for (int k = 0; k < c.n; ++k)
    {
        V xL = loadOf<V> (frames[k] + left);
        V xR = loadOf<V> (frames[k] + right);

        if constexpr (colour)
        {
            V lowL, lowR, restL, restR;
            svfOf (lowPass, lowL1, lowL2, xL, lowL);
            svfOf (lowPass, lowR1, lowR2, xR, lowR);
            const V bandL = svfOf (highPass, highL1, highL2, lowL, restL);
            const V bandR = svfOf (highPass, highR1, highR2, lowR, restR);
            xL = coloured ? lowL - highK * bandL - restL : xL;
            xR = coloured ? lowR - highK * bandR - restR : xR;
        }

        if constexpr (aged)
        {
            preL += (xL - preL) * preC;
            preR += (xR - preR) * preC;
            phase += holdRate;
            const M wrap = phase >= 1.0f;
            holdL = wrap ? preL : holdL;
            holdR = wrap ? preR : holdR;
            phase = wrap ? phase - 1.0f : phase;
            // steps is a power of two, so multiplying by its inverse divides exactly.
            const V qL = nearestOf<V, M> (holdL * steps) * stepSize;
            const V qR = nearestOf<V, M> (holdR * steps) * stepSize;
            const V shapedL = clipped ? clipGain * softClipOf (clipDrive * qL) : qL;
            const V shapedR = clipped ? clipGain * softClipOf (clipDrive * qR) : qR;
            postL += (shapedL - postL) * postC;
            postR += (shapedR - postR) * postC;
            xL = isAged ? postL : xL;
            xR = isAged ? postR : xR;
        }

        shownGate += (gate - shownGate) * step;
        const V gain = scale * shownGate;
        xL *= gain;
        xR *= gain;
        storeOf (frames[k] + left, xL);
        storeOf (frames[k] + right, xR);

        const V m = maxOf (absOf<V, M> (xL), absOf<V, M> (xR));
        meter += (m - meter) * (m > meter ? splatOf<V> (c.attack) : splatOf<V> (c.release));
        loudest = maxOf (loudest, meter);
    }

    storeOf (st.low1 + left, lowL1), storeOf (st.low2 + left, lowL2);
    storeOf (st.low1 + right, lowR1), storeOf (st.low2 + right, lowR2);
    storeOf (st.high1 + left, highL1), storeOf (st.high2 + left, highL2);
    storeOf (st.high1 + right, highR1), storeOf (st.high2 + right, highR2);
    storeOf (st.pre + left, preL), storeOf (st.pre + right, preR);
    storeOf (st.post + left, postL), storeOf (st.post + right, postR);
    storeOf (st.hold + left, holdL), storeOf (st.hold + right, holdR);
    storeOf (st.phase + lane, phase);
    storeOf (c.shown + lane, shownGate);
    storeOf (st.meter + lane, meter);
    storeOf (c.peak + lane, loudest);
}

// Runs lanes lane .. lane + width − 1 with only the stages some of them need.
template <typename V, typename M>
void runLanesAsNeeded (int lane, bool colour, bool aged, const LaneSettings& s, LaneState& st,
                       const LaneChunk& c) noexcept
{
    if (aged)
        runLanes<V, M, true, true> (lane, s, st, c);
    else if (colour)
        runLanes<V, M, true, false> (lane, s, st, c);
    else
        runLanes<V, M, false, false> (lane, s, st, c);
}

} // namespace
} // namespace vl
