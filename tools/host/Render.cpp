// A render: a host transport, block sizes and timed events played through an instance.
#include "host/Render.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vh
{
namespace
{

/** Hands out block lengths; the random mode uses xorshift32 so a seed means the same blocks everywhere. */
class BlockSizer
{
public:
    // A zero seed is replaced by a fixed nonzero one, because xorshift from an all-zero state
    // stays zero forever.
    explicit BlockSizer (const BlockSizes& s) : sizes (s), state (s.seed == 0 ? 0x9e3779b9u : s.seed) {}

    uint32_t next()
    {
        switch (sizes.mode)
        {
            case BlockSizes::Mode::fixed: return sizes.size;
            // The list is used in turn and repeats: {64, 128} gives 64, 128, 64 and so on. An
            // empty list gives 512.
            case BlockSizes::Mode::list: return sizes.list.empty() ? 512 : sizes.list[listIndex++ % sizes.list.size()];
            case BlockSizes::Mode::random:
            {
                // Each call advances the state once, so the block sequence depends only on the
                // seed.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // The span counts both ends: minimum 1 and maximum 4096 give 4096 values, and
                // minimum + state % span lies in 1..4096. render refuses minimum > maximum, which
                // would make the span wrap around.
                const uint32_t span = sizes.maximum - sizes.minimum + 1;
                return sizes.minimum + state % span;
            }
        }
        // This is reached only when mode holds a value outside the enum.
        return sizes.size;
    }

private:
    const BlockSizes& sizes;
    size_t listIndex = 0;
    uint32_t state;
};

// The host's musical clock. beats is the master position that bars and barBeat are derived from,
// and frame is the host's sample position, separate from the sink's frame count.
struct Transport
{
    double tempo;
    double beats; // beats since bar 0
    int64_t frame;
    bool playing;
    int beatsPerBar;
    int beatUnit;

    // Example: beats 9.5 in 4/4 gives bar 2 and barBeat 1.5. everyBlock and onChange set beat to
    // 9.5, the NoBeat styles leave p.beat unset, and beatWithinBar gives beat 2 and barBeat 8.
    Position position (PositionStyle style) const
    {
        Position p;
        p.frame = frame;
        p.speed = playing ? 1.0f : 0.0f;
        const double bars = std::floor (beats / beatsPerBar);
        p.bar = (int64_t) bars;
        p.barBeat = beats - bars * beatsPerBar;
        p.beatUnit = beatUnit;
        p.beatsPerBar = (float) beatsPerBar;
        p.beatsPerMinute = tempo;
        if (style == PositionStyle::everyBlock || style == PositionStyle::onChange)
            p.beat = beats;
        if (style == PositionStyle::beatWithinBar)
        {
            p.beat = std::floor (p.barBeat) + 1.0;
            p.barBeat = bars * beatsPerBar;
        }
        return p;
    }

    // What a host that reports only changes compares.
    bool sameAs (const Transport& o) const
    {
        // Only whole beats are compared. While playing, frame differs every block, so a position
        // is sent every block; while stopped, nothing differs until a change.
        return frame == o.frame && playing == o.playing && tempo == o.tempo && beatsPerBar == o.beatsPerBar
            && beatUnit == o.beatUnit && std::floor (beats) == std::floor (o.beats);
    }

    // Example: 48000 Hz at 120 BPM gives 24000 frames per beat.
    double framesPerBeat (double sampleRate) const { return sampleRate * 60.0 / tempo; }
};

} // namespace

// The result is at least 1 even for a fixed size of 0 or an empty or all-zero list. Random mode
// gives maximum whatever the minimum is.
uint32_t BlockSizes::longest() const
{
    uint32_t result = 1;
    switch (mode)
    {
        case Mode::fixed: result = size; break;
        case Mode::list:
            for (const auto s : list)
                result = std::max (result, s);
            break;
        case Mode::random: result = maximum; break;
    }
    return std::max (result, 1u);
}

bool render (Instance& instance, const RenderPlan& plan, const AudioSink& sink, const Progress& progress,
             std::string& error, const EventSink& sent)
{
    // These schedules can only produce zero-length blocks, so now would never move and the loop
    // would never end. A list with some zeros still advances and is allowed.
    const bool neverAdvances = (plan.blocks.mode == BlockSizes::Mode::fixed && plan.blocks.size == 0)
        || (plan.blocks.mode == BlockSizes::Mode::list
            && std::all_of (plan.blocks.list.begin(), plan.blocks.list.end(), [] (uint32_t s) { return s == 0; }))
        || (plan.blocks.mode == BlockSizes::Mode::random
            && (plan.blocks.maximum == 0 || plan.blocks.minimum > plan.blocks.maximum));
    if (neverAdvances || plan.tempo <= 0.0 || plan.beatsPerBar < 1 || plan.beatUnit < 1)
    {
        error = "the block sizes or the transport of the render cannot work";
        return false;
    }
    const double sampleRate = instance.options().sampleRate;
    // The start is counted in beats, and the frame follows from it at the start tempo: bar 2 in
    // 4/4 at 120 BPM and 48 kHz gives beats 8 and frame 192000.
    Transport t { plan.tempo, plan.startBar * plan.beatsPerBar, 0, plan.playing, plan.beatsPerBar, plan.beatUnit };
    t.frame = (int64_t) std::llround (t.beats * t.framesPerBeat (sampleRate));

    auto changes = plan.changes;
    // A stable sort keeps entries that share a frame in the order given, so a jump followed by a
    // tempo change at one frame applies in that order.
    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });
    auto midi = plan.midi;
    std::stable_sort (midi.begin(), midi.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });
    auto parameters = plan.parameters;
    std::stable_sort (parameters.begin(), parameters.end(),
                      [] (const auto& a, const auto& b) { return a.frame < b.frame; });

    BlockSizer sizer (plan.blocks);
    size_t nextChange = 0, nextMidi = 0, nextParameter = 0;
    bool changed = true; // the first block always tells the plug-in where it is
    // The transport last sent as a position. Only beatWithinBar uses it, to decide whether to send
    // again.
    std::optional<Transport> lastSent;
    // There is at least one channel, so the sink always gets a pointer array. For a plug-in
    // without audio outputs, output() gives null and silence fills in.
    const int channels = std::max (1, instance.numOutputs());
    std::vector<const float*> outputs ((size_t) channels);
    std::vector<float> silence;

    // Beats and the host frame move only while playing. When stopped, now still advances but the
    // transport stays put.
    const auto advance = [&] (int64_t frames) {
        if (t.playing)
        {
            t.beats += (double) frames / t.framesPerBeat (sampleRate);
            t.frame += frames;
        }
    };

    for (int64_t now = 0; now < plan.frames;)
    {
        // Every change due at or before now is applied. The list is sorted, so the loop stops at
        // the first one in the future.
        for (; nextChange < changes.size() && changes[nextChange].frame <= now; ++nextChange)
        {
            const auto& c = changes[nextChange];
            switch (c.kind)
            {
                case TransportChange::Kind::stop: t.playing = false; break;
                case TransportChange::Kind::play: t.playing = true; break;
                // Clamping to 1..1000 BPM keeps framesPerBeat finite and positive.
                case TransportChange::Kind::tempo: t.tempo = std::clamp (c.value, 1.0, 1000.0); break;
                case TransportChange::Kind::jump:
                    // A jump to 1.5 bars in 4/4 gives beats 6, and the frame is recomputed from
                    // beats at the current tempo, as at the start.
                    t.beats = c.value * t.beatsPerBar;
                    t.frame = (int64_t) std::llround (t.beats * t.framesPerBeat (sampleRate));
                    break;
                case TransportChange::Kind::skip:
                {
                    // The plug-in hears nothing of it: no run, no position.
                    const int64_t frames = std::clamp<int64_t> ((int64_t) c.value, 0, plan.frames - now);
                    // The skip is clamped to the frames left, so the sink never receives more than
                    // plan.frames. Silence has at least one sample, so data() points to storage
                    // even for a zero skip.
                    silence.assign ((size_t) std::max<int64_t> (frames, 1), 0.0f);
                    outputs.assign ((size_t) channels, silence.data());
                    if (frames > 0)
                        sink (outputs.data(), channels, (uint32_t) frames);
                    advance (frames);
                    now += frames;
                    // This continues the change loop and so skips changed = true: a skip alone
                    // does not make onChange styles send a position. Changes that now fall at or
                    // before the new now are applied in the same loop.
                    continue;
                }
            }
            changed = true;
        }
        // A skip can reach the end of the render.
        if (now >= plan.frames)
            break;

        // Example: the sizer's 512 with 300 frames left gives 300. A change after now shortens the
        // block further, so the change lands on the first frame of the next block.
        int64_t length = std::min<int64_t> (sizer.next(), plan.frames - now);
        // Cut the block where the transport or a parameter changes next.
        if (nextChange < changes.size())
            length = std::min (length, changes[nextChange].frame - now);
        while (nextParameter < parameters.size() && parameters[nextParameter].frame < now)
            ++nextParameter; // cannot happen after sorting, kept for safety against negative frames
        // Parameters exactly at now go in this block at offset 0. The first later one cuts the
        // block, so it starts a block of its own at its exact frame.
        const size_t firstParameter = nextParameter;
        size_t endParameter = firstParameter;
        while (endParameter < parameters.size() && parameters[endParameter].frame == now)
            ++endParameter;
        if (endParameter < parameters.size() && length > 0)
            length = std::min (length, parameters[endParameter].frame - now);

        BlockEvents events;
        // The position is built even for a zero-length block, and changed is cleared either way.
        bool sendPosition = plan.style == PositionStyle::everyBlock || plan.style == PositionStyle::everyBlockNoBeat
            || (changed && plan.style != PositionStyle::none);
        if (plan.style == PositionStyle::beatWithinBar)
            sendPosition = ! lastSent.has_value() || ! t.sameAs (*lastSent);
        if (sendPosition)
        {
            events.position = t.position (plan.style);
            lastSent = t;
        }
        changed = false;
        // A zero-length block takes no parameters or MIDI. Because nextParameter and nextMidi do
        // not move, those events wait for the next block.
        if (length > 0)
        {
            for (size_t i = firstParameter; i < endParameter; ++i)
                events.parameters.push_back ({ 0, parameters[i].uri, parameters[i].value, parameters[i].type });
            nextParameter = endParameter;
            // MIDI does not cut blocks: a note at 1100 in a block starting at 1024 goes at offset
            // 76. An earlier frame, such as a negative one, lands on offset 0.
            for (; nextMidi < midi.size() && midi[nextMidi].frame < now + length; ++nextMidi)
                events.midi.push_back (
                    { (uint32_t) std::max<int64_t> (0, midi[nextMidi].frame - now), midi[nextMidi].bytes });
        }

        // Instance::run allows zero frames.
        if (! instance.run ((uint32_t) length, events, error))
            return false;

        for (int c = 0; c < channels; ++c)
        {
            const float* data = instance.output (c);
            // Channels without output share one silent buffer of the block's length.
            if (data == nullptr)
            {
                silence.assign ((size_t) std::max<int64_t> (length, 1), 0.0f);
                data = silence.data();
            }
            outputs[(size_t) c] = data;
        }
        if (length > 0)
            sink (outputs.data(), channels, (uint32_t) length);
        // Receives the block's start on the sink's timeline, before now moves on.
        if (sent)
            sent (now, instance.outputEvents());

        now += length;
        advance (length);
        if (progress)
            progress (now);
    }
    return true;
}

} // namespace vh
