// Where lanes sent to outputs of their own go: per lane a stereo destination, or none for the main mix.
#pragma once

#include "patterns/Pattern.h"

#include <array>
#include <cstddef>

namespace vl
{

// Pointers to the frames of one chunk. A lane with a destination leaves the main mix and is added
// there after its channel and the kick's duck, before the master chain; several lanes may share
// one destination. left and right may point to the same channel (a mono output), which then
// takes (L + R) / 2, as the mono main output does.
struct LaneTaps
{
    std::array<float*, numLanes> left {};
    std::array<float*, numLanes> right {};

    bool any() const noexcept
    {
        for (const auto* l : left)
            if (l != nullptr)
                return true;
        return false;
    }

    LaneTaps advancedBy (int frames) const noexcept
    {
        LaneTaps moved = *this;
        for (std::size_t i = 0; i < moved.left.size(); ++i)
            if (moved.left[i] != nullptr)
            {
                moved.left[i] += frames;
                moved.right[i] += frames;
            }
        return moved;
    }
};

} // namespace vl
