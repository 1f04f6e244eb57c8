// The lane channels' sample loop, all eight lanes per instruction. Built with AVX2 and called only
// where the processor has it; no FMA contraction (the build sets -ffp-contract=off), so each lane
// sees the plain build's operations.
#include "engine/LaneLoopBody.h"

namespace vl
{

void runLanesEightWide (const LaneSettings& settings, LaneState& state, const LaneChunk& chunk) noexcept
{
    using Float8 = float __attribute__ ((vector_size (32)));
    using Mask8 = int __attribute__ ((vector_size (32)));
    runLanesAsNeeded<Float8, Mask8> (0, chunk.colour[0] || chunk.colour[1], chunk.aged[0] || chunk.aged[1], settings,
                                     state, chunk);
}

} // namespace vl
