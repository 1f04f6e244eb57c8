// The per-lane test that keeps generated and mutated patterns playable for their role.
#pragma once

#include "patterns/BitCount.h"
#include "patterns/Pattern.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
// Eight steps at a time: a step's on and ghost are its first two bytes, each 0 or 1 (a restored
// roll is normalised so), so step k of eight lands on bit k and bit 8 + k of one word, no carry
// between them; the steps past the cycle are masked off afterwards.
inline StepMasks stepMasks (const Pattern& pattern)
{
    const int length = std::clamp (pattern.length, 0, maxSteps);
    StepMasks masks;
    for (int group = 0; group < maxSteps / 8; ++group)
    {
        std::uint64_t both = 0;
        for (int k = 0; k < 8; ++k)
        {
            std::uint64_t word;
            std::memcpy (&word, &pattern.steps[static_cast<std::size_t> (8 * group + k)], sizeof word);
            both |= (word & 0x0101u) << k;
        }
        masks.on |= static_cast<std::uint32_t> (both & 0xffu) << (8 * group);
        masks.ghost |= static_cast<std::uint32_t> ((both >> 8) & 0xffu) << (8 * group);
    }
    const std::uint32_t cycle = length >= maxSteps ? ~0u : (1u << length) - 1u;
    masks.on &= cycle;
    masks.ghost &= cycle;
    return masks;
}

// The census of a cycle of `length` steps (clamped to 0..maxSteps) whose masks are known.
inline PatternCensus censusOf (int length, StepMasks masks)
{
    length = std::clamp (length, 0, maxSteps);
    const auto [on, ghost] = masks;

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

// Bit masks instead of a branchy walk.
inline PatternCensus takeCensus (const Pattern& pattern) { return censusOf (pattern.length, stepMasks (pattern)); }

// True when the pattern has a hit and stays within its lane's limits on runs, downbeats and
// crowding. Pure; any thread.
bool isPlausible (int lane, const Pattern& pattern);

// The same test for a pattern whose length and masks are known (mutation keeps its masks up to
// date as it edits, instead of scanning the steps again).
bool isPlausible (int lane, int length, StepMasks masks);

} // namespace vl
