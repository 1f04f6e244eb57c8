// The eight lanes' channels after the voices: colour filters, the sampler colour (ÅLDER), level, shown gate and meters.
#pragma once

#include "dsp/StateVariable.h"
#include "engine/LaneLoop.h"
#include "patterns/Pattern.h"

#include <array>

namespace vl
{

// The four sampler colours of `alder`.
constexpr int numAges = 4;
constexpr std::array<const char*, numAges> ageNames { "NY", "MJUK 12", "GRUS 12", "VARM" };

// Round half away from zero, exactly as std::round but without a library call per sample.
float nearestWhole (float x) noexcept;

// All eight lanes side by side. Every state is kept per chain, chain = side·8 + lane (left 0..7,
// right 8..15), so one pass runs four or eight chains per instruction (see LaneLoop.h); lanes that
// must not run this chunk keep their state as it was. Per-lane settings come first, once per chunk,
// then process().
class LaneChannels
{
public:
    static constexpr int maxFrames = 256;

    // Message thread, audio stopped: coefficients for this rate; clears every state.
    void prepare (double sampleRate);

    // Audio thread, once per chunk and chip lane (KICK and BAS always run, uncoloured).
    // `sounding`: a voice played during the chunk. False when the lane may be skipped because
    // nothing has sounded on it for 300 ms; a skipped lane's bus is left untouched.
    bool wakes (int lane, bool sounding, int n) noexcept;

    // Audio thread, once per chunk and chip lane: colour −1..1 (dark .. thin) and the arc's
    // brightness factor 0.12 + 0.88·arcLevel set the low-pass and high-pass cutoffs.
    void setColour (int lane, float colour, float brightness) noexcept;

    // Audio thread, once per chunk and chip lane: the sampler colour 0..3 (clamped).
    void setAge (int lane, int mode) noexcept;

    // Audio thread, when the transport starts: filter states, hold phases and meters start afresh.
    void restart() noexcept { state = {}; }

    // Audio thread, once per chunk and lane: the lane's level `niva` and its gate for this bar.
    void setLevel (int lane, float niva, float gate) noexcept;

    // Audio thread: runs every lane's channel over n (1..256) samples in place on the buses.
    // shown: the smoothed gates, moved toward the gates by gateStep per sample; meters receives
    // each lane's peak meter level of the chunk.
    void process (float* const* busLeft, float* const* busRight, int n, float gateStep, float* shown,
                  float* meters) noexcept;

    int age (int lane) const noexcept { return mode[(size_t) lane]; }

private:
    void skip (int lane, int n, float gateStep, float* shown, float* meters) noexcept;

    double rate = 48000.0;
    float meterAttack = 0.0f, meterRelease = 0.0f;
    std::array<int, numLanes> idleCountdown {}; // samples until a silent chip lane is skipped
    std::array<bool, numLanes> awake {};
    std::array<int, numLanes> mode {};
    std::array<float, numLanes> lastColour {}, lastBrightness {}; // coefficients were made for these

    LaneSettings settings {};
    LaneState state {};

    // The buses interleaved: frame k's sixteen chains side by side.
    alignas (32) float frames[maxFrames][laneLoopChains] {};
};

} // namespace vl
