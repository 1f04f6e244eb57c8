// The lane channels: their per-chunk settings, and the interleaving of the buses around the sample loop (LaneLoop.h).
#include "engine/LaneChannels.h"

#include "dsp/SimdPath.h"
#include "engine/Float4.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl
{

static_assert (numLanes == laneLoopLanes);

namespace
{
constexpr float colourK = 1.4285715f; // Q 0.7: flat, no bump at the colour filters' cutoffs

struct AgeSettings
{
    double holdHz;             // rate of the sample-and-hold clock
    double postHz;             // one-pole after the quantiser
    double preHz;              // one-pole before the hold
    float steps;               // quantiser steps per unit: 2048 for 12 bits over ±1, 4096 for VARM
    float clipDrive, clipGain; // saturation after quantising; drive 0 = none
};

// NY plays untouched; the others imitate old samplers: their clock, their converter's
// resolution and the filters around it. GRUS and VARM also saturate after quantising.
constexpr AgeSettings ages[numAges] {
    { 0.0, 20000.0, 20000.0, 1.0f, 0.0f, 1.0f },          // NY
    { 31250.0, 13000.0, 14000.0, 2048.0f, 0.0f, 1.0f },   // MJUK 12
    { 26040.0, 20000.0, 20000.0, 2048.0f, 1.1f, 1.0f },   // GRUS 12
    { 40000.0, 11000.0, 20000.0, 4096.0f, 1.25f, 0.85f }, // VARM
};

float onePole (double hz, double sampleRate)
{
    return (float) (1.0 - std::exp (-2.0 * std::numbers::pi * std::min (hz, 0.49 * sampleRate) / sampleRate));
}

} // namespace

float nearestWhole (float x) noexcept { return nearest4 (splat (x))[0]; }

void LaneChannels::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    meterAttack = (float) (1.0 - std::exp (-1.0 / (0.001 * rate)));
    meterRelease = (float) (1.0 - std::exp (-1.0 / (0.12 * rate)));
    settings = {};
    state = {};
    idleCountdown.fill (0);
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const bool chipLane = lane >= Lane::klick;
        awake[(size_t) lane] = ! chipLane;
        settings.coloured[lane] = chipLane ? -1 : 0;
        lastColour[(size_t) lane] = 2.0f; // outside −1..1: the next setColour computes
        setColour (lane, 0.0f, 1.0f);
        mode[(size_t) lane] = -1;
        setAge (lane, 0);
        setLevel (lane, 0.0f, 1.0f);
    }
}

bool LaneChannels::wakes (int lane, bool sounding, int n) noexcept
{
    auto& countdown = idleCountdown[(size_t) lane];
    if (sounding)
        countdown = (int) (0.3 * rate);
    else
        countdown -= n;
    awake[(size_t) lane] = countdown > 0;
    return awake[(size_t) lane];
}

void LaneChannels::setColour (int lane, float colour, float brightness) noexcept
{
    if (colour == lastColour[(size_t) lane] && brightness == lastBrightness[(size_t) lane])
        return;
    lastColour[(size_t) lane] = colour;
    lastBrightness[(size_t) lane] = brightness;
    // Dark colours pull the low-pass down to 800 Hz (0.04 of 20 kHz), thin ones push the
    // high-pass up to 1980 Hz (18 times 110 Hz); the arc darkens everything by brightness².
    const double top = colour < 0.0f ? 20000.0 * std::pow (0.04, -colour) : 20000.0;
    const double lowCut = std::clamp (top * brightness * brightness, 300.0, 0.45 * rate);
    const double highCut = colour > 0.0f ? 110.0 * std::pow (18.0, colour) : 110.0;
    const auto low = svfCoefficients (lowCut, rate, colourK);
    const auto high = svfCoefficients (highCut, rate, colourK);
    settings.lowA1[lane] = low.a1;
    settings.lowA2[lane] = low.a2;
    settings.lowA3[lane] = low.a3;
    settings.highA1[lane] = high.a1;
    settings.highA2[lane] = high.a2;
    settings.highA3[lane] = high.a3;
    settings.highK[lane] = high.k;
}

void LaneChannels::setAge (int lane, int newMode) noexcept
{
    newMode = std::clamp (newMode, 0, numAges - 1);
    if (newMode == mode[(size_t) lane])
        return;
    mode[(size_t) lane] = newMode;
    const auto& a = ages[newMode];
    settings.holdRate[lane] = newMode == 0 ? 1.0f : (float) std::min (1.0, a.holdHz / rate);
    settings.pre[lane] = onePole (a.preHz, rate);
    settings.post[lane] = onePole (a.postHz, rate);
    settings.steps[lane] = a.steps;
    settings.clipDrive[lane] = a.clipDrive;
    settings.clipGain[lane] = a.clipGain;
    settings.aged[lane] = newMode > 0 ? -1 : 0;
    settings.clipped[lane] = a.clipDrive > 0.0f ? -1 : 0;
}

void LaneChannels::setLevel (int lane, float niva, float gate) noexcept
{
    settings.scale[lane] = niva * niva * 0.9f;
    settings.gate[lane] = gate;
}

void LaneChannels::process (float* const* busLeft, float* const* busRight, int n, float gateStep, float* shown,
                            float* meters) noexcept
{
    n = std::clamp (n, 0, maxFrames);
    if (n == 0)
        return;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const bool on = awake[(size_t) lane];
        for (int k = 0; k < n; ++k)
        {
            frames[k][lane] = on ? busLeft[lane][k] : 0.0f;
            frames[k][8 + lane] = on ? busRight[lane][k] : 0.0f;
        }
    }

    const LaneState before = state;
    alignas (32) float shownAll[numLanes], peak[numLanes];
    std::copy_n (shown, numLanes, shownAll);

    LaneChunk chunk { frames, n, gateStep, meterAttack, meterRelease, shownAll, peak, {}, {} };
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const bool coloured = awake[(size_t) lane] && settings.coloured[lane] != 0;
        chunk.colour[lane / 4] = chunk.colour[lane / 4] || coloured;
        chunk.aged[lane / 4] = chunk.aged[lane / 4] || (coloured && settings.aged[lane] != 0);
    }
    if (simdPath() == SimdPath::avx2)
        runLanesEightWide (settings, state, chunk);
    else
        runLanesFourWide (settings, state, chunk);

    // Stages that should not have run on a lane hand its state back.
    for (int chain = 0; chain < 16; ++chain)
    {
        const int lane = chain & 7;
        const bool on = awake[(size_t) lane];
        if (! on || settings.coloured[lane] == 0)
        {
            state.low1[chain] = before.low1[chain], state.low2[chain] = before.low2[chain];
            state.high1[chain] = before.high1[chain], state.high2[chain] = before.high2[chain];
        }
        if (! on || settings.coloured[lane] == 0 || settings.aged[lane] == 0)
        {
            state.pre[chain] = before.pre[chain], state.post[chain] = before.post[chain];
            state.hold[chain] = before.hold[chain];
            state.phase[lane] = before.phase[lane];
        }
    }

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (! awake[(size_t) lane])
        {
            state.meter[lane] = before.meter[lane];
            skip (lane, n, gateStep, shown, meters);
            continue;
        }
        for (int k = 0; k < n; ++k)
        {
            busLeft[lane][k] = frames[k][lane];
            busRight[lane][k] = frames[k][8 + lane];
        }
        shown[lane] = shownAll[lane];
        meters[lane] = peak[lane];
    }
}

// A skipped chunk: the shown gate in closed form and one release step of the meter.
void LaneChannels::skip (int lane, int n, float gateStep, float* shown, float* meters) noexcept
{
    const float gate = settings.gate[lane];
    shown[lane] += (gate - shown[lane]) * (1.0f - (float) std::pow (1.0 - gateStep, n));
    state.meter[lane] += (0.0f - state.meter[lane]) * meterRelease;
    meters[lane] = state.meter[lane];
}

} // namespace vl
