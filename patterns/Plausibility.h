// The per-lane test that keeps generated and mutated patterns playable for their role.
#pragma once

#include "patterns/BitCount.h"
#include "patterns/Pattern.h"

#include <algorithm>
#include <cstdint>

namespace vl
{

// What the test looks at; exposed so the lane strips and tests can show why a pattern fails.
struct PatternCensus
{
    int hits = 0;
    int longestRun = 0;    // consecutive on steps; at least 2 when the cycle wraps hit to hit
    int firmDownbeats = 0; // non-ghost hits on every fourth step, counted only when 4 divides the length
};

// The first `length` steps (at most maxSteps) as bit masks, bit i for step i.
struct StepMasks
{
    std::uint32_t on = 0;
    std::uint32_t ghost = 0;
};

// Inline, like takeCensus: a replay after a long jump takes them tens of thousands of times in
// one audio chunk, and a call that hands back a record through memory cost more than the work.
inline StepMasks stepMasks (const Pattern& pattern)
{
    const int length = std::clamp (pattern.length, 0, maxSteps);
    StepMasks masks;
    for (int i = 0; i < length; ++i)
    {
        const auto& step = pattern.steps[static_cast<std::size_t> (i)];
        masks.on |= static_cast<std::uint32_t> (step.on) << i;
        masks.ghost |= static_cast<std::uint32_t> (step.ghost) << i;
    }
    return masks;
}

// Bit masks instead of a branchy walk.
inline PatternCensus takeCensus (const Pattern& pattern)
{
    const int length = std::clamp (pattern.length, 0, maxSteps);
    const auto [on, ghost] = stepMasks (pattern);

    PatternCensus census;
    census.hits = bitCount (on);
    for (auto run = on; run != 0; run &= run << 1)
        ++census.longestRun;
    if (length % 4 == 0)
        census.firmDownbeats = bitCount (on & ~ghost & 0x11111111u);

    // A hit on the last and the first step play back to back when the cycle loops.
    if (length > 0 && (on & 1u) != 0 && (on >> (length - 1) & 1u) != 0)
        census.longestRun = std::max (census.longestRun, 2);

    return census;
}

// True when the pattern has a hit and stays within its lane's limits on runs, downbeats and
// crowding. Pure; any thread.
bool isPlausible (int lane, const Pattern& pattern);

} // namespace vl
