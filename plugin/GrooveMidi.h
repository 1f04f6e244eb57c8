// The groove as live MIDI for other instruments: every hit a note on its lane's channel, leaving
// the plug-in exactly as late as the hit's sound (the reported latency), ended after the hit's
// length, with nothing left hanging.
#pragma once

#include "engine/Hit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace vl
{

// Audio thread only; fixed storage, and never more events in a block than the smallest buffer a
// host wrapper reserves, so adding them never allocates: a hit is dropped before the note-offs of
// the notes sounding could fail to fit. Times are in frames of the plug-in's output, counted over
// every block; a hit or a cut the engine makes at output frame t leaves at t + delay, where its
// audio leaves, so notes and cuts wait in a small queue when that lies past the block.
class GrooveMidi
{
public:
    // A JUCE MIDI event takes 9 bytes; the VST3 wrapper reserves 2048.
    static constexpr int maxEventsPerBlock = 200;
    // Notes and cuts waiting for their frame; only a delay's worth of frames is ever waiting.
    static constexpr int maxQueued = 256;

    // Lane k plays on MIDI channel k + 1 with the note GULD's MIDI export writes for it.
    static int channelOf (int lane) noexcept { return lane + 1; }

    // Message thread, audio stopped: how many frames after a hit its sound leaves the plug-in.
    void setDelay (int frames) noexcept { delay = std::max (0, frames); }

    // A host block of n frames begins; events go into out (cleared by the caller).
    void beginBlock (juce::MidiBuffer& out, int n) noexcept;
    // A stop, a jump, a loop or a preset at offset: every note sounding when it reaches the output
    // ends there (one due earlier ends at its own frame); notes of hits before it still leave.
    void cutAll (int offset) noexcept;
    // A bypass or a deactivation: the sound of the hits still waiting never leaves, so neither do
    // their notes, and every note sounding ends at the block's first frame.
    void dropAll() noexcept;
    // A hit at offset: its note on, and its note-off due after 90 % of its length in sixteenths
    // (as the GULD export writes it). A note still sounding on that key ends first.
    void hit (const HitNote& note, int offset, double samplesPerSixteenth) noexcept;
    // Sends what falls due within the block and moves the clock past it.
    void endBlock() noexcept;

    int notesOn() const noexcept { return sounding; }
    int notesWaiting() const noexcept { return queued; }

private:
    struct Waiting
    {
        std::int64_t time = 0;   // output frame
        std::int64_t length = 0; // frames until the note-off; 0 marks a cut
        HitNote note;
    };

    void add (const juce::MidiMessage& message, std::int64_t time) noexcept;
    void noteOff (int lane, int note, std::int64_t time) noexcept;
    void start (const Waiting& w) noexcept;
    void cutAt (std::int64_t time) noexcept;
    void push (const Waiting& w) noexcept;

    static constexpr std::int64_t off = -1;
    std::array<std::array<std::int64_t, 128>, 8> dueAt = [] {
        std::array<std::array<std::int64_t, 128>, 8> all {};
        for (auto& lane : all)
            lane.fill (off);
        return all;
    }();
    std::array<Waiting, maxQueued> waiting {}; // a ring, oldest at first
    int first = 0;
    int queued = 0;
    bool noteSinceLastCut = false; // a note waits after the last cut queued (or none is queued)
    int delay = 0;
    int sounding = 0;
    std::int64_t blockStart = 0; // frames of every earlier block
    int blockFrames = 0;
    int events = 0;
    juce::MidiBuffer* buffer = nullptr;
};

} // namespace vl
