// The lane channels' sample loop, four lanes per instruction: lanes 0..3, then 4..7.
#include "engine/LaneLoop.h"

#include "engine/Float4.h"

namespace vl
{

namespace
{
struct Svf4
{
    Float4 a1, a2, a3;
};

// The trapezoidal step of svfStep, four chains at once.
inline Float4 svf4 (const Svf4& c, Float4& s1, Float4& s2, Float4 x, Float4& low) noexcept
{
    const Float4 e = x - s2;
    const Float4 band = c.a1 * s1 + c.a2 * e;
    low = s2 + c.a2 * s1 + c.a3 * e;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return band;
}

inline Mask4 loadMask4 (const int* p) noexcept
{
    Mask4 m;
    std::memcpy (&m, p, sizeof m);
    return m;
}

// One half of the lanes (0..3 or 4..7), both sides, over the interleaved frames. `colour`: some
// lane of the half is filtered; `aged`: some lane of the half has a sampler colour.
template <bool colour, bool aged>
void runHalf (int half, const LaneSettings& s, LaneState& st, const LaneChunk& c) noexcept
{
    const int lane = 4 * half;  // first lane of the half
    const int left = lane;      // its chains: left side
    const int right = 8 + lane; //             right side
    float (*frames)[laneLoopChains] = c.frames;

    const Svf4 lowPass { load4 (s.lowA1 + lane), load4 (s.lowA2 + lane), load4 (s.lowA3 + lane) };
    const Svf4 highPass { load4 (s.highA1 + lane), load4 (s.highA2 + lane), load4 (s.highA3 + lane) };
    const Float4 highK = load4 (s.highK + lane);
    const Float4 holdRate = load4 (s.holdRate + lane), preC = load4 (s.pre + lane), postC = load4 (s.post + lane);
    const Float4 steps = load4 (s.steps + lane), stepSize = 1.0f / steps, clipDrive = load4 (s.clipDrive + lane);
    const Float4 clipGain = load4 (s.clipGain + lane);
    const Mask4 coloured = loadMask4 (s.coloured + lane), isAged = loadMask4 (s.aged + lane);
    const Mask4 clipped = loadMask4 (s.clipped + lane);
    const Float4 scale = load4 (s.scale + lane), gate = load4 (s.gate + lane);
    const Float4 step = splat (c.gateStep);

    Float4 lowL1 = load4 (st.low1 + left), lowL2 = load4 (st.low2 + left);
    Float4 lowR1 = load4 (st.low1 + right), lowR2 = load4 (st.low2 + right);
    Float4 highL1 = load4 (st.high1 + left), highL2 = load4 (st.high2 + left);
    Float4 highR1 = load4 (st.high1 + right), highR2 = load4 (st.high2 + right);
    Float4 preL = load4 (st.pre + left), preR = load4 (st.pre + right);
    Float4 postL = load4 (st.post + left), postR = load4 (st.post + right);
    Float4 holdL = load4 (st.hold + left), holdR = load4 (st.hold + right);
    Float4 phase = load4 (st.phase + lane);
    Float4 shownGate = load4 (c.shown + lane), meter = load4 (st.meter + lane);
    Float4 loudest = splat (0.0f);

    for (int k = 0; k < c.n; ++k)
    {
        Float4 xL = load4 (frames[k] + left);
        Float4 xR = load4 (frames[k] + right);

        if constexpr (colour)
        {
            Float4 lowL, lowR, restL, restR;
            svf4 (lowPass, lowL1, lowL2, xL, lowL);
            svf4 (lowPass, lowR1, lowR2, xR, lowR);
            const Float4 bandL = svf4 (highPass, highL1, highL2, lowL, restL);
            const Float4 bandR = svf4 (highPass, highR1, highR2, lowR, restR);
            xL = select (coloured, lowL - highK * bandL - restL, xL);
            xR = select (coloured, lowR - highK * bandR - restR, xR);
        }

        if constexpr (aged)
        {
            preL += (xL - preL) * preC;
            preR += (xR - preR) * preC;
            phase += holdRate;
            const Mask4 wrap = phase >= 1.0f;
            holdL = select (wrap, preL, holdL);
            holdR = select (wrap, preR, holdR);
            phase = select (wrap, phase - 1.0f, phase);
            // steps is a power of two, so multiplying by its inverse divides exactly.
            const Float4 qL = nearest4 (holdL * steps) * stepSize;
            const Float4 qR = nearest4 (holdR * steps) * stepSize;
            const Float4 shapedL = select (clipped, clipGain * softClip4 (clipDrive * qL), qL);
            const Float4 shapedR = select (clipped, clipGain * softClip4 (clipDrive * qR), qR);
            postL += (shapedL - postL) * postC;
            postR += (shapedR - postR) * postC;
            xL = select (isAged, postL, xL);
            xR = select (isAged, postR, xR);
        }

        shownGate += (gate - shownGate) * step;
        const Float4 gain = scale * shownGate;
        xL *= gain;
        xR *= gain;
        store4 (frames[k] + left, xL);
        store4 (frames[k] + right, xR);

        const Float4 m = max4 (abs4 (xL), abs4 (xR));
        meter += (m - meter) * (m > meter ? splat (c.attack) : splat (c.release));
        loudest = max4 (loudest, meter);
    }

    store4 (st.low1 + left, lowL1), store4 (st.low2 + left, lowL2);
    store4 (st.low1 + right, lowR1), store4 (st.low2 + right, lowR2);
    store4 (st.high1 + left, highL1), store4 (st.high2 + left, highL2);
    store4 (st.high1 + right, highR1), store4 (st.high2 + right, highR2);
    store4 (st.pre + left, preL), store4 (st.pre + right, preR);
    store4 (st.post + left, postL), store4 (st.post + right, postR);
    store4 (st.hold + left, holdL), store4 (st.hold + right, holdR);
    store4 (st.phase + lane, phase);
    store4 (c.shown + lane, shownGate);
    store4 (st.meter + lane, meter);
    store4 (c.peak + lane, loudest);
}
} // namespace

void runLanesFourWide (const LaneSettings& settings, LaneState& state, const LaneChunk& chunk) noexcept
{
    for (int half = 0; half < 2; ++half)
    {
        if (chunk.aged[half])
            runHalf<true, true> (half, settings, state, chunk);
        else if (chunk.colour[half])
            runHalf<true, false> (half, settings, state, chunk);
        else
            runHalf<false, false> (half, settings, state, chunk);
    }
}

} // namespace vl
