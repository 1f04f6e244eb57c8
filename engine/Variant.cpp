/*
 * Builds new lane bases from one seed. laneGens copies each lane's generation settings out of the
 * parameters. applyVariant gives every lane from index 1 up that is not frozen a base seeded by
 * its own hash of the seed; it generates the base afresh, or inherits it while any lane is frozen.
 * variantOf first rebuilds a Roll from a snapshot's bases and seeds, then applies the same change
 * and takes a new snapshot under the given seed.
 */
#include "engine/Variant.h"

#include "engine/EngineParams.h"
#include "family/Random.h"
#include "patterns/Generate.h"

namespace vl
{

LaneGens laneGens (const EngineParams& p)
{
    LaneGens gens;
    for (size_t i = 0; i < gens.size(); ++i)
    {
        const auto& l = p.lanes[i];
        gens[i] = LaneGen { l.tathet, l.steg, l.drift, l.bakl, l.frys };
    }
    return gens;
}

void applyVariant (Roll& roll, std::uint32_t seed, const LaneGens& gens, std::int64_t stamp)
{
    // Scanned in full before any lane changes, so a frozen lane later in the order still switches
    // earlier lanes to inheriting; lane 0's frys is not consulted.
    bool anyFrozen = false;
    for (int lane = 1; lane < numLanes; ++lane)
        anyFrozen = anyFrozen || gens[(size_t) lane].frys;

    for (int lane = 1; lane < numLanes; ++lane)
    {
        const auto& gen = gens[(size_t) lane];
        if (gen.frys)
            continue;
        // One seed and lane always give the same lane seed, so a variant repeats exactly.
        const auto laneSeed = gv::hashMix (seed, (std::uint32_t) lane);
        if (anyFrozen)
            roll.inherit (lane, gen, laneSeed, stamp); // ARV: the frozen lanes pass their feel on
        else
            roll.setBase (lane, generate (lane, gen, laneSeed), laneSeed, stamp);
    }
}

RollSnapshot variantOf (const RollSnapshot& snapshot, std::uint32_t seed, const LaneGens& gens, std::int64_t stamp)
{
    Roll roll;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& saved = snapshot.lanes[lane];
        // Every lane, lane 0 included, is restored with its saved seed and bar; lanes applyVariant
        // skips keep exactly this base.
        roll.setBase (lane, saved.basePattern, saved.seed, saved.baseBar);
    }
    applyVariant (roll, seed, gens, stamp);
    RollSnapshot result;
    takeSnapshot (roll, seed, result);
    return result;
}

} // namespace vl
