// The pitch search's lag loop, two lags per instruction on any x86-64, and the choice of build.
#include "material/PitchLagsBody.h"

#include "dsp/SimdPath.h"

namespace vl::chopping
{

void lagDifferencesPlain (const double* x, int firstLag, int window, double* d) noexcept
{
    using Double2 = double __attribute__ ((vector_size (16)));
    sumLags<Double2> (x, firstLag, window, d);
}

void lagDifferences (const double* x, int firstLag, int window, double* d) noexcept
{
    if (simdPath() == SimdPath::avx2)
        lagDifferencesAvx2 (x, firstLag, window, d);
    else
        lagDifferencesPlain (x, firstLag, window, d);
}

} // namespace vl::chopping
