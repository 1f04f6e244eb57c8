// The lane channels' sample loop, all eight lanes per instruction. Built with AVX2 and called only
// where the processor has it. Its helpers are its own, in this file: an inline function shared with
// the plain build could be kept in its AVX2 form by the linker and reach a processor without AVX.
// No FMA contraction (the build sets -ffp-contract=off): each lane sees the plain build's operations.
#include "engine/LaneLoop.h"

namespace vl
{

namespace
{
using Float8 = float __attribute__ ((vector_size (32)));
using Mask8 = int __attribute__ ((vector_size (32))); // comparison results: -1 true, 0 false

inline Float8 splat8 (float x) noexcept { return Float8 { x, x, x, x, x, x, x, x }; }

inline Float8 load8 (const float* p) noexcept
{
    Float8 v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

inline Mask8 loadMask8 (const int* p) noexcept
{
    Mask8 m;
    __builtin_memcpy (&m, p, sizeof m);
    return m;
}

inline void store8 (float* p, Float8 v) noexcept { __builtin_memcpy (p, &v, sizeof v); }

inline Float8 select8 (Mask8 mask, Float8 whenTrue, Float8 whenFalse) noexcept { return mask ? whenTrue : whenFalse; }

inline Float8 abs8 (Float8 x) noexcept { return (Float8) ((Mask8) x & 0x7fffffff); }

// std::max's rule: a unless a < b.
inline Float8 max8 (Float8 a, Float8 b) noexcept { return a < b ? b : a; }

// The engine's soft clip (softClip4, eight wide).
inline Float8 softClip8 (Float8 x) noexcept
{
    const Float8 x2 = x * x;
    Float8 y = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    y = x < -4.5f ? splat8 (-1.016129f) : y;
    return x > 4.5f ? splat8 (1.016129f) : y;
}

// Round half away from zero (nearest4, eight wide).
inline Float8 nearest8 (Float8 x) noexcept
{
    const Float8 half = (Float8) (((Mask8) x & (int) 0x80000000) | (Mask8) splat8 (0.49999997f));
    const Mask8 small = abs8 (x) < 8388608.0f;
    const Float8 shifted = small ? x + half : splat8 (0.0f);
    const Float8 whole = __builtin_convertvector(__builtin_convertvector(shifted, Mask8), Float8);
    return small ? whole : x;
}

struct Svf8
{
    Float8 a1, a2, a3;
};

inline Float8 svf8 (const Svf8& c, Float8& s1, Float8& s2, Float8 x, Float8& low) noexcept
{
    const Float8 e = x - s2;
    const Float8 band = c.a1 * s1 + c.a2 * e;
    low = s2 + c.a2 * s1 + c.a3 * e;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return band;
}

template <bool colour, bool aged>
void runAll (const LaneSettings& s, LaneState& st, const LaneChunk& c) noexcept
{
    constexpr int left = 0, right = laneLoopLanes;
    float (*frames)[laneLoopChains] = c.frames;

    const Svf8 lowPass { load8 (s.lowA1), load8 (s.lowA2), load8 (s.lowA3) };
    const Svf8 highPass { load8 (s.highA1), load8 (s.highA2), load8 (s.highA3) };
    const Float8 highK = load8 (s.highK);
    const Float8 holdRate = load8 (s.holdRate), preC = load8 (s.pre), postC = load8 (s.post);
    const Float8 steps = load8 (s.steps), stepSize = 1.0f / steps, clipDrive = load8 (s.clipDrive);
    const Float8 clipGain = load8 (s.clipGain);
    const Mask8 coloured = loadMask8 (s.coloured), isAged = loadMask8 (s.aged), clipped = loadMask8 (s.clipped);
    const Float8 scale = load8 (s.scale), gate = load8 (s.gate);
    const Float8 step = splat8 (c.gateStep);

    Float8 lowL1 = load8 (st.low1 + left), lowL2 = load8 (st.low2 + left);
    Float8 lowR1 = load8 (st.low1 + right), lowR2 = load8 (st.low2 + right);
    Float8 highL1 = load8 (st.high1 + left), highL2 = load8 (st.high2 + left);
    Float8 highR1 = load8 (st.high1 + right), highR2 = load8 (st.high2 + right);
    Float8 preL = load8 (st.pre + left), preR = load8 (st.pre + right);
    Float8 postL = load8 (st.post + left), postR = load8 (st.post + right);
    Float8 holdL = load8 (st.hold + left), holdR = load8 (st.hold + right);
    Float8 phase = load8 (st.phase);
    Float8 shownGate = load8 (c.shown), meter = load8 (st.meter);
    Float8 loudest = splat8 (0.0f);

    for (int k = 0; k < c.n; ++k)
    {
        Float8 xL = load8 (frames[k] + left);
        Float8 xR = load8 (frames[k] + right);

        if constexpr (colour)
        {
            Float8 lowL, lowR, restL, restR;
            svf8 (lowPass, lowL1, lowL2, xL, lowL);
            svf8 (lowPass, lowR1, lowR2, xR, lowR);
            const Float8 bandL = svf8 (highPass, highL1, highL2, lowL, restL);
            const Float8 bandR = svf8 (highPass, highR1, highR2, lowR, restR);
            xL = select8 (coloured, lowL - highK * bandL - restL, xL);
            xR = select8 (coloured, lowR - highK * bandR - restR, xR);
        }

        if constexpr (aged)
        {
            preL += (xL - preL) * preC;
            preR += (xR - preR) * preC;
            phase += holdRate;
            const Mask8 wrap = phase >= 1.0f;
            holdL = select8 (wrap, preL, holdL);
            holdR = select8 (wrap, preR, holdR);
            phase = select8 (wrap, phase - 1.0f, phase);
            const Float8 qL = nearest8 (holdL * steps) * stepSize;
            const Float8 qR = nearest8 (holdR * steps) * stepSize;
            const Float8 shapedL = select8 (clipped, clipGain * softClip8 (clipDrive * qL), qL);
            const Float8 shapedR = select8 (clipped, clipGain * softClip8 (clipDrive * qR), qR);
            postL += (shapedL - postL) * postC;
            postR += (shapedR - postR) * postC;
            xL = select8 (isAged, postL, xL);
            xR = select8 (isAged, postR, xR);
        }

        shownGate += (gate - shownGate) * step;
        const Float8 gain = scale * shownGate;
        xL *= gain;
        xR *= gain;
        store8 (frames[k] + left, xL);
        store8 (frames[k] + right, xR);

        const Float8 m = max8 (abs8 (xL), abs8 (xR));
        meter += (m - meter) * (m > meter ? splat8 (c.attack) : splat8 (c.release));
        loudest = max8 (loudest, meter);
    }

    store8 (st.low1 + left, lowL1), store8 (st.low2 + left, lowL2);
    store8 (st.low1 + right, lowR1), store8 (st.low2 + right, lowR2);
    store8 (st.high1 + left, highL1), store8 (st.high2 + left, highL2);
    store8 (st.high1 + right, highR1), store8 (st.high2 + right, highR2);
    store8 (st.pre + left, preL), store8 (st.pre + right, preR);
    store8 (st.post + left, postL), store8 (st.post + right, postR);
    store8 (st.hold + left, holdL), store8 (st.hold + right, holdR);
    store8 (st.phase, phase);
    store8 (c.shown, shownGate);
    store8 (st.meter, meter);
    store8 (c.peak, loudest);
}
} // namespace

void runLanesEightWide (const LaneSettings& settings, LaneState& state, const LaneChunk& chunk) noexcept
{
    if (chunk.aged[0] || chunk.aged[1])
        runAll<true, true> (settings, state, chunk);
    else if (chunk.colour[0] || chunk.colour[1])
        runAll<true, false> (settings, state, chunk);
    else
        runAll<false, false> (settings, state, chunk);
}

} // namespace vl
