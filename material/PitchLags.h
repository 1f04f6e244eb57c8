// The pitch search's squared differences, many lags in one pass over the window, with a plain
// x86-64 build and an AVX2 build chosen at run time (dsp/SimdPath) that give the same bits.
// The samples come as doubles, converted once per slice rather than once per lag: a float's
// double is exact, so every sum is the one the floats give.
#pragma once

namespace vl::chopping
{

// Lags summed in one pass.
constexpr int lagsAtOnce = 16;

// d[k] = Σ (x[i] − x[i + firstLag + k])² over even i below window, for k < lagsAtOnce: every sum
// from 0 in ascending i, exactly as one lag summed alone. x holds at least
// window + firstLag + lagsAtOnce − 1 samples.
void lagDifferences (const double* x, int firstLag, int window, double* d) noexcept;

// The two builds; lagDifferences picks one.
void lagDifferencesPlain (const double* x, int firstLag, int window, double* d) noexcept;
void lagDifferencesAvx2 (const double* x, int firstLag, int window, double* d) noexcept;

} // namespace vl::chopping
