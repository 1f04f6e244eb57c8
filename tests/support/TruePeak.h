// A true-peak meter for tests: the largest magnitude of a signal upsampled four times by a long
// windowed-sinc interpolator, independent of (and finer than) the ceiling's own detector.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace virltest
{

inline float truePeak (const std::vector<float>& x)
{
    constexpr int half = 32; // taps on each side of the point: 64 per phase
    static const auto taps = [] {
        std::array<std::array<double, 2 * half>, 3> t {};
        const auto bessel0 = [] (double v) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (v / (2.0 * k)) * (v / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        constexpr double beta = 9.0;
        for (int phase = 1; phase <= 3; ++phase)
        {
            const double f = phase / 4.0;
            double sum = 0.0;
            for (int j = 0; j < 2 * half; ++j)
            {
                const double d = (double) (j - half + 1) - f; // sample time minus the point's time
                const double sinc = d == 0.0 ? 1.0 : std::sin (std::numbers::pi * d) / (std::numbers::pi * d);
                const double r = d / (half + 0.5);
                const double window = bessel0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / bessel0 (beta);
                t[(size_t) (phase - 1)][(size_t) j] = sinc * window;
                sum += sinc * window;
            }
            for (auto& c : t[(size_t) (phase - 1)])
                c /= sum;
        }
        return t;
    }();

    float peak = 0.0f;
    const int n = (int) x.size();
    for (int i = 0; i < n; ++i)
    {
        peak = std::max (peak, std::abs (x[(size_t) i]));
        if (i + half >= n || i - half + 1 < 0)
            continue;
        for (const auto& phase : taps)
        {
            double v = 0.0;
            for (int j = 0; j < 2 * half; ++j)
                v += phase[(size_t) j] * x[(size_t) (i - half + 1 + j)];
            peak = std::max (peak, (float) std::abs (v));
        }
    }
    return peak;
}

} // namespace virltest
