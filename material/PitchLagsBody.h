// The pitch search's lag loop, written once for any vector width. Everything here has internal
// linkage, so each file that builds it (PitchLags.cpp for any x86-64, PitchLagsAvx2.cpp with AVX2)
// compiles its own copy with its own instructions. Each lag keeps its own running sum in its own
// element and gets the same subtraction, multiplication and addition in the same order, so every
// width gives the same bits.
#pragma once

#include "material/PitchLags.h"

#include <cstring>

namespace vl::chopping
{
namespace
{

// D: a GCC vector of doubles.
template <typename D>
inline void sumLags (const double* x, int firstLag, int window, double* d) noexcept
{
    constexpr int width = (int) (sizeof (D) / sizeof (double));
    constexpr int vectors = lagsAtOnce / width;
    static_assert (vectors * width == lagsAtOnce);
    D sums[vectors] = {};
    for (int i = 0; i < window; i += 2)
    {
        D now;
        for (int k = 0; k < width; ++k)
            now[k] = x[i];
        const double* const later = x + i + firstLag;
        for (int v = 0; v < vectors; ++v)
        {
            D then;
            std::memcpy (&then, later + v * width, sizeof then);
            const D e = now - then;
            sums[v] += e * e;
        }
    }
    for (int v = 0; v < vectors; ++v)
        for (int k = 0; k < width; ++k)
            d[v * width + k] = sums[v][k];
}

} // namespace
} // namespace vl::chopping
