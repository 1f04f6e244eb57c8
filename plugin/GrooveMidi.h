// The groove as live MIDI for other instruments: every hit a note on its lane's channel at its
// exact sample, ended after the hit's length, with nothing left hanging.
#pragma once

#include "engine/Hit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace vl
{

// Audio thread only; fixed storage, and never more events in a block than the smallest buffer a
// host wrapper reserves, so adding them never allocates: a hit is dropped before the note-offs of
// the notes sounding could fail to fit.
class GrooveMidi
{
public:
    // A JUCE MIDI event takes 9 bytes; the VST3 wrapper reserves 2048.
    static constexpr int maxEventsPerBlock = 200;

    // Lane k plays on MIDI channel k + 1 with the note GULD's MIDI export writes for it.
    static int channelOf (int lane) noexcept { return lane + 1; }

    // A host block of n frames begins; events go into out (cleared by the caller).
    void beginBlock (juce::MidiBuffer& out, int n) noexcept;
    // Every note still sounding ends at offset (a stop, a jump, a loop, a bypass, a preset).
    void cutAll (int offset) noexcept;
    // A hit at offset: its note on, and its note-off due after 90 % of its length in sixteenths
    // (as the GULD export writes it). A note still sounding on that key ends first.
    void hit (const HitNote& note, int offset, double samplesPerSixteenth) noexcept;
    // Sends the note-offs that fall due within the block and moves the clock past it.
    void endBlock() noexcept;

    int notesOn() const noexcept { return sounding; }

private:
    void add (const juce::MidiMessage& message, int offset) noexcept;
    void noteOff (int lane, int note, int offset) noexcept;

    static constexpr std::int64_t off = -1;
    std::array<std::array<std::int64_t, 128>, 8> dueAt = [] {
        std::array<std::array<std::int64_t, 128>, 8> all {};
        for (auto& lane : all)
            lane.fill (off);
        return all;
    }();
    int sounding = 0;
    std::int64_t blockStart = 0; // frames of every earlier block
    int blockFrames = 0;
    int events = 0;
    juce::MidiBuffer* buffer = nullptr;
};

} // namespace vl
