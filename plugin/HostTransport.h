// Turns what the host's play head says (or does not say) into one block's tempo, position and playing flag.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace vl
{

constexpr double freeRunBpm = 124.0;
constexpr double minBpm = 40.0;
constexpr double maxBpm = 300.0;

// What the host said last. LV2 hosts send a position only when the transport changes and expect
// the plug-in to carry it on between changes.
struct HostTransport
{
    bool heard = false;
    bool playing = true;
    double bpm = freeRunBpm;     // the tempo the engine plays: the host's, held within minBpm..maxBpm
    double hostBpm = freeRunBpm; // the host's own tempo
    bool steadyKnown = false;    // hostNextPpq holds where a steadily playing host is next
    double hostNextPpq = 0.0;
    // Whether the host's time:beat counts beats from the start, as LV2 means it. Qtractor puts the
    // whole beat within the bar there, counted from 1; once seen, its frame says where it is.
    bool beatCounts = true;
    bool lastHadBeat = false, lastPlaying = false;
    double lastBeat = 0.0;
    std::int64_t lastFrame = 0;
};

struct BlockTransport
{
    double bpm = freeRunBpm;
    double ppq = 0.0;
    bool playing = true;
};

// Audio thread. lastPpq is the position the previous block ended at; frames the length of this block.
// Within minBpm..maxBpm the engine follows the host's position. Beyond it the engine plays at the
// held tempo on its own clock, which starts from the host's position whenever the host starts or
// jumps: a host that plays steadily at its own tempo (checked against that tempo, not the held
// one) is never taken for one that jumps.
BlockTransport resolveTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, HostTransport& host,
                                 double lastPpq, double sampleRate, int frames);

} // namespace vl
