// The look-ahead ceiling: every output sample, and the wave a converter rebuilds between the
// samples, stays within -0.3 dBFS.
#pragma once

#include <array>

namespace vl
{

class Ceiling
{
public:
    // 0.96605086 = -0.3 dBFS: the bound every output sample and every inter-sample peak respects.
    static constexpr float ceiling = 0.96605086f;
    // Samples the signal is held back so the gain can fall before a peak leaves; the plug-in
    // reports them as its latency.
    static constexpr int lookAhead = 64;
    // The peak detector looks at the signal four times oversampled through a 32-tap interpolator
    // per phase, so it sees each point this many samples after it entered the delay.
    static constexpr int detectorTaps = 32;
    static constexpr int detectorDelay = detectorTaps / 2;

    // Message thread, audio stopped. Sets the time constants and empties the delay.
    void prepare (double sampleRate);

    // Audio thread. Limits both sides in place, 64 samples late. Finite input comes out within
    // ±ceiling, between the samples too; the final clamp holds whatever the gain does.
    void process (float* left, float* right, int n);

    // Tests: oversample every sample, even where no point between the samples can reach the
    // ceiling. The output is the same either way; only the time differs.
    void setAlwaysOversample (bool on) { alwaysOversample = on; }

private:
    template <bool oversample>
    void limit (float* left, float* right, int n);
    float detect (float l, float r);
    float detectCentre (float l, float r);
    bool quiet (const float* left, const float* right, int n) const;

    std::array<float, lookAhead> delayLeft {}, delayRight {};
    int index = 0;
    float gain = 1.0f;
    float heldPeak = 0.0f;
    int hold = 0;
    float stepDown = 0.0f; // per sample, so the gain reaches the held peak's target before it leaves

    // The detector's recent input, twice over so a window is always contiguous.
    std::array<float, 2 * detectorTaps> historyLeft {}, historyRight {};
    int historyIndex = 0;
    std::array<std::array<float, detectorTaps>, 3> interpolator {}; // the points at 1/4, 2/4, 3/4
    // Below this largest input magnitude in a window no point between the samples can reach the
    // ceiling, so the window need not be oversampled (see prepare).
    float quietBelow = 0.0f;
    bool alwaysOversample = false;

    float release = 0.0f;
    float peakDecay = 0.0f;
};

} // namespace vl
