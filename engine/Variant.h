// A new variant of all lanes from one seed: what NÄSTA and a preset's variant do to the roll.
#pragma once

#include "engine/RollSnapshot.h"
#include "patterns/Roll.h"

#include <array>
#include <cstdint>

namespace vl
{

struct EngineParams;

using LaneGens = std::array<LaneGen, numLanes>;

// The generation settings of every lane as the parameters give them.
LaneGens laneGens (const EngineParams& p);

// Every lane but KICK and the frozen ones gets a new base from seed at bar stamp: generated afresh,
// or, while any lane is frozen, inherited from its own current pattern (ARV).
void applyVariant (Roll& roll, std::uint32_t seed, const LaneGens& gens, std::int64_t stamp);

// The same on a saved roll: what an instance about to take the variant will hold. Frozen lanes
// inherit from their base pattern, the only one a snapshot keeps.
RollSnapshot variantOf (const RollSnapshot& roll, std::uint32_t seed, const LaneGens& gens, std::int64_t stamp);

} // namespace vl
