#include "plugin/PendingRoll.h"

#include <algorithm>

namespace vl
{

std::uint32_t PendingRoll::noteRestore (const RollSnapshot& roll)
{
    const std::lock_guard guard (lock);
    restore = Restore { ++requests, roll };
    variant.reset(); // the engine drops a waiting variant when it takes a restore
    return requests;
}

std::uint32_t PendingRoll::noteVariant (std::uint32_t seed)
{
    const std::lock_guard guard (lock);
    variant = Variant { ++requests, seed };
    return requests;
}

void PendingRoll::forget (std::uint32_t request)
{
    const std::lock_guard guard (lock);
    if (restore && restore->request == request)
        restore.reset();
    if (variant && variant->request == request)
        variant.reset();
}

RollSnapshot PendingRoll::rollToSave (const RollSnapshot& published, std::uint32_t served, const LaneGens& gens,
                                      std::int64_t bar) const
{
    const std::lock_guard guard (lock);
    // Request numbers only grow, so "not yet served" is a plain comparison (wrapping after four
    // billion requests is out of reach of any session).
    RollSnapshot roll = restore && restore->request > served ? restore->roll : published;
    if (variant && variant->request > served)
        roll = variantOf (roll, variant->seed, gens, std::max<std::int64_t> (0, bar));
    return roll;
}

} // namespace vl
