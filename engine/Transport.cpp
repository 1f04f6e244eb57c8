// Following the host sixteenth by sixteenth: relocation, bar-level work and hit scheduling.
#include "engine/Arc.h"
#include "engine/Engine.h"
#include "engine/TransportMargin.h"

#include "family/Dna.h"
#include "family/Random.h"
#include "patterns/Mutate.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace vl
{

namespace
{
constexpr std::int64_t maxReplayBars = 4096;

// Velocities of an accented, a plain and a ghost hit: ghosts sit well under the groove.
constexpr float accentVelocity = 1.0f, plainVelocity = 0.78f, ghostVelocity = 0.38f;
// An unreversed step plays backwards at random with this share of the lane's `bakl`.
constexpr float reverseChance = 0.6f;
// Two hits to a band sound as they are; each one more gives way to this share of its velocity.
constexpr int hitsABandCarries = 2;
constexpr float givenWay = 0.7f;
// The bass swings half as far as the chips, so it stays close to the kick.
constexpr float bassSwing = 0.5f;
// Keeps the per-step draws apart from every other use of the same seeds.
constexpr std::uint32_t stepDrawSalt = 0xff6c61fdu;
// A host position this far (in sixteenths, about six samples at 124 BPM) past a sixteenth's line
// is taken as on it.
constexpr double onTheLine = 1.0e-3;
constexpr std::array<int, numLanes> laneBand { 0, 0, 1, 2, 1, 1, 2, 1 };

std::int64_t floorDiv (std::int64_t a, std::int64_t b)
{
    const auto q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t floorMod (std::int64_t a, std::int64_t b) { return a - floorDiv (a, b) * b; }

// Where the lanes last returned to the one (ETTAN) before sixteenth j.
std::int64_t restartOf (std::int64_t j, int ettanBars)
{
    if (ettanBars <= 0)
        return 0;
    const std::int64_t cycle = (std::int64_t) ettanBars * 16;
    return floorDiv (j, cycle) * cycle;
}

int stepIndex (std::int64_t j, int ettanBars, int length)
{
    const auto len = (std::int64_t) std::max (1, length);
    return (int) floorMod (j - restartOf (j, ettanBars), len);
}

bool laneIsSilent (const LaneParams& lane) { return lane.tyst || lane.niva <= 0.0001f; }

float mutationChance (float drift, float drive) { return std::min (1.0f, drift * drift * drive); }

// Every lane's draws for one bar, taken before any lane mutates: the lanes' chains of hashing run
// side by side instead of one after another.
std::array<gv::Rng, numLanes> barDraws (const std::array<gv::LaneMutationDraws, numLanes>& draws, std::uint32_t barMix)
{
    return [&]<std::size_t... lane> (std::index_sequence<lane...>) {
        return std::array<gv::Rng, numLanes> { draws[lane].at (barMix)... };
    }(std::make_index_sequence<numLanes> {});
}
} // namespace

void Engine::followTransport (const EngineParams& p, const Gens& gens, const Groove& groove, double tempo, double ppq,
                              bool isPlaying, int n)
{
    if (! isPlaying)
    {
        if (wasPlaying)
        {
            emptyPending();
            voices.releaseBass();
            chunkHits.cut = true;
        }
        return;
    }

    // A correction within the margin moves the clock, not the schedule: sixteenths already queued
    // or played stay so, later ones follow the host's position. Relocating would queue again those
    // the host's position now lies before (struck twice) and drop those it lies past.
    if (! wasPlaying || std::abs (ppq - expectedPpq) > transportMarginQuarters || resync)
    {
        relocate (p, gens, tempo, ppq);
        chunkHits.cut = true;
        if (! wasPlaying)
        {
            const auto seed = gv::hashMix (0x57a27u, (std::uint32_t) nextSixteenth);
            master.restartAt (seed);
            voices.restartAt (gv::hashMix (seed, 1u));
        }
    }

    const double samplesPerSixteenth = rate * 60.0 / tempo * 0.25;
    const double end16 = (n * tempo / 60.0 / rate + ppq) * 4.0;
    while (end16 > (double) nextSixteenth - 0.5)
    {
        if (nextSixteenth >= 0 && nextSixteenth % 16 == 0)
            onBar (p, nextSixteenth / 16, tempo, gens);
        scheduleSixteenth (p, nextSixteenth, ppq, samplesPerSixteenth, sampleCounter, groove);
        ++nextSixteenth;
    }
}

void Engine::relocate (const EngineParams& p, const Gens& gens, double tempo, double ppq)
{
    emptyPending();
    // The first sixteenth at or after the new position, so the one a host starts or loops on
    // sounds; a position a hair past the line (a host's rounding) still counts as on it.
    nextSixteenth = (std::int64_t) std::ceil (ppq * 4.0 - onTheLine);
    const std::int64_t target = floorDiv (nextSixteenth, 16);
    const std::int64_t targetBar = std::max<std::int64_t> (target, 0);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& l = roll.lanes[(size_t) lane];
        if (! gens[(size_t) lane].frys)
        {
            l.currentPattern = l.basePattern;
            forget (l.memory);
        }
    }

    std::int64_t oldestBase = targetBar;
    for (const auto& l : roll.lanes)
        oldestBase = std::min (oldestBase, l.baseBar);
    const std::int64_t start = std::max (oldestBase, targetBar - maxReplayBars);

    // The ghost lanes' patterns of the bars just before the target, as continuous play had them,
    // so the chip a ghost repeats can be found however far back the lane's last hit lies.
    GhostLookBack before {};
    const std::int64_t firstRemembered = target - lookBackBars;
    replayMutations (p, gens, start, std::min (firstRemembered, targetBar) - 1, tempo);
    for (std::int64_t b = firstRemembered; b < target; ++b)
    {
        if (b >= start && b >= 0)
            replayMutations (p, gens, b, b, tempo);
        for (int g = 0; g < numGhostLanes; ++g)
            before[(size_t) (b - firstRemembered)][(size_t) g] =
                roll.lanes[(size_t) ghostLanes[(size_t) g]].currentPattern;
    }
    replayMutations (p, gens, std::max (start, targetBar), targetBar, tempo);

    lastMutBar = targetBar;
    onBar (p, targetBar, tempo, gens);
    laneGateShown = laneGate;
    setBendTargetForBar (p, target);
    recallLastChips (p, before, nextSixteenth);
    resync = false;
}

// Each bar mutates with its own arc drive, exactly as steady playback does, so that a jump lands
// on the same patterns whether or not the arc is on.
void Engine::replayMutations (const EngineParams& p, const Gens& gens, std::int64_t from, std::int64_t to, double tempo)
{
    std::array<gv::LaneMutationDraws, numLanes> draws {};
    for (int lane = 1; lane < numLanes; ++lane)
        draws[(size_t) lane] = gv::LaneMutationDraws (roll.lanes[(size_t) lane].laneSeed, lane);
    for (std::int64_t bar = from; bar <= to; ++bar)
    {
        const float drive = arc (bar, tempo, p).drive;
        auto sources = barDraws (draws, gv::barHash (bar));
        for (int lane = 1; lane < numLanes; ++lane)
        {
            const auto& gen = gens[(size_t) lane];
            auto& l = roll.lanes[(size_t) lane];
            if (gen.frys || l.baseBar >= bar)
                continue;
            auto& rng = sources[(size_t) lane];
            if (rng.uniform() < mutationChance (p.lanes[(size_t) lane].drift, drive))
                mutate (lane, l.currentPattern, l.memory, gen, rng);
        }
    }
}

void Engine::onBar (const EngineParams& p, std::int64_t barIndex, double tempo, const Gens& gens)
{
    const auto point = arc (barIndex, tempo, p);
    arcLevel = point.level;

    if (floorMod (barIndex, 8) == 0)
        pushHistory();

    if (lastMutBar < barIndex)
    {
        replayMutations (p, gens, std::max (lastMutBar + 1, barIndex - maxReplayBars), barIndex, tempo);
        lastMutBar = barIndex;
    }

    laneGate = laneGates (p, seedAll, barIndex, point.level);
    bar.store (barIndex, std::memory_order_relaxed);
}

void Engine::scheduleSixteenth (const EngineParams& p, std::int64_t j, double ppq, double samplesPerSixteenth,
                                std::int64_t chunkStartSample, const Groove& groove)
{
    Candidates candidates;
    const int count = collectCandidates (p, j, groove, candidates);
    thinCrowdedBands (candidates, count);
    queueCandidates (p, j, ppq, samplesPerSixteenth, chunkStartSample, groove, candidates, count);

    if (floorMod (j, 16) == 0)
        setBendTargetForBar (p, floorDiv (j, 16));
}

// Every lane's hit at sixteenth j, if it has one: its step's hit, or on an empty KLICK or TICK
// step perhaps a ghost repeating the lane's last chip. Draws from the step's own source only.
int Engine::collectCandidates (const EngineParams& p, std::int64_t j, const Groove& groove, Candidates& out)
{
    const int s = (int) floorMod (j, 16);
    const float accentShape = groove[(size_t) (16 + s)];
    const float ghostShape = groove[(size_t) (32 + s)];
    int count = 0;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& lp = p.lanes[(size_t) lane];
        if (laneIsSilent (lp))
            continue;

        const auto& pattern = roll.lanes[(size_t) lane].currentPattern;
        const auto& step = pattern.steps[(size_t) stepIndex (j, p.ettanBars, pattern.length)];
        auto rng = gv::Rng (
            gv::saltMix (gv::hashMix (gv::hashMix (seedAll, (std::uint32_t) j), (std::uint32_t) lane), stepDrawSalt));

        Pending hit;
        hit.lane = lane;
        hit.accent = step.accent ? 1 : 0;
        hit.stepReverse = step.reverse ? 1 : 0;
        hit.pitch = step.pitch;
        hit.nudge = step.nudge;
        hit.chip = step.chip;

        if (step.on)
        {
            lastChip[(size_t) lane] = step.chip;
            hit.ghost = step.ghost ? 1 : 0;
            hit.velocity = step.accent ? accentVelocity : step.ghost ? ghostVelocity : plainVelocity;
        }
        else
        {
            if (lane != klick && lane != tick)
                continue;
            const float u = rng.uniform();
            if (! (gv::ghostChance (ghostShape, p.svang) > u) || lastChip[(size_t) lane] == -1)
                continue;
            hit.chip = (std::uint16_t) lastChip[(size_t) lane];
            hit.ghost = 1;
            hit.velocity = step.accent ? accentVelocity : ghostVelocity;
        }

        if (lane != kick)
            hit.velocity *= gv::accentFactor (accentShape, p.svang);

        hit.reverse = step.reverse;
        if (! step.reverse && lp.bakl > 0.0f)
            hit.reverse = rng.uniform() < reverseChance * lp.bakl;

        out[(size_t) count++] = hit;
    }
    return count;
}

// Crowded bands: past two hits in a band, the least important lanes give way.
void Engine::thinCrowdedBands (Candidates& candidates, int count)
{
    for (int band = 1; band <= 2; ++band)
    {
        int inBand = 0;
        for (int c = 0; c < count; ++c)
            inBand += laneBand[(size_t) candidates[(size_t) c].lane] == band ? 1 : 0;
        int toSoften = inBand - hitsABandCarries;
        for (int priority = 7; priority >= 0 && toSoften > 0; --priority)
            for (int c = 0; c < count && toSoften > 0; ++c)
            {
                auto& hit = candidates[(size_t) c];
                if (laneBand[(size_t) hit.lane] == band && lanePriority[(size_t) hit.lane] == priority)
                {
                    hit.velocity *= givenWay;
                    --toSoften;
                }
            }
    }
}

// Each hit at its groove-shifted sample (KICK stays on the grid), into the pending queue.
void Engine::queueCandidates (const EngineParams& p, std::int64_t j, double ppq, double samplesPerSixteenth,
                              std::int64_t chunkStartSample, const Groove& groove, Candidates& candidates, int count)
{
    const float timing = groove[(size_t) floorMod (j, 16)];
    const double base = ((double) j - ppq * 4.0) * samplesPerSixteenth + (double) chunkStartSample;
    for (int c = 0; c < count; ++c)
    {
        auto& hit = candidates[(size_t) c];
        float m = 0.0f;
        if (hit.lane != kick)
            m = gv::grooveOffset (timing, p.svang, hit.lane == bas ? bassSwing : 1.0f, hit.nudge);
        if (pendingCount.load (std::memory_order_relaxed) >= maxPending)
            break;
        hit.time = std::llround ((double) m * samplesPerSixteenth + base);
        hit.sixteenthSamples = (float) samplesPerSixteenth;
        hit.sixteenth = (std::uint32_t) j & 0x7fffffffu;
        appendPending (hit);
        if (probe.scheduled != nullptr)
            probe.scheduled (probe.context, hit, m);
    }
}

void Engine::setBendTargetForBar (const EngineParams& p, std::int64_t barIndex)
{
    bassBendTarget = 0.0f;
    const auto phrasePeriod =
        gv::saltMix (gv::hashMix (seedAll, (std::uint32_t) floorDiv (barIndex, 32)), 0xde71ce88u) % 3u;
    const bool phraseEnd = (phrasePeriod == 0 && floorMod (barIndex, 16) == 15)
        || (phrasePeriod == 1 && floorMod (barIndex, 8) == 7) || (phrasePeriod == 2 && floorMod (barIndex, 32) == 31);
    if (! phraseEnd)
        return;
    const auto h = gv::hashMix (seedAll, (std::uint32_t) barIndex);
    if (p.glid > gv::unit (gv::hashMix (h, 24852u)))
        bassBendTarget = (gv::hashMix (h, 81u) & 1u) != 0 ? 1.0f : -1.0f;
}

// After a jump the chip a ghost repeats must be the one the lane last played before the jump
// point, as if the host had played up to it; otherwise the first ghosts would differ.
void Engine::recallLastChips (const EngineParams& p, const GhostLookBack& before, std::int64_t firstUnplayed)
{
    const std::int64_t targetBarStart = floorDiv (firstUnplayed, 16) * 16;
    const std::int64_t oldest = targetBarStart - 16 * lookBackBars;
    for (int g = 0; g < numGhostLanes; ++g)
    {
        const int lane = ghostLanes[(size_t) g];
        int found = -1;
        if (! laneIsSilent (p.lanes[(size_t) lane]))
            for (std::int64_t j = firstUnplayed - 1; j >= oldest && found < 0; --j)
            {
                // Each sixteenth with the pattern of its own bar, as scheduling read it.
                const auto& pattern = j >= targetBarStart ? roll.lanes[(size_t) lane].currentPattern
                                                          : before[(size_t) ((j - oldest) / 16)][(size_t) g];
                const auto& step = pattern.steps[(size_t) stepIndex (j, p.ettanBars, pattern.length)];
                if (step.on)
                    found = step.chip;
            }
        lastChip[(size_t) lane] = found;
    }
}

void Engine::appendPending (const Pending& hit)
{
    const int count = pendingCount.load (std::memory_order_relaxed);
    pending[(size_t) count] = hit;
    pendingCount.store (count + 1, std::memory_order_release);
}

} // namespace vl
