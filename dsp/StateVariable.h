// The trapezoidal state-variable filter step the bass, the lane channels and the factory share.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl
{

// The coefficients in the sample type: float for the engine, double for the factory's chips.
template <typename T>
struct BasicSvfCoefficients
{
    T g = 0, k = 1, a1 = 1, a2 = 0, a3 = 0;
};
using SvfCoefficients = BasicSvfCoefficients<float>;

// The coefficients for gain g = tan(π·cutoff/rate) and damping k = 1/Q.
template <typename T>
constexpr BasicSvfCoefficients<T> svfFromGain (T g, T k) noexcept
{
    BasicSvfCoefficients<T> c;
    c.g = g;
    c.k = k;
    c.a1 = T (1) / (T (1) + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

// Cutoff is clamped to 10 Hz .. 0.45·sampleRate, where tan() is still far from its pole.
// k is 1/Q: 1.1111112 (Q 0.9) for the bass, 1.4285715 (Q 0.7) for the lane colour filters.
inline SvfCoefficients svfCoefficients (double cutoff, double sampleRate, float k) noexcept
{
    cutoff = std::clamp (cutoff, 10.0, 0.45 * sampleRate);
    return svfFromGain ((float) std::tan (std::numbers::pi * cutoff / sampleRate), k);
}

// One step of the filter with states s1, s2 (kept by the caller in locals); returns the band
// output and stores the low-pass output in low. The high-pass output is x − k·band − low.
template <typename T>
inline T svfStep (const BasicSvfCoefficients<T>& c, T& s1, T& s2, T x, T& low) noexcept
{
    const T e = x - s2;
    const T band = c.a1 * s1 + c.a2 * e;
    low = s2 + c.a2 * s1 + c.a3 * e;
    s1 = T (2) * band - s1;
    s2 = T (2) * low - s2;
    return band;
}

} // namespace vl
