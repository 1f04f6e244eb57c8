// Pointers to the parameters' raw atomic values, so the audio thread builds its snapshot without lookups.
#pragma once

#include "engine/EngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace vl
{

constexpr int numGlobalRows = 22;
constexpr int numLaneRows = 13;

// One slot per row of the parameter table, in its order.
struct ParamCache
{
    std::array<std::atomic<float>*, numGlobalRows> globals {};
    std::array<std::array<std::atomic<float>*, numLaneRows>, 8> lanes {};

    // Message thread, once, after the tree exists. An unknown ID leaves its slot null.
    void init (juce::AudioProcessorValueTreeState& tree);
};

// Audio thread: rebuilds the snapshot with plain atomic loads, through each row's feed. A null
// slot keeps the field's value; rows without a feed are read where they are used.
void readParams (const ParamCache& cache, EngineParams& p);

} // namespace vl
