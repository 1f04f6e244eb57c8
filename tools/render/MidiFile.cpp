// The notes the plug-in sent, gathered during a render and written as a Standard MIDI File.
#include "render/MidiFile.h"

#include <algorithm>
#include <cmath>

namespace vr
{
namespace
{

// The lanes' names, as the window and GULD's MIDI export name their tracks.
constexpr std::array<const char*, MidiRecording::laneCount> laneNames { "KICK", "BAS", "KLICK", "TICK",
                                                                        "RÖST", "TON", "LUFT",  "SPÖKE" };

// Writes the low `bytes` bytes of value, most significant first: value 6 with 4 bytes gives 00 00
// 00 06.
void putBig (std::string& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += (char) ((value >> (8 * i)) & 0xff);
}

// Writes the MIDI variable-length form: 7-bit groups, most significant first, with the top bit set
// on all but the last. 200 gives 0x81 0x48. A uint32_t needs at most 5 groups.
void putVariable (std::string& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = (uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0)
        out += (char) (groups[n] | (n > 0 ? 0x80 : 0));
}

/** A track chunk around events already delta-coded, with its end-of-track event. */
std::string chunk (std::string events)
{
    // The end-of-track event has delta 0. It is appended first so the chunk length written below
    // counts it along with the events.
    events += std::string ("\x00\xff\x2f\x00", 4);
    std::string out = "MTrk";
    putBig (out, (uint32_t) events.size(), 4);
    return out + events;
}

struct TrackWriter
{
    std::string events;
    int64_t lastTick = 0;

    void add (int64_t tick, const std::string& bytes)
    {
        // An event earlier than the one before it is written with delta 0, and lastTick does not
        // move back. An out-of-order event therefore lands at the later time.
        putVariable (events, (uint32_t) std::max<int64_t> (0, tick - lastTick));
        lastTick = std::max (lastTick, tick);
        events += bytes;
    }
};

std::string meta (uint8_t type, const std::string& data)
{
    std::string out ("\xff", 1);
    out += (char) type;
    putVariable (out, (uint32_t) data.size());
    return out + data;
}

// A note-on with velocity 0 is a note-off by MIDI's rule, so it is left to isNoteOff and is not
// counted as a note.
bool isNoteOn (const std::vector<uint8_t>& b) { return b.size() >= 3 && (b[0] & 0xf0) == 0x90 && b[2] > 0; }
bool isNoteOff (const std::vector<uint8_t>& b)
{
    return b.size() >= 3 && ((b[0] & 0xf0) == 0x80 || ((b[0] & 0xf0) == 0x90 && b[2] == 0));
}

} // namespace

MidiRecording::MidiRecording (const vh::RenderPlan& plan, double sampleRate)
    : rate (sampleRate),
      beatsPerBar (plan.beatsPerBar),
      beatUnit (plan.beatUnit)
{
    // The map starts at frame 0 with the plan's tempo. stable_sort keeps tempo changes on the same
    // frame in option order, so the last of them rules from that frame. A change at frame 0 just
    // follows an empty first segment.
    tempoMap.push_back ({ 0, plan.tempo });
    auto changes = plan.changes;
    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });
    for (const auto& c : changes)
        if (c.kind == vh::TransportChange::Kind::tempo)
            tempoMap.push_back ({ c.frame, std::clamp (c.value, 1.0, 1000.0) });
}

void MidiRecording::add (int64_t blockStart, const vh::OutputEvents& events)
{
    for (const auto& e : events.midi)
    {
        // System messages (status 0xF0 and up) have no channel and are dropped. So is any channel
        // beyond the eight lanes.
        if (e.bytes.empty() || (e.bytes[0] & 0xf0) == 0xf0)
            continue;
        const int channel = e.bytes[0] & 0x0f;
        if (channel >= laneCount)
            continue;
        if (isNoteOn (e.bytes))
            ++noteOns;
        lanes[(size_t) channel].push_back ({ blockStart + e.frame, e.bytes });
    }
}

double MidiRecording::ticksAt (int64_t frame) const
{
    double ticks = 0.0;
    for (size_t i = 0; i < tempoMap.size() && tempoMap[i].frame < frame; ++i)
    {
        const int64_t end = i + 1 < tempoMap.size() ? std::min (frame, tempoMap[i + 1].frame) : frame;
        // Each segment that begins before frame adds its length in seconds, times beats per
        // second, times ticks per beat. For example, 48000 frames at 48 kHz and 120 BPM give 1 × 2
        // × 9600 = 19200 ticks.
        ticks += (double) (end - tempoMap[i].frame) / rate * tempoMap[i].bpm / 60.0 * ticksPerQuarter;
    }
    return ticks;
}

std::string MidiRecording::fileBytes (int64_t endFrame) const
{
    const auto tickOf = [&] (int64_t frame) { return (int64_t) std::llround (ticksAt (frame)); };

    TrackWriter tempo;
    int unitPower = 0;
    // The time signature event stores the beat unit as a power of two: 4 gives 2 and 8 gives 3. A
    // unit that is not a power of two rounds down, so 6 gives 2.
    while ((1 << (unitPower + 1)) <= beatUnit && unitPower < 7)
        ++unitPower;
    std::string signature;
    signature += (char) beatsPerBar;
    signature += (char) unitPower;
    signature += (char) 24; // MIDI clocks per metronome click
    signature += (char) 8;  // 32nd notes per quarter
    tempo.add (0, meta (0x58, signature));
    for (const auto& segment : tempoMap)
    {
        std::string microseconds;
        // A tempo event holds microseconds per quarter note in 3 bytes: 124 BPM gives 60,000,000 /
        // 124, rounded to 483871.
        putBig (microseconds, (uint32_t) std::llround (60.0e6 / segment.bpm), 3);
        tempo.add (tickOf (segment.frame), meta (0x51, microseconds));
    }

    std::string tracks = chunk (tempo.events);
    int trackCount = 1;
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const auto& events = lanes[(size_t) lane];
        // A lane with events but no note-on gets no track, so trackCount counts only the lanes
        // written plus the tempo track.
        if (std::none_of (events.begin(), events.end(), [] (const Event& e) { return isNoteOn (e.bytes); }))
            continue;
        TrackWriter track;
        track.add (0, meta (0x03, laneNames[(size_t) lane]));
        // Counts how many ons of each note are still open. An unmatched off is still written but
        // never drives its count below 0.
        std::array<int, 128> sounding {};
        for (const auto& e : events)
        {
            if (isNoteOn (e.bytes))
                ++sounding[e.bytes[1] & 0x7f];
            else if (isNoteOff (e.bytes) && sounding[e.bytes[1] & 0x7f] > 0)
                --sounding[e.bytes[1] & 0x7f];
            track.add (tickOf (e.frame), std::string (e.bytes.begin(), e.bytes.end()));
        }
        // A note the render cut short ends with the file rather than never.
        for (int note = 0; note < 128; ++note)
            for (; sounding[(size_t) note] > 0; --sounding[(size_t) note])
                track.add (tickOf (endFrame), std::string { (char) (0x80 | lane), (char) note, 0 });
        tracks += chunk (track.events);
        ++trackCount;
    }

    std::string file = "MThd";
    putBig (file, 6, 4);
    putBig (file, 1, 2); // format 1: tracks played together
    putBig (file, (uint32_t) trackCount, 2);
    // The division is ticks per quarter note. 9600 is below 32768, so the top bit, which would
    // mean SMPTE timing, stays clear.
    putBig (file, ticksPerQuarter, 2);
    return file + tracks;
}

} // namespace vr
