#include "plugin/HostTransport.h"

#include "engine/TransportMargin.h"

#include <cmath>

namespace vl
{

namespace
{
// Far beyond any real session (about 150 years at 300 BPM) yet safe to turn into 64-bit sixteenths.
constexpr double maxAbsPpq = 1.0e10;

// A host position this close to where steady play puts it is steady play, not a jump: the same
// margin the engine allows before it relocates.
constexpr double steadyTolerance = transportMarginQuarters;

juce::Optional<double> usable (juce::Optional<double> v, double limit)
{
    if (v.hasValue() && std::isfinite (*v) && std::abs (*v) <= limit)
        return v;
    return {};
}

// Hosts that send frame or bar but no beat (jalv, Ardour) still mean a position; JUCE only
// turns time:beat into a quarter-note position, so the rest is derived here.
juce::Optional<double> derivedPpq (const juce::AudioPlayHead::PositionInfo& info, juce::Optional<double> bpm,
                                   double sampleRate)
{
    if (! bpm.hasValue())
        return {};
    if (const auto frames = info.getTimeInSamples(); frames.hasValue() && sampleRate > 0.0)
        return usable ((double) *frames * *bpm / 60.0 / sampleRate, maxAbsPpq);
    if (const auto barCount = info.getBarCount(); barCount.hasValue())
    {
        const auto sig = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        const double quartersPerBar = sig.denominator > 0 ? sig.numerator * 4.0 / sig.denominator : 4.0;
        return usable ((double) *barCount * quartersPerBar, maxAbsPpq);
    }
    return {};
}
// A beat that stands still while the host plays on (the same beat, the frame further), or that lies
// outside the bar the host names, is not a count of beats from the start.
bool beatCountsFromTheStart (const juce::AudioPlayHead::PositionInfo& info, double beat, HostTransport& host)
{
    const auto frame = info.getTimeInSamples();
    const bool playing = info.getIsPlaying();
    const bool standsStill = frame.hasValue() && host.lastHadBeat && host.lastPlaying && playing
        && *frame > host.lastFrame && beat == host.lastBeat;
    bool outsideItsBar = false;
    if (const auto bar = info.getBarCount(); bar.hasValue())
    {
        const auto sig = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        const double beatsPerBar = sig.numerator > 0 ? sig.numerator : 4.0;
        const double intoBar = beat - (double) *bar * beatsPerBar;
        constexpr double slack = 1.0e-3;
        outsideItsBar = intoBar < -slack || intoBar >= beatsPerBar + slack;
    }
    host.lastHadBeat = frame.hasValue();
    host.lastPlaying = playing;
    host.lastBeat = beat;
    host.lastFrame = frame.orFallback (0);
    return ! standsStill && ! outsideItsBar;
}
} // namespace

BlockTransport resolveTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, HostTransport& host,
                                 double lastPpq, double sampleRate, int frames)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    if (position.hasValue())
    {
        const auto bpm = usable (position->getBpm(), 1.0e6);
        auto ppq = usable (position->getPpqPosition(), maxAbsPpq);
        if (ppq.hasValue() && host.beatCounts)
            host.beatCounts = beatCountsFromTheStart (*position, *ppq, host);
        if (! host.beatCounts)
            ppq = {};
        if (! ppq.hasValue())
            ppq = derivedPpq (*position, bpm, sampleRate);

        if (bpm.hasValue() || ppq.hasValue())
        {
            const bool wasPlaying = host.heard && host.playing;
            host.heard = true;
            host.playing = position->getIsPlaying();
            host.hostBpm = bpm.orFallback (freeRunBpm);
            host.bpm = juce::jlimit (minBpm, maxBpm, host.hostBpm);
            if (! ppq.hasValue())
            {
                host.steadyKnown = false;
                return { host.bpm, lastPpq, host.playing };
            }

            const bool steady =
                host.steadyKnown && wasPlaying && host.playing && std::abs (*ppq - host.hostNextPpq) <= steadyTolerance;
            const bool held = host.bpm != host.hostBpm;
            host.hostNextPpq = *ppq + (host.playing ? frames * host.hostBpm / 60.0 / rate : 0.0);
            host.steadyKnown = true;
            return { host.bpm, held && steady ? lastPpq : *ppq, host.playing };
        }
    }

    if (host.heard)
    {
        // The host's silence means its transport carries on as it last said.
        if (host.playing)
            host.hostNextPpq += frames * host.hostBpm / 60.0 / rate;
        return { host.bpm, lastPpq, host.playing };
    }

    return { freeRunBpm, lastPpq, true };
}

} // namespace vl
