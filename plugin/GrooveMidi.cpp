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

void GrooveMidi::add (const juce::MidiMessage& message, std::int64_t time) noexcept
{
    if (buffer == nullptr)
        return;
    const auto offset = std::clamp<std::int64_t> (time - blockStart, 0, std::max (0, blockFrames - 1));
    buffer->addEvent (message, (int) offset);
    ++events;
}

void GrooveMidi::noteOff (int lane, int note, std::int64_t time) noexcept
{
    auto& due = dueAt[(size_t) lane][(size_t) note];
    if (due == off)
        return;
    due = off;
    --sounding;
    add (juce::MidiMessage::noteOff (channelOf (lane), note, (juce::uint8) 0), time);
}

void GrooveMidi::cutAt (std::int64_t time) noexcept
{
    for (int lane = 0; lane < (int) dueAt.size() && sounding > 0; ++lane)
        for (int note = 0; note < 128; ++note)
            if (const auto due = dueAt[(size_t) lane][(size_t) note]; due != off)
                noteOff (lane, note, std::min (due, time));
}

void GrooveMidi::start (const Waiting& w) noexcept
{
    const auto& hit = w.note;
    const int note = std::clamp (hit.note, 0, 127);
    // Room is kept for the note-off of every note sounding, so a crowded block drops a hit rather
    // than leave a note hanging or grow the buffer.
    if (events + 2 + sounding + 1 > maxEventsPerBlock)
        return;
    // The same key still sounding ends where it was due, or here if it was due later: its
    // note-off always goes in before the new note-on, so on one frame it comes first.
    if (const auto due = dueAt[(size_t) hit.lane][(size_t) note]; due != off)
        noteOff (hit.lane, note, std::min (due, w.time));
    add (juce::MidiMessage::noteOn (channelOf (hit.lane), note, (juce::uint8) std::clamp (hit.velocity, 1, 127)),
         w.time);
    dueAt[(size_t) hit.lane][(size_t) note] = w.time + w.length;
    ++sounding;
}

void GrooveMidi::push (const Waiting& w) noexcept
{
    waiting[(size_t) ((first + queued) % maxQueued)] = w;
    ++queued;
}

void GrooveMidi::cutAll (int offset) noexcept
{
    // A cut after a cut with no note between ends nothing the first did not: one is enough, so
    // a stopped transport that cuts every block never fills the queue.
    if (! noteSinceLastCut && (queued > 0 || sounding == 0))
        return;
    // Notes take at most half the queue, so one cut after each still fits.
    if (queued >= maxQueued)
        return;
    push ({ blockStart + std::max (0, offset) + delay, 0, {} });
    noteSinceLastCut = false;
}

void GrooveMidi::dropAll() noexcept
{
    queued = 0;
    first = 0;
    noteSinceLastCut = false;
    cutAt (blockStart);
}

void GrooveMidi::hit (const HitNote& hit, int offset, double samplesPerSixteenth) noexcept
{
    if (hit.lane < 0 || hit.lane >= (int) dueAt.size() || queued >= maxQueued / 2)
        return;
    const auto length = std::max (1.0, 0.9 * std::clamp (hit.length, 1, 64) * samplesPerSixteenth);
    push ({ blockStart + std::max (0, offset) + delay, std::max<std::int64_t> (1, std::llround (length)), hit });
    noteSinceLastCut = true;
}

void GrooveMidi::endBlock() noexcept
{
    const auto end = blockStart + blockFrames;
    // The queue is in time order: hits and cuts arrive as the engine makes them.
    while (queued > 0 && waiting[(size_t) first].time < end)
    {
        const auto w = waiting[(size_t) first];
        first = (first + 1) % maxQueued;
        --queued;
        if (w.length == 0)
            cutAt (w.time);
        else
            start (w);
    }
    if (queued == 0)
        noteSinceLastCut = false;
    for (int lane = 0; lane < (int) dueAt.size() && sounding > 0; ++lane)
        for (int note = 0; note < 128; ++note)
            if (const auto due = dueAt[(size_t) lane][(size_t) note]; due != off && due < end)
                noteOff (lane, note, due);
    blockStart = end;
    buffer = nullptr;
}

} // namespace vl
