// The lanes' own outputs: which stereo pair after the main one each lane goes to, and how a host
// block's buffer is read for them.
#pragma once

#include "engine/LaneTaps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

namespace vl
{

// 0 is the main mix; k = 1..8 the k-th stereo pair after it (host channels 2k+1 and 2k+2). Bus k
// is named after lane k − 1, the lane a producer would send there first.
constexpr int laneOutputCount = 8;

// The lanes' output names, in bus order after the main output.
juce::String laneOutputName (int k);

// The output buses after the main one, for the processor's bus layout (a template: the framework
// keeps its bus description type to processors).
template <typename Buses>
Buses withLaneOutputs (Buses buses)
{
    for (int k = 0; k < laneOutputCount; ++k)
        buses = buses.withOutput (laneOutputName (k), juce::AudioChannelSet::stereo(), true);
    return buses;
}

// Whether a layout is one VIRL plays: a stereo or mono main output, and each lane output stereo,
// mono or switched off by the host.
bool isLaneLayoutSupported (const juce::AudioProcessor::BusesLayout& layout);

// Written by the window (message thread), read by the audio thread every block.
class LaneRouting
{
public:
    int outputOf (int lane) const noexcept;
    void set (int lane, int output) noexcept;
    bool allMain() const noexcept;

    // "utgangar" in the saved state: eight outputs separated by commas; nothing when all are main,
    // so a project that never used them saves as before.
    std::optional<juce::String> toText() const;
    // A missing or damaged text sends every lane to the main mix.
    void fromText (const juce::String& text);

    // Audio thread: the lanes' destinations in this block's buffer. A lane whose output the host
    // switched off (a VST3 bus it did not activate) stays in the main mix.
    LaneTaps tapsFor (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer) const noexcept;

private:
    std::array<std::atomic<int>, numLanes> outputs {};
};

} // namespace vl
