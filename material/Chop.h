// The chopper: stereo audio in, loudness-matched 48 kHz chips sorted by character out.
#pragma once

#include "material/ChipShelf.h"
#include "material/LargeBuffer.h"
#include "material/StereoSource.h"
#include "material/Virl.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

// Cuts n frames at sampleRate into at most maxChips chips, in time order. The seed decides where
// long stretches without attacks are cut. forcedBox −1 sorts every chip into the box its sound
// belongs to; any other value is written into every chip's box as it is. Silence, fewer than 64
// frames, missing channels or a rate that is not a positive number give an empty list; samples
// that are not finite count as silence. Pool thread or message thread, never the audio thread.
// Returns an empty list as soon as it sees stop (when given) set: a plug-in closing never waits
// for a long file.
std::vector<std::shared_ptr<const Virl>> chop (const float* left, const float* right, int n, double sampleRate,
                                               int maxChips, std::uint32_t seed, int forcedBox,
                                               const std::atomic<bool>* stop = nullptr);

// What the chopper keeps from one chop to the next. A caller that chops again and again (the
// ghost refresh, every few seconds) holds one, so its chops neither ask the kernel for fresh
// memory nor wait for it to be cleared. One chop at a time per work.
struct ChopWork
{
    LargeFloats mono;
    LargeFloats sliceLeft, sliceRight; // a slice read here first: a silent one never costs a chip
    std::vector<float> sourceLeft, sourceRight; // the source frames of one block of resampling
    std::vector<double> slice;                  // a slice as the pitch search reads it
    ChipShelf chips;                            // the memory of the chips cut before, once let go
};

// chop() of any source, with the caller's work.
std::vector<std::shared_ptr<const Virl>> chop (const StereoSource& audio, double sampleRate, int maxChips,
                                               std::uint32_t seed, int forcedBox, ChopWork& work,
                                               const std::atomic<bool>* stop = nullptr);

} // namespace vl
