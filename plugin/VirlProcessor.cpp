#include "plugin/VirlProcessor.h"

#include "editor/VirlEditor.h"
#include "material/Factory.h"
#include "plugin/Chunking.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <thread>

namespace
{
constexpr int poolDrainMs = 4000;
// A read that has not ended this long after the plug-in asked is stuck in the system (a disk that
// hangs); the file thread is then left to end by itself, holding nothing of the plug-in.
constexpr std::chrono::milliseconds filesCloseWait { 250 };
constexpr int monoPiece = 2048;
} // namespace

VirlProcessor::VirlProcessor()
    : AudioProcessor (vl::withLaneOutputs (BusesProperties().withOutput ("Main", juce::AudioChannelSet::stereo(), true))),
      apvts (*this, nullptr, "VIRL", vl::createLayout()),
      aliveToken (std::make_shared<int> (0))
{
    random.setSeedRandomly();
    paramCache.init (apvts);
    installBank (vl::factory::build (vl::factory::defaultSeed));
    setLatencySamples (latencySamples);
    grooveMidi.setDelay (latencySamples);
    openRing();
    applyPreset (0);
    undoStack.clear();
    timer = std::make_unique<vl::GatedTimer> ([this] { onTimer(); });
    timer->start (100);
}

VirlProcessor::~VirlProcessor()
{
    // A host may free the instance on its own thread while the message thread runs a tick.
    vl::GatedTimer::close (std::move (timer));
    // A host freezes until this returns: a chop of a long file gives up at its next block.
    stopJobs = true;
    files.close (filesCloseWait);
    // An export stuck in a write is left to finish on its own: it reads nothing of this instance.
    exports.close (vl::ExportThread::closeWaitMs);

    // A delayed action or job that already holds the token finishes before the members it uses go.
    std::weak_ptr<int> watcher = aliveToken;
    aliveToken.reset();
    for (int waited = 0; ! watcher.expired() && waited < poolDrainMs; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    pool.close (std::chrono::milliseconds (poolDrainMs));
    // The ring stays open until the pool's thread is gone (it is declared before the pool, so it
    // is closed after it): a ghost job still reading it must never meet a closed descriptor.
}

bool VirlProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return vl::isLaneLayoutSupported (layouts);
}

juce::AudioProcessorEditor* VirlProcessor::createEditor() { return new VirlEditor (*this); }

void VirlProcessor::prepareToPlay (double sampleRate, int)
{
    int guldIndex = 1;
    if (const auto* raw = apvts.getRawParameterValue ("guldmin"))
        guldIndex = std::clamp ((int) raw->load(), 0, 2);
    // Readers of the recording never wait for this, nor this for them: they learn from the
    // recorder itself when what they copied was overwritten.
    engine.prepare (sampleRate, vl::guldMinutes[(size_t) guldIndex]);
    customGroove.resend();
    setLatencySamples (latencySamples);
    // A host that deactivated the plug-in may never have run the block that ended its notes.
    dropNotesRequested = true;
}

void VirlProcessor::releaseResources()
{
    // Voices cannot resume without a prepareToPlay, which silences them anyway; saying so now
    // lets the banks they held go while the plug-in sits deactivated.
    engine.release();
    dropNotesRequested = true;
}

void VirlProcessor::readMidi (const juce::MidiBuffer& midi)
{
    // Raw bytes only: turning a long sysex into a MidiMessage would allocate.
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;
        const auto* d = metadata.data;
        const int status = d[0] & 0xf0;
        if (status == 0x90 && d[2] > 0)
            heldNotes.press (d[1]);
        else if (status == 0x80 || status == 0x90)
            heldNotes.release (d[1]);
        else if (status == 0xb0 && (d[1] == 123 || d[1] == 120))
            heldNotes.releaseAll();
    }
    engine.midiNote.exchange (heldNotes.lowest());
}

void VirlProcessor::renderBlock (float* left, float* right, int n, const vl::BlockTransport& transport,
                                 int offsetFrames, const vl::LaneTaps& taps)
{
    const double rate = engine.sampleRate();
    const double ppq = transport.ppq + offsetFrames * transport.bpm / 60.0 / rate;
    const double samplesPerSixteenth = rate * 60.0 / transport.bpm * 0.25;
    vl::forEachChunk (n, vl::Engine::maxChunk, ppq, transport.bpm, rate, [&] (int start, int frames, double chunkPpq) {
        const auto chunkTaps = taps.advancedBy (offsetFrames + start);
        engine.processChunk (engineParams, transport.bpm, chunkPpq, transport.playing, left + start, right + start,
                             frames, &chunkTaps);
        const auto& hits = engine.lastChunkHits();
        const int chunkOffset = offsetFrames + start;
        if (hits.cut)
            grooveMidi.cutAll (chunkOffset);
        for (int i = 0; i < hits.count; ++i)
            grooveMidi.hit (hits.notes[(size_t) i], chunkOffset + hits.offsets[(size_t) i], samplesPerSixteenth);
    });
}

void VirlProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (n == 0)
    {
        // The buffer carries this plug-in's MIDI out: input left in it would be echoed.
        midi.clear();
        return;
    }

    const auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo> {};
    const auto transport = vl::resolveTransport (position, hostTransport, lastPpq, engine.sampleRate(), n);

    readMidi (midi);
    midi.clear();
    vl::makeRoomForGrooveMidi (midi, spareMidi);
    grooveMidi.beginBlock (midi, n);
    if (dropNotesRequested.exchange (false))
        grooveMidi.dropAll();
    if (cutNotesRequested.exchange (false) || ! transport.playing)
        grooveMidi.cutAll (0);

    if (isNonRealtime())
        runOfflineDuties (n);
    else if (offlineDuties.active)
    {
        offlineDuties.active = false;
        banks.countGraceInWallClock();
    }

    vl::readParams (paramCache, engineParams);
    buffer.clear();
    // Lane outputs are added into, so they start from the silence just made.
    const auto taps = laneRouting.tapsFor (*this, buffer);

    // The main output's own channels: a lane output's channels follow them in the buffer.
    const int mainChannels = getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : buffer.getNumChannels();
    if (mainChannels >= 2 && buffer.getNumChannels() >= 2)
    {
        renderBlock (buffer.getWritePointer (0), buffer.getWritePointer (1), n, transport, 0, taps);
    }
    else if (buffer.getNumChannels() >= 1)
    {
        float scratch[monoPiece];
        auto* mono = buffer.getWritePointer (0);
        for (int start = 0; start < n; start += monoPiece)
        {
            const int m = std::min (monoPiece, n - start);
            renderBlock (mono + start, scratch, m, transport, start, taps);
            for (int i = 0; i < m; ++i)
                mono[start + i] = (mono[start + i] + scratch[i]) * 0.5f;
        }
    }

    grooveMidi.endBlock();

    // A host that told us it stopped keeps its position; everything else moves on with the frames rendered.
    const bool frozen = hostTransport.heard && ! transport.playing && ! position.hasValue();
    lastPpq = frozen ? transport.ppq : transport.ppq + n * transport.bpm / 60.0 / engine.sampleRate();
}

void VirlProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
    vl::makeRoomForGrooveMidi (midi, spareMidi);
    grooveMidi.beginBlock (midi, buffer.getNumSamples());
    grooveMidi.dropAll();
    grooveMidi.endBlock();
}

bool VirlProcessor::postToEngine (vl::Command command) { return engine.post (command); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VirlProcessor(); }
