// chop(): resampling, the chip's fades and loudness, and the stages run in order.
#include "material/Chop.h"

#include "material/ChopStages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace vl
{

namespace chopping
{

void fadeEnds (std::span<float> left, std::span<float> right)
{
    const int len = static_cast<int> (left.size());
    // 1 ms in and 3 ms out on anything longer than a few milliseconds, proportionally less below.
    const int fadeIn = len >= 196 ? 48 : (len >= 4 ? len / 4 : 0);
    const int fadeOut = len > 434 ? 144 : len / 3;

    for (int i = 0; i < fadeIn; ++i)
    {
        const float g = static_cast<float> (i) / static_cast<float> (fadeIn);
        left[(std::size_t) i] *= g;
        right[(std::size_t) i] *= g;
    }
    for (int i = 0; i < fadeOut; ++i)
    {
        const float g = static_cast<float> (i) / static_cast<float> (fadeOut);
        left[(std::size_t) (len - 1 - i)] *= g;
        right[(std::size_t) (len - 1 - i)] *= g;
    }
}

void normaliseLoudness (std::span<float> left, std::span<float> right, float sourcePeak)
{
    if (left.empty())
        return;

    double sum = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i)
        sum += (static_cast<double> (left[i]) * left[i] + static_cast<double> (right[i]) * right[i]) * 0.5;
    const double rms = std::sqrt (sum / static_cast<double> (left.size()));

    // 0.22 RMS evens out the boxes; 0.85 / peak keeps a spiky chip from clipping on its own.
    double gain = rms >= 0.0001 ? 0.22 / rms : 2200.0;
    if (sourcePeak > 0.0f)
        gain = std::min (gain, 0.85 / sourcePeak);

    const auto g = static_cast<float> (gain);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] *= g;
        right[i] *= g;
    }
}

} // namespace chopping

namespace
{

using namespace chopping;

// Below this a slice is silence: no chip.
constexpr float silentPeak = 0.003f;

float larger (float held, float x) { return x > held ? x : held; } // a NaN never wins, as in std::max

// The largest of a chain of comparisons is the largest whatever their order, so the samples go
// into several running peaks side by side, which the compiler runs as a few vector instructions.
float peakOf (std::span<const float> left, std::span<const float> right)
{
    constexpr std::size_t lanes = 16;
    std::array<float, lanes> peaks {};
    const std::size_t n = left.size(), whole = n - n % lanes;
    for (std::size_t i = 0; i < whole; i += lanes)
        for (std::size_t k = 0; k < lanes; ++k)
            peaks[k] = larger (larger (peaks[k], std::fabs (left[i + k])), std::fabs (right[i + k]));
    float peak = 0.0f;
    for (const float p : peaks)
        peak = larger (peak, p);
    for (std::size_t i = whole; i < n; ++i)
        peak = larger (larger (peak, std::fabs (left[i])), std::fabs (right[i]));
    return peak;
}

// The chip for slice s, or nothing when the slice is silence. The slice is read into the work's
// buffers and copied into the chip only when it sounds, into the memory of a chip cut before
// when the work's shelf has one: fresh chip memory comes as new pages from the kernel, cleared,
// which a refresh every few seconds paid for on every chip.
std::shared_ptr<const Virl> makeChip (const Resampler& source, std::span<const float> mono, Slice s, int forcedBox,
                                      ChopWork& work)
{
    const auto length = (std::size_t) s.length();
    if (work.sliceLeft.size() < length)
    {
        work.sliceLeft.resize (length);
        work.sliceRight.resize (length);
    }
    const std::span<float> left (work.sliceLeft.data(), length), right (work.sliceRight.data(), length);
    source.read (s.start, left, right);
    const float peak = peakOf (left, right);
    if (peak < silentPeak)
        return nullptr;

    auto chip = work.chips.make (left, right);
    chip->sampleRate = static_cast<float> (rate);
    fadeEnds (chip->left, chip->right);
    normaliseLoudness (chip->left, chip->right, peak);

    const auto features = measure (mono.subspan ((std::size_t) s.start, length), work.slice);
    chip->box = forcedBox == -1 ? classify (features, s.length()) : forcedBox;
    chip->brightness = features.brightness;
    chip->pitch = pitchNote (features);
    return chip;
}

} // namespace

std::vector<std::shared_ptr<const Virl>> chop (const float* left, const float* right, int n, double sampleRate,
                                               int maxChips, std::uint32_t seed, int forcedBox,
                                               const std::atomic<bool>* stop)
{
    ChopWork work;
    return chop (PlanarStereo (left, right, n), sampleRate, maxChips, seed, forcedBox, work, stop);
}

std::vector<std::shared_ptr<const Virl>> chop (const StereoSource& audio, double sampleRate, int maxChips,
                                               std::uint32_t seed, int forcedBox, ChopWork& work,
                                               const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop != nullptr && stop->load (std::memory_order_relaxed); };
    std::vector<std::shared_ptr<const Virl>> chips;
    if (audio.frames() < 64 || maxChips <= 0)
        return chips;

    // A file long enough to exhaust memory yields nothing rather than an exception on the pool.
    try
    {
        const Resampler source (audio, sampleRate, work.sourceLeft, work.sourceRight);
        if (! source.readMono (work.mono, stop))
            return {};
        const std::span<const float> mono (work.mono);
        const auto onsets = findOnsets (mono);
        const auto slices = thinSlices (cutSlices (mono, onsets, seed), maxChips);

        for (const auto s : slices)
        {
            if (stopped())
                return {};
            if (auto chip = makeChip (source, mono, s, forcedBox, work))
                chips.push_back (std::move (chip));
        }
    }
    catch (const std::exception&)
    {
        chips.clear();
    }
    return chips;
}

} // namespace vl
