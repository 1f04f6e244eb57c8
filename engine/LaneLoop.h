// The lane channels' sample loop and the plain records it runs on. It has two builds: four lanes
// per instruction on any x86-64 and eight where the processor has AVX2. Both do the same operations
// in the same order on every lane, so they give the same bits.
#pragma once

namespace vl
{

// Chains are side·8 + lane: left 0..7, right 8..15.
constexpr int laneLoopLanes = 8;
constexpr int laneLoopChains = 2 * laneLoopLanes;

// Per lane, laid out for wide loads.
struct LaneSettings
{
    alignas (32) float lowA1[laneLoopLanes], lowA2[laneLoopLanes], lowA3[laneLoopLanes];
    alignas (32) float highA1[laneLoopLanes], highA2[laneLoopLanes], highA3[laneLoopLanes], highK[laneLoopLanes];
    alignas (32) float holdRate[laneLoopLanes], pre[laneLoopLanes], post[laneLoopLanes];
    alignas (32) float steps[laneLoopLanes], clipDrive[laneLoopLanes], clipGain[laneLoopLanes];
    alignas (32) int coloured[laneLoopLanes], aged[laneLoopLanes], clipped[laneLoopLanes]; // -1 true, 0 false
    alignas (32) float scale[laneLoopLanes], gate[laneLoopLanes];
};

// Per chain (16) and per lane (8).
struct LaneState
{
    alignas (32) float low1[laneLoopChains], low2[laneLoopChains], high1[laneLoopChains], high2[laneLoopChains];
    alignas (32) float pre[laneLoopChains], post[laneLoopChains], hold[laneLoopChains];
    alignas (32) float phase[laneLoopLanes];
    alignas (32) float meter[laneLoopLanes];
};

// One chunk: frame k's sixteen chains side by side in frames[k], processed in place.
struct LaneChunk
{
    float (*frames)[laneLoopChains];
    int n;
    float gateStep;          // the shown gates move toward the gates by this per sample
    float attack, release;   // the meters' steps
    float* shown;            // the eight shown gates, carried on
    float* peak;             // out: each lane's loudest meter level of the chunk
    bool colour[2], aged[2]; // per half (lanes 0..3, 4..7): some lane needs the stage
};

// Lanes whose stages should not have run get their state back from the caller afterwards, so
// running a stage on them costs time only.
void runLanesFourWide (const LaneSettings& settings, LaneState& state, const LaneChunk& chunk) noexcept;

// Only where the processor has AVX2 (see simdPath).
void runLanesEightWide (const LaneSettings& settings, LaneState& state, const LaneChunk& chunk) noexcept;

} // namespace vl
