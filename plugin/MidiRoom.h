// Room in the wrapper's MIDI buffer for a block of the groove's notes, found without allocating.
#pragma once

#include "plugin/GrooveMidi.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vl
{

// A JUCE MIDI event takes 9 bytes: its sample position, its length and three bytes of message.
constexpr int grooveMidiBytes = GrooveMidi::maxEventsPerBlock * 9;

// Storage for the MIDI buffer a wrapper hands over, reserved off the audio thread.
struct SpareMidi
{
    SpareMidi() { buffer.ensureSize ((size_t) grooveMidiBytes); }
    juce::MidiBuffer buffer;
    bool given = false;
};

// Audio thread. A wrapper that never reserves its MIDI buffer (the framework's standalone player)
// would grow it on the audio thread the first time a block carries many notes. Every wrapper hands
// the same buffer to every block, so the first emptied buffer trades its storage, whatever it is,
// for the reserved one once: it keeps room for a block of notes from then on.
inline void makeRoomForGrooveMidi (juce::MidiBuffer& wrapperBuffer, SpareMidi& spare) noexcept
{
    if (spare.given || wrapperBuffer.getNumEvents() != 0)
        return;
    wrapperBuffer.swapWith (spare.buffer);
    spare.given = true;
}

} // namespace vl
