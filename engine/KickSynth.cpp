// The kick's per-sample synthesis.
#include "engine/KickSynth.h"

#include "engine/SoftClip.h"
#include "family/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl
{

namespace
{
// Per-sample multiplier that falls to 1/e after `seconds`. For example, 0.011 s at 48 kHz gives
// exp(−1/528) ≈ 0.9981.
float decayFactor (double seconds, double sampleRate) { return (float) std::exp (-1.0 / (seconds * sampleRate)); }
} // namespace

void KickSynth::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    inverseRate = (float) (1.0 / rate);
    silentAfter = (std::int64_t) std::floor (3.0 * rate);
    // Putting elapsed past silentAfter silences any kick that was ringing.
    elapsed = silentAfter + 1;
    pitchFastDecay = decayFactor (0.011, rate);
    pitchSlowDecay = decayFactor (0.045, rate);
    clickDecay = decayFactor (0.0025, rate);
    // The attack ramp reaches full level after 0.6 ms; at 48 kHz that is 28.8 samples, a slope of
    // about 0.0347 per sample.
    attackSlope = (float) (1.0 / (0.0006 * rate));
    // The click keeps what lies above 1800 Hz (or just below Nyquist at low rates).
    noiseCoefficient = (float) (1.0 - std::exp (-2.0 * std::numbers::pi * std::min (0.49 * rate, 1800.0) / rate));
}

void KickSynth::trigger (float velocity) noexcept
{
    amplitude = 1.0f;
    // amplitudeDecay is not reset here: render recomputes it at t = 0, because 0 & 31 is 0.
    elapsed = 0;
    level = velocity;
    phase = 0.0f;
    pitchFast = pitchSlow = 1.0f;
    click = 1.0f;
}

void KickSynth::restartAt (std::uint32_t seed) noexcept
{
    noise = seed | 1u; // xorshift never leaves zero
    if (! isSounding())
    {
        noiseLow = 0.0f;
        phase = 0.0f;
    }
}

void KickSynth::render (const EngineParams& p, float* left, float* right, int n) noexcept
{
    if (elapsed > silentAfter)
        return;

    // With kDriv 0.3, drive is 1.75 and makeUp is level / 1.27, which offsets part of the louder
    // clip.
    const float drive = 2.5f * p.kDriv + 1.0f;
    const float makeUp = level / (0.9f * p.kDriv + 1.0f);
    const float clickGain = p.kKlick * 0.6f;
    const float hzToStep = p.kTon * inverseRate;
    // With kLangd 0.32 the body decays to 1/e in 0.22 s.
    const double decaySeconds = 0.5 * p.kLangd + 0.06;

    std::int64_t t = elapsed;
    float ph = phase, e1 = pitchFast, e2 = pitchSlow, ce = click, amp = amplitude, a = amplitudeDecay;
    float low = noiseLow;
    std::uint32_t state = noise;

    for (int i = 0; i < n; ++i)
    {
        if (t > silentAfter)
            break;

        ce *= clickDecay;
        // With kTon 50, the first sample after a trigger runs at 50·(1 + 3.2 + 0.6) = 240 Hz. The
        // two envelopes then sweep it down toward 50 Hz.
        ph += hzToStep * (1.0f + 3.2f * e1 + 0.6f * e2);
        ph -= (float) (int) ph; // wrap into [0, 1): the phase never goes negative
        e1 *= pitchFastDecay;
        e2 *= pitchSlowDecay;

        // The decay is recomputed every 32 samples, not per sample, so k_langd can move during a
        // note at small cost.
        if ((t & 31) == 0)
            a = decayFactor (decaySeconds, rate);
        amp *= a;
        const float attack = (float) t * attackSlope;
        const float envelope = attack < 1.0f ? amp * attack : amp;

        state = gv::xorshift32 (state);
        const float white = 2.0f * gv::unit (state) - 1.0f;
        // Subtracting the one-pole low-pass from the white noise leaves its high part: the click.
        low += (white - low) * noiseCoefficient;
        const float clickNoise = white - low;

        // Parabolic sine of the phase: 4/π·x − 4/π²·x·|x|, then the 0.225 correction.
        const float x = 2.0f * std::numbers::pi_v<float> * (ph < 0.5f ? ph : ph - 1.0f);
        float y = 1.2732395f * x - 0.40528473f * x * std::fabs (x);
        y = 0.225f * (y * std::fabs (y) - y) + y;

        const float v = (clickNoise * clickGain * ce + y * envelope) * drive;
        const float value = makeUp * softClip (v);
        left[i] += value;
        right[i] += value;
        ++t;
    }

    // State is written back so the next block continues the same note seamlessly.
    elapsed = t;
    phase = ph;
    pitchFast = e1;
    pitchSlow = e2;
    click = ce;
    amplitude = amp;
    amplitudeDecay = a;
    noiseLow = low;
    noise = state;
}

} // namespace vl
