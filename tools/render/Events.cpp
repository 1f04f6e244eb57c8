// The timed options (transport changes, notes, MIDI, parameter changes) as the render plan's events.
#include "render/Events.h"

#include "render/Numbers.h"

#include <algorithm>
#include <cstdio>

namespace vr
{

// Nothing here sorts the events. They are appended to the plan grouped by kind, in the order the
// options were given, so a later --stop can sit in the list before an earlier --play.
bool buildEvents (Options& o, const vh::PluginDescription& plugin)
{
    auto& plan = o.plan;
    using Kind = vh::TransportChange::Kind;
    // One variable holds each option's frame, and every loop overwrites it before use. The --set
    // loop resets it to 0 itself, because a parameter change's time is optional.
    int64_t at = 0;
    for (const auto& s : o.stops)
    {
        // Times are read here rather than while the command line is parsed, so o.rate already
        // holds its final value even when --rate came after the event options.
        if (! parseTime (s, o.rate, at))
            return fail ("--stop needs a time, not " + s);
        plan.changes.push_back ({ at, Kind::stop, 0.0 });
    }
    for (const auto& s : o.plays)
    {
        if (! parseTime (s, o.rate, at))
            return fail ("--play needs a time, not " + s);
        plan.changes.push_back ({ at, Kind::play, 0.0 });
    }
    for (const auto& s : o.jumps)
    {
        const auto colon = s.find (':');
        double bar = 0.0;
        // "2s:16.5" splits at the first colon into the time "2s" and bar 16.5. A missing colon, a
        // bad time, or a bar below 0 or above 1e8 refuses the option.
        if (colon == std::string::npos || ! parseTime (s.substr (0, colon), o.rate, at)
            || ! parseNumber (s.substr (colon + 1), bar) || bar < 0.0 || bar > 1.0e8)
            return fail ("--jump needs T:BAR, not " + s);
        plan.changes.push_back ({ at, Kind::jump, bar });
    }
    for (const auto& s : o.xruns)
    {
        const auto colon = s.find (':');
        int64_t frames = 0;
        if (colon == std::string::npos || ! parseTime (s.substr (0, colon), o.rate, at)
            || ! parseInt (s.substr (colon + 1), frames, 1, INT64_C (1) << 32))
            return fail ("--xrun needs T:FRAMES with at least one frame, not " + s);
        // The number of frames skipped travels in the change's double value field, which holds
        // every count up to 2^32 exactly.
        plan.changes.push_back ({ at, Kind::skip, (double) frames });
    }
    for (const auto& s : o.tempos)
    {
        const auto colon = s.find (':');
        double bpm = 0.0;
        if (colon == std::string::npos || ! parseTime (s.substr (0, colon), o.rate, at)
            || ! parseNumber (s.substr (colon + 1), bpm) || bpm < 1.0 || bpm > 1000.0)
            return fail ("--tempo-at needs T:BPM with a tempo from 1 to 1000, not " + s);
        plan.changes.push_back ({ at, Kind::tempo, bpm });
    }
    for (const auto& s : o.notes)
    {
        const auto parts = split (s, ':');
        int64_t note = 0, velocity = 0, length = 0;
        // split keeps empty fields, so "0:60:100:" has four parts and fails on its empty length
        // rather than being read as three parts.
        if (parts.size() != 4 || ! parseTime (parts[0], o.rate, at) || ! parseInt (parts[1], note, 0, 127)
            || ! parseInt (parts[2], velocity, 1, 127) || ! parseTime (parts[3], o.rate, length))
            return fail ("--note needs T:NOTE:VEL:LEN with NOTE 0..127 and VEL 1..127, not " + s);
        // Notes always go out on MIDI channel 1 (status 0x90, then 0x80). The note-off is at least
        // one frame after the note-on, so a length of 0 still gives the plug-in an off after its
        // on.
        plan.midi.push_back ({ at, { 0x90, (uint8_t) note, (uint8_t) velocity } });
        plan.midi.push_back ({ at + std::max<int64_t> (length, 1), { 0x80, (uint8_t) note, 0 } });
    }
    for (const auto& s : o.midi)
    {
        const auto colon = s.find (':');
        std::vector<uint8_t> bytes;
        if (colon == std::string::npos || ! parseTime (s.substr (0, colon), o.rate, at)
            || ! parseHex (s.substr (colon + 1), bytes) || (bytes[0] & 0x80) == 0)
            return fail ("--midi needs T:HEXBYTES starting with a status byte, not " + s);
        plan.midi.push_back ({ at, std::move (bytes) });
    }
    for (const auto& s : o.sysex)
    {
        const auto colon = s.find (':');
        int64_t n = 0;
        if (colon == std::string::npos || ! parseTime (s.substr (0, colon), o.rate, at)
            || ! parseInt (s.substr (colon + 1), n, 2, 1 << 20))
            return fail ("--sysex needs T:N with N from 2 to 1048576, not " + s);
        // "0:5" gives F0 01 02 03 F7. The data bytes count up from 1 and wrap through i & 0x7f, so
        // none has its top bit set. N = 2 gives just F0 F7.
        std::vector<uint8_t> bytes ((size_t) n);
        bytes.front() = 0xf0;
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            bytes[i] = (uint8_t) (i & 0x7f);
        bytes.back() = 0xf7;
        plan.midi.push_back ({ at, std::move (bytes) });
    }
    for (const auto& s : o.sets)
    {
        const auto equals = s.find ('=');
        // Searching for '@' only after '=' keeps an '@' in the ID out of the split. For
        // "gain=0.5@2s", equals is 4 and atSign is 8, so the value is the three characters "0.5"
        // and the time is "2s".
        const auto atSign = s.find ('@', equals == std::string::npos ? 0 : equals);
        double value = 0.0;
        at = 0;
        if (equals == std::string::npos || equals == 0
            || ! parseNumber (
                s.substr (equals + 1, atSign == std::string::npos ? std::string::npos : atSign - equals - 1), value)
            || (atSign != std::string::npos && ! parseTime (s.substr (atSign + 1), o.rate, at)))
            return fail ("--set needs ID=VALUE or ID=VALUE@T, not " + s);
        const auto id = s.substr (0, equals);
        const auto* parameter = plugin.findParameter (id);
        if (parameter == nullptr)
            return fail ("the plug-in has no parameter " + id + " (see --list-params)");
        // A value outside the parameter's declared range only prints a warning; it is still sent
        // exactly as given.
        if (value < parameter->minimum || value > parameter->maximum)
            std::fprintf (stderr, "virl-render: warning: %s=%g is outside %g..%g\n", id.c_str(), value,
                          (double) parameter->minimum, (double) parameter->maximum);
        // A parameter with no declared value type is sent as a float, the same fallback
        // listParameters prints.
        plan.parameters.push_back (
            { at, parameter->uri, (float) value, parameter->type.value_or (vh::ValueType::floatValue) });
    }
    return true;
}

} // namespace vr
