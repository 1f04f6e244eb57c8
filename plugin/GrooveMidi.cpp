#include "plugin/GrooveMidi.h"

#include <algorithm>
#include <cmath>

namespace vl
{

void GrooveMidi::beginBlock (juce::MidiBuffer& out, int n) noexcept
{
    buffer = &out;
    blockFrames = std::max (0, n);
    events = 0;
}

void GrooveMidi::add (const juce::MidiMessage& message, int offset) noexcept
{
    if (buffer == nullptr)
        return;
    buffer->addEvent (message, std::clamp (offset, 0, std::max (0, blockFrames - 1)));
    ++events;
}

void GrooveMidi::noteOff (int lane, int note, int offset) noexcept
{
    auto& due = dueAt[(size_t) lane][(size_t) note];
    if (due == off)
        return;
    due = off;
    --sounding;
    add (juce::MidiMessage::noteOff (channelOf (lane), note, (juce::uint8) 0), offset);
}

void GrooveMidi::cutAll (int offset) noexcept
{
    for (int lane = 0; lane < (int) dueAt.size() && sounding > 0; ++lane)
        for (int note = 0; note < 128; ++note)
            noteOff (lane, note, offset);
}

void GrooveMidi::hit (const HitNote& hit, int offset, double samplesPerSixteenth) noexcept
{
    if (hit.lane < 0 || hit.lane >= (int) dueAt.size())
        return;
    const int note = std::clamp (hit.note, 0, 127);
    // Room is kept for the note-off of every note sounding, so a crowded block drops a hit rather
    // than leave a note hanging or grow the buffer.
    if (events + 2 + sounding + 1 > maxEventsPerBlock)
        return;
    // The same key still sounding ends where it was due, or here if it was due later.
    if (const auto due = dueAt[(size_t) hit.lane][(size_t) note]; due != off)
        noteOff (hit.lane, note, (int) std::clamp<std::int64_t> (due - blockStart, 0, offset));
    add (juce::MidiMessage::noteOn (channelOf (hit.lane), note, (juce::uint8) std::clamp (hit.velocity, 1, 127)),
         offset);
    const auto length = std::max (1.0, 0.9 * std::clamp (hit.length, 1, 64) * samplesPerSixteenth);
    dueAt[(size_t) hit.lane][(size_t) note] = blockStart + offset + (std::int64_t) std::llround (length);
    ++sounding;
}

void GrooveMidi::endBlock() noexcept
{
    const auto end = blockStart + blockFrames;
    for (int lane = 0; lane < (int) dueAt.size() && sounding > 0; ++lane)
        for (int note = 0; note < 128; ++note)
            if (const auto due = dueAt[(size_t) lane][(size_t) note]; due != off && due < end)
                noteOff (lane, note, (int) std::max<std::int64_t> (0, due - blockStart));
    blockStart = end;
    buffer = nullptr;
}

} // namespace vl
