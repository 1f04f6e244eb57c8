// The pitch search's lag loop, four lags per instruction. Built with AVX2 and called only where the
// processor has it; no FMA contraction (the build sets -ffp-contract=off), so each lag sees the
// plain build's operations.
#include "material/PitchLagsBody.h"

namespace vl::chopping
{

void lagDifferencesAvx2 (const double* x, int firstLag, int window, double* d) noexcept
{
    using Double4 = double __attribute__ ((vector_size (32)));
    sumLags<Double4> (x, firstLag, window, d);
}

} // namespace vl::chopping
