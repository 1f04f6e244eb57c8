// Plausibility limits per lane: runs, firm downbeats and how full the cycle may get.
#include "patterns/Plausibility.h"

namespace vl
{

bool isPlausible (int lane, const Pattern& pattern) { return isPlausible (lane, pattern.length, stepMasks (pattern)); }

bool isPlausible (int lane, int length, StepMasks masks)
{
    const auto census = censusOf (length, masks);
    if (census.hits < 1)
        return false;

    const int fiveEighths = (5 * length) >> 3;
    switch (lane)
    {
        case bas:
            // Firm bass on the quarters would double the kick.
            return census.longestRun <= 3 && census.firmDownbeats <= (length >= 16 ? length / 8 : 1)
                && census.hits <= fiveEighths;
        case klick: return census.longestRun <= 2 && census.hits <= length / 2;
        case tick: return census.hits < length - 1 || length >= 16;
        case rost: return census.longestRun <= 3 && census.hits <= fiveEighths;
        case ton: return census.longestRun <= 3 && census.hits <= length / 2;
        case luft: return census.hits <= (length >= 12 ? length / 4 : 2);
        case spoke: return census.hits <= length / 2;
        default: return true;
    }
}

} // namespace vl
