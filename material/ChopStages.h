// The chopper's stages, each a pure function over 48 kHz buffers; chop() runs them in order.
#pragma once

#include "material/LargeBuffer.h"
#include "material/StereoSource.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vl::chopping
{

// Every stage works at this rate, and every chip comes out at it.
constexpr double rate = 48000.0;

// [start, end) in 48 kHz samples.
struct Slice
{
    int start = 0;
    int end = 0;

    int length() const { return end - start; }
    bool operator== (const Slice&) const = default;
};

// The source as every stage reads it: linearly interpolated to 48 kHz, samples that are not
// finite read as 0. It reads the source a block at a time and keeps none of it, so a chop holds
// only the mono mix of the whole source and reads each chip's stereo afresh.
class Resampler
{
public:
    // No frames when the source has none, the rate is not a positive finite number or the
    // result would not fit an int. blockLeft and blockRight hold the source frames of one block;
    // the caller keeps them, so chops one after another reuse their memory.
    Resampler (const StereoSource& source, double sampleRate, std::vector<float>& blockLeft,
               std::vector<float>& blockRight);

    int frames() const { return count; }

    // 48 kHz frames [first, first + left.size()), inside frames(); left and right the same size.
    void read (int first, std::span<float> left, std::span<float> right) const;

    // Every frame's (left + right) · 0.5. Gives up, returning false, once stop (when given) is
    // set: four minutes of audio take a while.
    bool readMono (LargeFloats& mono, const std::atomic<bool>* stop = nullptr) const;

private:
    template <typename Write>
    void forEachFrame (int first, int n, Write&& write) const;

    const StereoSource& source;
    int sourceFrames = 0;
    double ratio = 1.0;
    int count = 0;
    int framesPerBlock = 1;
    // The source frames one block reads.
    std::vector<float>& blockLeft;
    std::vector<float>& blockRight;
};

// Attack positions, 1 ms before each detection and at least 30 ms apart.
std::vector<int> findOnsets (std::span<const float> mono);

// Slices between the onsets; stretches over 400 ms are cut into random 120..350 ms pieces,
// each moved to the next zero crossing within 400 samples. Pieces under 5 ms are dropped.
std::vector<Slice> cutSlices (std::span<const float> mono, std::span<const int> onsets, std::uint32_t seed);

// At most maxCount slices, spread evenly over the list: slice (j · count) / maxCount for each j.
std::vector<Slice> thinSlices (const std::vector<Slice>& slices, int maxCount);

// Fade-in and fade-out that end on exact zeros at both ends of the chip.
void fadeEnds (std::span<float> left, std::span<float> right);

// Scales both channels towards an RMS of 0.22 without letting the source peak pass 0.85.
void normaliseLoudness (std::span<float> left, std::span<float> right, float sourcePeak);

struct Pitch
{
    float f0 = 0.0f;          // Hz
    float periodicity = 0.0f; // 0..1
};

// The fundamental of a mono slice by a normalised difference search over lags 40..800
// (1200..60 Hz). None for slices shorter than 1201 samples. wide holds the slice as doubles
// meanwhile; a caller that keeps it saves asking for its memory on every slice.
std::optional<Pitch> findPitch (std::span<const float> x, std::vector<double>& wide);
std::optional<Pitch> findPitch (std::span<const float> x);

// What the box decision and the chip's colour are made of.
struct Features
{
    float durationMs = 0.0f;
    float flux = 0.0f;       // share of energy in sample-to-sample change, 0..1
    float hf = 0.0f;         // share of energy above about 4 kHz
    float brightness = 0.0f; // 0..1
    float peakMs = 0.0f;     // where the first largest sample lies
    int zeroCrossings = 0;
    std::optional<Pitch> pitch;
};

// Measured over the slice's mono samples before fades and gain; wide as findPitch's.
Features measure (std::span<const float> x, std::vector<double>& wide);
Features measure (std::span<const float> x);

// Box 0..4 (KLICK, TICK, RÖST, TON, BRUS) for a slice of `length` samples.
int classify (const Features& f, int length);

// The MIDI note a chip is tagged with: only clearly periodic slices get one, 0 otherwise.
float pitchNote (const Features& f);

} // namespace vl::chopping
