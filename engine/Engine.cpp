/*
 * Runs the groove engine chunk by chunk on the audio thread. Queued commands and a due preset
 * variant change the roll first. Then the transport schedules hits into the pending list,
 * renderLanes fires them at their samples between voice renders, and the master chain mixes the
 * lane buses to the output. After the audio, the view and roll snapshot are published for other
 * threads, and the banks that voices still hold are reported to bankUse. Restore rolls and custom
 * grooves come in through two buffers each: the idle one is written, then its index is made live.
 */
#include "engine/Engine.h"

#include "family/Random.h"
#include "family/Dna.h"
#include "material/Virl.h"
#include "patterns/Generate.h"

#include <algorithm>
#include <cmath>

namespace vl
{

Engine::Engine()
{
    // Ready at 48 kHz, so a host that runs a block before preparing gets a sound, not a fault.
    master.prepare (rate);
    voices.prepare (rate);
    lastChip.fill (-1);
    laneGate.fill (1.0f);
    laneGateShown.fill (1.0f);

    // The starting patterns exist from construction on, so a project saved before the first
    // block keeps the roll the instance then plays.
    const LaneGen startGen {}; // tathet 0.5, AUTO steps, drift 0.3, no reverse, not frozen
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Each lane's seed mixes the shared seedAll with the lane index, so the lanes get
        // different seeds from one variant seed.
        const auto seed = gv::hashMix (seedAll, (std::uint32_t) lane);
        roll.setBase (lane, generate (lane, startGen, seed), seed, 0);
    }
    takeSnapshot (roll, seedAll, published);
}

void Engine::prepare (double sampleRate, int recorderMinutes)
{
    // A zero, negative, NaN or infinite rate falls back to 48 kHz, so later divisions by rate stay
    // finite.
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    recorder.prepare (recorderMinutes, rate);
    master.prepare (rate);
    voices.prepare (rate);
    for (int i = 0; i < numLanes; ++i)
    {
        busLeft[(size_t) i].fill (0.0f);
        busRight[(size_t) i].fill (0.0f);
    }
    // Hits that were scheduled at the old rate are dropped, and the next chunk relocates from the
    // host's position.
    resync = true;
    pendingCount.store (0, std::memory_order_release);
    bankUse.nothingHeld();
    prepared = true;
}

void Engine::release()
{
    voices.prepare (rate);
    pendingCount.store (0, std::memory_order_release);
    resync = true;
    bankUse.nothingHeld();
}

void Engine::processChunk (const EngineParams& p, double tempo, double ppq, bool isPlaying, float* left, float* right,
                           int n, const LaneTaps* taps)
{
    // The clamp to 0..256 keeps n within the maxChunk-long lane buses.
    n = std::clamp (n, 0, maxChunk);
    chunkHits.count = 0;
    chunkHits.cut = false;

    const Gens gens = laneGens (p);

    // Commands run before the due variant is checked. So a PresetVariant with zero delay lands in
    // this same chunk, and a NextAll drained while a variant waits is queued behind it.
    commands.drain ([&] (const Command& c) { runCommand (c, p, gens); });
    landDueVariant (gens);

    bankUse.chunkStarting();
    const Bank* chunkBank = loadChunkBank (bank);
    bankUse.chunkLoaded (chunkBank != nullptr ? chunkBank->generation : 0);
    Groove groove;
    // DNA 7 takes the live custom groove. Any other DNA copies the table's three 16-step rows into
    // timing 0..15, accent 16..31 and ghost 32..47.
    if (p.dna == 7)
        groove = liveCustomGroove();
    else
    {
        const auto& dna = gv::dnaTable (p.dna);
        std::copy (dna.timing.begin(), dna.timing.end(), groove.begin());
        std::copy (dna.accent.begin(), dna.accent.end(), groove.begin() + 16);
        std::copy (dna.ghost.begin(), dna.ghost.end(), groove.begin() + 32);
    }
    bpm.store (tempo, std::memory_order_relaxed);
    recorder.bpm.store (tempo, std::memory_order_relaxed);

    followTransport (p, gens, groove, tempo, ppq, isPlaying, n);

    wasPlaying = isPlaying;
    playing.store (isPlaying, std::memory_order_relaxed);
    // This is where the next chunk should start if playback runs on without a jump: 256 frames at
    // 120 bpm and 48 kHz advance 256·2/48000 ≈ 0.0107 quarter notes.
    expectedPpq = ppq + n * tempo / 60.0 / rate;

    for (int i = 0; i < numLanes; ++i)
    {
        std::fill_n (busLeft[(size_t) i].data(), n, 0.0f);
        std::fill_n (busRight[(size_t) i].data(), n, 0.0f);
    }

    std::array<float*, numLanes> bl, br;
    std::array<float, numLanes> shift;
    for (size_t i = 0; i < (size_t) numLanes; ++i)
    {
        bl[i] = busLeft[i].data();
        br[i] = busRight[i].data();
        shift[i] = roll.lanes[i].currentPattern.fargShift;
    }
    renderLanes (p, chunkBank, bl.data(), br.data(), n);
    // At 120 bpm and 48 kHz a sixteenth lasts 48000·0.5·0.25 = 6000 samples.
    const float samplesPerSixteenth = (float) (rate * 60.0 / tempo * 0.25);
    voices.processLanes (p, shift.data(), arcLevel, laneGate.data(), laneGateShown.data(), samplesPerSixteenth,
                         meter.data(), bl.data(), br.data(), n);
    mixToOutput (p, left, right, n, isPlaying, taps);

    // The counter advances before publishing, so the next chunk's sample times begin where this
    // chunk ended.
    sampleCounter += n;
    publishView (p, ppq, chunkBank);
    publishRoll();
    // The banks that voices still hold after this chunk are reported, so bankUse can tell when a
    // replaced bank is no longer read.
    BankUse::Holdings held;
    voices.banksHeld (held);
    bankUse.chunkDone (held);
}

void Engine::runCommand (const Command& command, const EngineParams&, const Gens& gens)
{
    switch (command.kind)
    {
        case NextAll:
            // While a preset variant waits, NextAll seeds queue behind it up to 64, and any beyond
            // that are ignored.
            if (! deferredVariant.pending)
                nextAll ((std::uint32_t) command.seed, gens);
            else if (deferredVariant.nextCount < (int) deferredVariant.nextSeeds.size())
                deferredVariant.nextSeeds[(size_t) deferredVariant.nextCount++] = (std::uint32_t) command.seed;
            break;
        case NextLane: nextLane (command.lane, (std::uint32_t) command.seed, gens); break;
        case Back: back (gens); break;
        case SetBookmark: setBookmark (command.slot); break;
        case RecallBookmark: recallBookmark (command.slot, gens); break;
        case RestoreRoll: restoreRoll ((std::uint32_t) command.slot); break;
        case PresetVariant: takeVariant (command); break;
        default: break;
    }
}

// Walks the chunk from hit to hit: every pending hit fires at its sample (late ones at the first),
// and the voices render the stretches in between.
void Engine::renderLanes (const EngineParams& p, const Bank* chunkBank, float* const* bl, float* const* br, int n)
{
    int pos = 0;
    // Each pass fires every hit due by now, then renders up to the earliest remaining hit or the
    // chunk's end. Hits at offsets 40 and 100 give renders 0–40, 40–100 and 100–n, each hit firing
    // before the stretch it starts.
    while (pos < n)
    {
        const std::int64_t now = sampleCounter + pos;
        std::int64_t nextTime = sampleCounter + n;
        for (int i = 0; i < pendingCount.load (std::memory_order_relaxed);)
        {
            if (pending[(size_t) i].time <= now)
            {
                const Pending hit = pending[(size_t) i];
                const int last = pendingCount.load (std::memory_order_relaxed) - 1;
                pending[(size_t) i] = pending[(size_t) last];
                pendingCount.store (last, std::memory_order_release);
                fireHit (p, chunkBank, hit, now);
            }
            else
            {
                nextTime = std::min (nextTime, pending[(size_t) i].time);
                ++i;
            }
        }
        // The pos + 1 floor makes every pass render at least one sample, so the loop always
        // advances.
        const int until = std::max ((int) std::min<std::int64_t> (n, nextTime - sampleCounter), pos + 1);
        voices.render (p, bassBendTarget, bl, br, pos, until);
        pos = until;
    }
}

void Engine::fireHit (const EngineParams& p, const Bank* chunkBank, const Pending& hit, std::int64_t sample)
{
    flash[(size_t) hit.lane] = 1.0f;
    HitNote logged;
    const bool sounded =
        voices.fire (Hit { hit.lane, hit.velocity, hit.pitch, hit.chip, hit.reverse, hit.sixteenthSamples, hit.sixteenth },
                     p, chunkBank, midiNote.load (std::memory_order_relaxed), &recorder, &logged);
    // A sounding hit is logged for MIDI with its offset in the chunk. Beyond 64 in one chunk,
    // further hits still sound but are not logged.
    if (sounded && chunkHits.count < ChunkHits::capacity)
    {
        chunkHits.notes[(size_t) chunkHits.count] = logged;
        chunkHits.offsets[(size_t) chunkHits.count] = (int) (sample - sampleCounter);
        ++chunkHits.count;
    }
    if (probe.fired != nullptr)
        probe.fired (probe.context, hit, sample);
}

void Engine::mixToOutput (const EngineParams& p, float* left, float* right, int n, bool isPlaying,
                          const LaneTaps* taps)
{
    std::array<const float*, numLanes> laneLeft, laneRight;
    for (size_t i = 0; i < (size_t) numLanes; ++i)
    {
        laneLeft[i] = busLeft[i].data();
        laneRight[i] = busRight[i].data();
    }
    master.process (p, laneLeft.data(), laneRight.data(), left, right, n, &recorder, isPlaying, taps);
}

void Engine::publishView (const EngineParams& p, double ppq, const Bank* chunkBank)
{
    // Each chunk dims every hit flash by 15 percent.
    for (auto& f : flash)
        f *= 0.85f;

    const double position16 = ppq * 4.0;
    const int ettan = p.ettanBars;
    double restart = 0.0;
    // With ettanBars set, the shown step counts from the last multiple of ettanBars bars. For
    // example, with 2 bars, position16 70 and a 12-step pattern, restart is 64 and the step is (70
    // − 64) mod 12 = 6.
    if (ettan > 0)
    {
        const double cycle = ettan * 16.0;
        restart = std::floor (position16 / cycle) * cycle;
    }

    view.publish ([&] (View& v) {
        for (int i = 0; i < numLanes; ++i)
        {
            const auto& pattern = roll.lanes[(size_t) i].currentPattern;
            // A length of at least 1 avoids a zero modulus, and the outer fmod of value plus len
            // keeps the step non-negative before the restart point.
            const double len = std::max (1, pattern.length);
            v.patterns[(size_t) i] = pattern;
            v.step[(size_t) i] = (float) std::fmod (std::fmod (position16 - restart, len) + len, len);
        }
        v.meter = meter;
        v.gate = laneGateShown;
        v.flash = flash;
        v.arcLevel = arcLevel;
        v.position16 = (float) position16;
        v.bar = bar.load (std::memory_order_relaxed);
        v.historyCount = historyCount;
        for (size_t b = 0; b < v.boxCount.size(); ++b)
            v.boxCount[b] = chunkBank != nullptr ? (int) chunkBank->boxes[b].size() : 0;
        v.playing = playing.load (std::memory_order_relaxed);
    });
}

void Engine::takeVariant (const Command& command)
{
    // The wait is clamped to 0..10000 ms and counted in samples, so 250 ms at 48 kHz falls due
    // 12000 samples later.
    const double delayMs = std::clamp (command.lane, 0, 10000);
    // A new preset starts afresh: what was pressed for the one it replaces goes with it.
    deferredVariant = { true, (std::uint32_t) command.seed, (std::uint32_t) command.slot,
                        sampleCounter + (std::int64_t) std::llround (delayMs * 0.001 * rate), {}, 0 };
}

void Engine::landDueVariant (const Gens& gens)
{
    if (! deferredVariant.pending || sampleCounter < deferredVariant.dueSample)
        return;
    // The variant lands in the first chunk that starts at or after its due sample, followed by the
    // NextAll seeds queued meanwhile in arrival order. The request number then tells publishRoll
    // which request the roll now includes.
    deferredVariant.pending = false;
    nextAll (deferredVariant.seed, gens);
    for (int i = 0; i < deferredVariant.nextCount; ++i)
        nextAll (deferredVariant.nextSeeds[(size_t) i], gens);
    deferredVariant.nextCount = 0;
    rollRequestServed = deferredVariant.request;
}

void Engine::publishRoll()
{
    // This only tries the lock: if the message thread is copying, this chunk skips the snapshot
    // and the next chunk tries again.
    if (snapLock.tryLock())
    {
        takeSnapshot (roll, seedAll, published);
        publishedServed = rollRequestServed;
        snapLock.unlock();
    }
}

RollSnapshot Engine::publishedRoll (std::uint32_t* served) const
{
    const SpinLockGuard guard (snapLock);
    if (served != nullptr)
        *served = publishedServed;
    return published;
}

void Engine::setRestoreSnapshot (const RollSnapshot& snapshot)
{
    // The buffer that is not live gets written, and a release store then makes it live, so a
    // reader that acquires the index sees the whole snapshot.
    const int idle = 1 - liveRestoreSnapshot.load (std::memory_order_acquire);
    restoreSnapshots[(size_t) idle] = snapshot;
    liveRestoreSnapshot.store (idle, std::memory_order_release);
}

void Engine::setCustomDna (const std::array<float, 48>& values)
{
    // This uses the same two-buffer exchange as setRestoreSnapshot, and the audio thread reads the
    // result through liveCustomGroove.
    const int idle = 1 - liveCustomDna.load (std::memory_order_acquire);
    customDna[(size_t) idle] = values;
    liveCustomDna.store (idle, std::memory_order_release);
}

} // namespace vl
