// Segments of the GULD recording.
#include "family/GuldSegments.h"

namespace gv
{

std::unique_ptr<GuldSegment> makeSegment()
{
    auto segment = std::make_unique<GuldSegment>();
    if (! segment->memory.map (2 * segmentFrames * sizeof (std::int16_t)))
        return nullptr;
    // Committed here, off the audio thread, so writing it never stops that thread in the kernel.
    while (segment->memory.commitSome (segment->memory.size()))
    {
    }
    if (segment->memory.committed() < segment->memory.size())
        return nullptr;
    return segment;
}

} // namespace gv
