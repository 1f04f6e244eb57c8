// The factory's trapezoidal state-variable filter: band, low and high outputs from one step.
#pragma once

#include "dsp/StateVariable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl::factory
{

class Svf
{
public:
    struct Out
    {
        double band, low, high;
    };

    Svf (double cutoff, double quality) { setup (cutoff, quality); }

    // Keeps the state, so a swept filter moves on without a click.
    void setup (double cutoff, double quality)
    {
        // 21600 Hz = 0.45 of the factory's 48 kHz: tan() stays far from its pole.
        cutoff = std::clamp (cutoff, 10.0, 21600.0);
        quality = std::clamp (quality, 0.3, 30.0);
        c = svfFromGain (std::tan (std::numbers::pi * cutoff / 48000.0), 1.0 / quality);
    }

    Out process (double x)
    {
        double low = 0.0;
        const double band = svfStep (c, p, q, x, low);
        return { band, low, x - c.k * band - low };
    }

    double bandPass (double x) { return process (x).band; }
    double lowPass (double x) { return process (x).low; }
    double highPass (double x) { return process (x).high; }

private:
    BasicSvfCoefficients<double> c;
    double p = 0.0, q = 0.0;
};

} // namespace vl::factory
