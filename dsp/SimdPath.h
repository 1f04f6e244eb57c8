// Which build of the wide loops (the lane loop, the pitch search's lags) runs: the AVX2 one where
// the processor has it, else the plain x86-64 one. Both give the same bits; the choice only
// changes the speed.
#pragma once

namespace vl
{

enum class SimdPath
{
    plain,
    avx2
};

// Whether this processor can run the AVX2 build.
bool avx2Supported() noexcept;

// Any thread: the path in use, the widest supported unless a test chose another.
SimdPath simdPath() noexcept;

// Tests and measurements: runs the given path from now on. False, changing nothing, for AVX2 on
// a processor without it.
bool useSimdPath (SimdPath path) noexcept;

} // namespace vl
