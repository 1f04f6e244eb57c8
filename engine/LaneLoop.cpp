// The lane channels' sample loop, four lanes per instruction: lanes 0..3, then 4..7.
#include "engine/LaneLoopBody.h"

namespace vl
{

void runLanesFourWide (const LaneSettings& settings, LaneState& state, const LaneChunk& chunk) noexcept
{
    using Float4 = float __attribute__ ((vector_size (16)));
    using Mask4 = int __attribute__ ((vector_size (16)));
    for (int half = 0; half < 2; ++half)
        runLanesAsNeeded<Float4, Mask4> (4 * half, chunk.colour[half], chunk.aged[half], settings, state, chunk);
}

} // namespace vl
