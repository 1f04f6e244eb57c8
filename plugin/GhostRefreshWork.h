// What the ghost refresh keeps from one refresh to the next.
#pragma once

#include "material/Chop.h"

#include <mutex>
#include <vector>

namespace vl
{

// The chopper's buffers and the newest seconds of the ring or of VALMA's sound (the own output is
// cut where it lies, in the recorder), kept by the instance: a refresh every eight seconds would
// otherwise ask the kernel for megabytes of fresh memory each time, and fresh pages cost far more
// than the cutting. One refresh at a time holds it; one that finds it held (a pool job still
// running as an offline render starts) brings its own.
struct GhostRefreshWork
{
    std::mutex inUse;
    std::vector<float> left, right;
    ChopWork chop;
};

} // namespace vl
