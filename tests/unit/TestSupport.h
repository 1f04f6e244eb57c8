// Shared test helpers: a running JUCE message loop, the audio-thread audit and a scriptable play head.
#pragma once

#include "AudioThreadAudit.h"

#include "family/GuldRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace virltest
{

// Runs the JUCE message loop on this (the message) thread for the given time.
void pumpMessages (int milliseconds);

// Everything a recorder's length asks for, brought at once, as the timer's ticks bring it in a
// host while audio runs.
inline void supplyRecorder (gv::GuldRecorder& recorder)
{
    while (recorder.supply())
    {
    }
}

struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

} // namespace virltest
