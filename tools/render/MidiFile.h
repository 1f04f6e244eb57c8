// The notes the plug-in sent, gathered during a render and written as a Standard MIDI File.
#pragma once

#include "host/Render.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vr
{

/** Gathers the plug-in's MIDI output on the WAV's timeline and writes it as a format-1 file: a
    tempo track and one track per lane that played (lane i on MIDI channel i + 1, as VIRL sends). */
class MidiRecording
{
public:
    /** ticksPerQuarter: 9600 makes a tick 2.4 samples at 124 BPM and 48 kHz, so a note lands within
        about a sample of its sound; 960 would put it up to 12 samples away. */
    static constexpr int ticksPerQuarter = 9600;
    static constexpr int laneCount = 8;

    MidiRecording (const vh::RenderPlan& plan, double sampleRate);

    /** Adds a block's events; blockStart is its first frame in the WAV. */
    void add (int64_t blockStart, const vh::OutputEvents& events);

    /** The whole file; notes still sounding at endFrame end there. */
    std::string fileBytes (int64_t endFrame) const;

    int notesOn() const { return noteOns; }

private:
    struct Event
    {
        int64_t frame;
        std::vector<uint8_t> bytes;
    };
    struct TempoSegment
    {
        int64_t frame;
        double bpm;
    };

    double ticksAt (int64_t frame) const;

    double rate;
    int beatsPerBar, beatUnit;
    std::vector<TempoSegment> tempoMap;
    std::array<std::vector<Event>, laneCount> lanes;
    int noteOns = 0;
};

} // namespace vr
