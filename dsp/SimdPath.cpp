// The run-time choice between the plain and the AVX2 builds of the wide loops.
#include "dsp/SimdPath.h"

#include <atomic>

namespace vl
{

namespace
{
// Asked once: the processor does not change while the plug-in runs. The check runs while
// constructors run, so the feature table is filled first.
const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// Zero, the plain path, for anyone asking before this file's constructors ran.
std::atomic<SimdPath> chosen { hasAvx2 ? SimdPath::avx2 : SimdPath::plain };
} // namespace

bool avx2Supported() noexcept { return hasAvx2; }

SimdPath simdPath() noexcept { return chosen.load (std::memory_order_relaxed); }

bool useSimdPath (SimdPath path) noexcept
{
    if (path == SimdPath::avx2 && ! hasAvx2)
        return false;
    chosen.store (path, std::memory_order_relaxed);
    return true;
}

} // namespace vl
