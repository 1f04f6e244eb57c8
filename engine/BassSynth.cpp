// The bass's per-sample synthesis.
#include "engine/BassSynth.h"

#include "engine/Float4.h"
#include "engine/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl
{

namespace
{
constexpr float filterK = 1.1111112f; // Q 0.9: a slight bump at the cutoff

// For example, bright 0.5 with envelope 0 gives 520 Hz, and bright 1 with envelope 1 gives 2320
// Hz.
SvfCoefficients bassFilter (float bright, float envelope, double sampleRate)
{
    const double cutoff = 1600.0 * bright * bright + 120.0 + 600.0 * envelope * bright;
    return svfCoefficients (cutoff, sampleRate, filterK);
}
} // namespace

void BassSynth::prepare (double sampleRate)
{
    // Falls back to 48 kHz when the sample rate is not positive, so the divisions below stay
    // finite.
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    inverseRate = (float) (1.0 / rate);
    // The pitch glide is a one-pole with a 30 ms time constant; the bend moves toward its target
    // by a fixed share per sample, with time constants of 0.6 s going out and 40 ms coming back.
    glide = (float) (1.0 - std::exp (-1.0 / (0.03 * rate)));
    bendSlow = (float) (1.0 / (0.6 * rate));
    bendReturn = (float) (1.0 / (0.04 * rate));
    envelope = 0.0f;
    active = false;
    gate = 0;
    s1 = s2 = 0.0f;
    filter = bassFilter (0.5f, 0.0f, rate);
}

void BassSynth::trigger (float hz, int gateSamples, float velocity) noexcept
{
    targetFrequency = hz;
    // A note that starts from near silence jumps straight to its pitch; during a sounding note it
    // glides there from the current frequency.
    if (! active || envelope < 0.02f)
        frequency = hz;
    gate = gateSamples;
    level = velocity;
    active = true;
}

void BassSynth::restart() noexcept
{
    // Does nothing while isSounding() is true, so a retrigger keeps phase, bend and filter state.
    if (isSounding())
        return;
    phase = 0.0f;
    bend = 0.0f;
    bendRatio = 1.0f;
    counter = 0;
    s1 = s2 = 0.0f;
}

void BassSynth::render (float farg, float bendTarget, float* left, float* right, int n) noexcept
{
    if (! isSounding())
        return;

    // farg from -1 to 1 maps to a brightness from 0 to 1.
    const float bright = std::clamp (0.5f + 0.5f * farg, 0.0f, 1.0f);
    const float blend = 0.6f * bright;
    const float bendRate = std::fabs (bendTarget) > 0.01f ? bendSlow : bendReturn;
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

    // Local copies of the state are worked on in the loop and written back at the end.
    float f = frequency, ph = phase, env = envelope, b = bend, ratio = bendRatio, z1 = s1, z2 = s2;
    int g = gate;
    bool on = active;
    std::uint32_t count = counter;
    SvfCoefficients c = filter;

    // A block at a time in passes: the recurrences (pitch, phase, envelope, filter) sample by
    // sample, the shaping between them four samples per instruction. Every sample sees the same
    // operations as in one pass, so the output is the same.
    constexpr int block = 64;
    alignas (16) float phases[block], envelopes[block], shaped[block], lows[block];
    alignas (16) float a1[block], a2[block], a3[block];

    for (int done = 0; done < n;)
    {
        const int want = std::min (block, n - done);
        int m = 0;
        for (; m < want; ++m)
        {
            // Stops the block early once the gate is off and the envelope is below 1e-5, leaving
            // the rest of the buffers untouched.
            if (! on && env < 1.0e-5f)
                break;

            f += (targetFrequency - f) * glide;
            b += (bendTarget - b) * bendRate;
            // The counter outlives each call, so the 16-sample refresh continues across blocks.
            const bool refresh = (count & 15u) == 0;
            if (refresh)
                ratio = std::exp2 (b * (1.0f / 12.0f));

            ph += f * ratio * inverseRate;
            ph -= (float) (int) ph; // wrap into [0, 1)

            // The gate counts samples down; after that the envelope decays by 0.9992 per sample,
            // and while it runs the envelope rises 2% of the way to 1 per sample.
            if (g < 1)
            {
                on = false;
                env *= 0.9992f;
            }
            else
            {
                --g;
                env += (1.0f - env) * 0.02f;
            }
            if (refresh)
                c = bassFilter (bright, env, rate);

            phases[m] = ph;
            envelopes[m] = env;
            // Stored per sample because a refresh can change the coefficients partway through a
            // block.
            a1[m] = c.a1, a2[m] = c.a2, a3[m] = c.a3;
            ++count;
        }

        // The wave, driven: sin leaning toward a triangle, plus a quarter of its soft clip.
        for (int i = 0; i < m; ++i)
        {
            const float s = std::sin (twoPi * phases[i]);
            // 1 at phase 0 and 1, and -1 at phase 0.5.
            const float triangle = 4.0f * std::fabs (phases[i] - 0.5f) - 1.0f;
            shaped[i] = s + blend * (triangle - s);
        }
        int i = 0;
        // Groups of four go through Float4 and the tail of fewer than four uses the scalar
        // formula, so every sample gets the same shaping.
        for (; i + 4 <= m; i += 4)
        {
            const Float4 o = load4 (shaped + i);
            store4 (shaped + i, o + bright * (0.25f * softClip4 (3.0f * o)));
        }
        for (; i < m; ++i)
            shaped[i] = shaped[i] + bright * (0.25f * softClip (3.0f * shaped[i]));

        // The low-pass, its coefficients refreshed every 16 samples.
        SvfCoefficients step = c;
        for (int k = 0; k < m; ++k)
        {
            step.a1 = a1[k], step.a2 = a2[k], step.a3 = a3[k];
            svfStep (step, z1, z2, shaped[k], lows[k]);
        }

        // The output stage, added to both sides.
        float* const l = left + done;
        float* const r = right + done;
        const float gain = 1.0f / 1.12f;
        i = 0;
        for (; i + 4 <= m; i += 4)
        {
            const Float4 value = load4 (envelopes + i) * level * softClip4 (1.4f * load4 (lows + i)) * gain;
            store4 (l + i, load4 (l + i) + value);
            store4 (r + i, load4 (r + i) + value);
        }
        for (; i < m; ++i)
        {
            const float value = envelopes[i] * level * softClip (1.4f * lows[i]) * gain;
            l[i] += value;
            r[i] += value;
        }

        done += m;
        // A short block means the voice went silent, so later samples are skipped.
        if (m < want)
            break; // fell silent
    }

    frequency = f;
    phase = ph;
    envelope = env;
    bend = b;
    bendRatio = ratio;
    s1 = z1;
    s2 = z2;
    gate = g;
    active = on;
    counter = count;
    filter = c;
}

} // namespace vl
