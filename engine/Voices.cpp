// Hit firing, the render of all voices and the per-lane channels.
#include "engine/Voices.h"

#include "family/GuldRecorder.h"
#include "family/Random.h"
#include "material/BankRetirement.h"
#include "material/Virl.h"
#include "patterns/Scales.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vl
{

namespace
{
// Half away from zero; values far outside any note, length or sample count are held at ±2^30
// first, so a wild parameter cannot overflow the conversion.
int nearestInt (double x) noexcept
{
    constexpr double limit = 1073741824.0;
    x = x >= -limit ? x : -limit; // also catches NaN
    x = x <= limit ? x : limit;
    return (int) std::lround (x);
}

// Toward zero, with the same clamp as nearestInt; used where a fraction is dropped, as for
// velocity and sample counts.
int truncated (double x) noexcept
{
    constexpr double limit = 1073741824.0;
    x = x >= -limit ? x : -limit;
    x = x <= limit ? x : limit;
    return (int) x;
}

void logHit (gv::GuldRecorder* recorder, HitNote* logged, int lane, int note, int velocity, int length) noexcept
{
    // The note is held to 0..127 and the length to 1..64 before it is recorded or logged; either
    // target may be null.
    const HitNote hit { lane, std::clamp (note, 0, 127), velocity, std::clamp (length, 1, 64) };
    if (recorder != nullptr)
        recorder->addEvent (hit.lane, hit.note, hit.velocity, hit.length);
    if (logged != nullptr)
        *logged = hit;
}

// The voice a new hit takes: the first idle one, else the oldest (the lower slot on a tie).
ChipVoice& freeVoice (std::array<ChipVoice, voicesPerLane>& pool) noexcept
{
    for (auto& v : pool)
        if (! v.active)
            return v;
    auto* oldest = &pool[0];
    for (auto& v : pool)
        if (v.age > oldest->age)
            oldest = &v;
    return *oldest;
}
} // namespace

int playingKey (const EngineParams& p, int midiNote) noexcept
{
    // Following MIDI with a held note uses its pitch class (note 62 gives key 2); a negative note
    // or MIDI following off gives the `tonart` parameter.
    return p.foljMidi && midiNote >= 0 ? midiNote % 12 : p.tonart;
}

void Voices::prepare (double rate)
{
    // A non-positive rate falls back to 48000, since fireChip divides by it.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    kick.prepare (sampleRate);
    bass.prepare (sampleRate);
    for (auto& pool : chipVoices)
        pool.fill (ChipVoice {});
    channels.prepare (sampleRate);
    startedThisChunk.fill (false);
}

bool Voices::fire (const Hit& hit, const EngineParams& p, const Bank* bank, int midiNote,
                   gv::GuldRecorder* recorder, HitNote* logged) noexcept
{
    if (hit.lane < 0 || hit.lane >= numLanes)
        return false;

    // Velocity 0..1 becomes MIDI 1..127: 0.38 gives 48.26, truncated to 48; 0 clamps to 1.
    const int velocity = std::clamp (truncated (hit.velocity * 127.0f), 1, 127);
    const int key = playingKey (p, midiNote);

    if (hit.lane == Lane::kick)
    {
        kick.trigger (hit.velocity);
        logHit (recorder, logged, Lane::kick, 36, velocity, 1);
        return true;
    }

    if (hit.lane == Lane::bas)
    {
        const auto& lane = p.lanes[Lane::bas];
        // With ton 0, key 0 and degree 0 the note is 33, so hz is 440 * 2^(-36/12) = 55.
        const double note = lane.ton + key + 33 + snapToScale (hit.pitch, p.skala);
        const double hz = 440.0 * std::exp2 ((note - 69.0) / 12.0);
        // langd 0 gives a quarter of a sixteenth and langd 1 gives 3.5 sixteenths; the logged
        // length rounds 3.5 up to 4.
        const double sixteenths = 3.25 * lane.langd + 0.25;
        bass.trigger ((float) hz, std::max (0, truncated (sixteenths * hit.sixteenthSamples)), hit.velocity);
        logHit (recorder, logged, Lane::bas, nearestInt (note), velocity, nearestInt (sixteenths));
        return true;
    }

    // Any other lane is a chip lane and needs a bank; without one the hit is not fired.
    return bank != nullptr && fireChip (hit, p, *bank, key, velocity, recorder, logged);
}

bool Voices::fireChip (const Hit& hit, const EngineParams& p, const Bank& bank, int key, int velocity,
                       gv::GuldRecorder* recorder, HitNote* logged) noexcept
{
    const auto& lane = p.lanes[(size_t) hit.lane];

    // The lane's own box unless `lada` picks another; SPÖKE's empty ghost box plays BRUS.
    const int box = playableBox (bank, lane.lada >= 0 ? lane.lada : hit.lane - firstChipLane);
    // A negative box means none is playable, so the hit is dropped.
    if (box < 0)
        return false;
    const auto& chips = bank.boxes[(size_t) box];
    // The modulo wraps any chip index into the box's range.
    const Virl* chip = chips[(size_t) hit.chip % chips.size()].get(); // raw: no reference count on this thread
    // The negated comparison also rejects a NaN sample rate.
    if (chip == nullptr || ! (chip->sampleRate > 0.0f))
        return false;

    double semitones;
    int note;
    if (hit.lane == Lane::ton)
    {
        const int degree = snapToScale (hit.pitch, p.skala);
        const int target = key + 60 + degree;
        if (chip->pitch > 0.0f)
        {
            // Move the chip to the octave of the target's pitch class nearest its own pitch.
            const double distance = target - (double) chip->pitch;
            // With target 60 and a chip pitched at 50, distance is 10 and nearestInt(0.83) is 1,
            // so the shift is -2 plus ton, giving the nearest copy of the target's pitch class.
            semitones = distance - 12.0 * nearestInt (distance / 12.0) + lane.ton;
        }
        else
            semitones = lane.ton + degree;
        // The logged note is the scale target plus ton, whatever the chip's own pitch.
        note = nearestInt (target + lane.ton);
    }
    else
    {
        semitones = lane.ton + hit.pitch;
        note = laneNote[(size_t) hit.lane] + nearestInt (lane.ton + hit.pitch);
    }

    const double octaves = std::clamp (semitones / 12.0, -3.0, 3.0);
    // One octave up on a 44100 Hz chip at 48000 gives a rate of 2 * 44100 / 48000 = 1.8375.
    const double rate = std::exp2 (octaves) * chip->sampleRate / sampleRate;
    const double framesPlayed = truncated (chip->frames() / rate);
    // 10000 frames at rate 2 play 5000 frames; langd 0 keeps 8% of them, 400 samples, and 64 is
    // the floor.
    const int length = std::max (64, truncated (framesPlayed * (0.92 * lane.langd + 0.08)));

    // Spread: each sixteenth and lane lands at its own place, `pan` wide around the centre.
    const auto h = gv::saltMix (gv::hashMix (hit.sixteenth, (std::uint32_t) hit.lane), 0x65211236u);
    // The same sixteenth and lane always hash to the same place, so a replayed position pans
    // alike.
    const float place = std::clamp (0.5f + (gv::unit (h) - 0.5f) * lane.pan, 0.0f, 1.0f);
    // A quarter turn gives constant-power gains: place 0.5 gives cos and sin of pi/4, about 0.707
    // each.
    const float angle = place * std::numbers::pi_v<float> * 0.5f;

    const int slot = hit.lane - firstChipLane;
    auto& voice = freeVoice (chipVoices[(size_t) slot]);
    voice.start (*chip, rate, hit.reverse, hit.velocity, std::cos (angle), std::sin (angle), length);
    // Kept so banksHeld can report which bank generations the voices still play from.
    voice.bankGeneration = bank.generation;
    // Marks the lane as sounding for processLanes even if this voice ends within the chunk.
    startedThisChunk[(size_t) slot] = true;
    logHit (recorder, logged, hit.lane, note, velocity, 1);
    return true;
}

void Voices::render (const EngineParams& p, float bassBendTarget, float* const* busLeft, float* const* busRight,
                     int from, int to) noexcept
{
    const int n = to - from;
    if (n <= 0)
        return;
    // Each lane's bus is offset to `from`, so voices write only samples from..to.
    kick.render (p, busLeft[Lane::kick] + from, busRight[Lane::kick] + from, n);
    bass.render (p.lanes[Lane::bas].farg, bassBendTarget, busLeft[Lane::bas] + from, busRight[Lane::bas] + from, n);
    for (int slot = 0; slot < numChipLanes; ++slot)
    {
        float* left = busLeft[firstChipLane + slot] + from;
        float* right = busRight[firstChipLane + slot] + from;
        for (auto& v : chipVoices[(size_t) slot])
            v.render (left, right, n);
    }
}

void Voices::restartAt (std::uint32_t seed) noexcept
{
    // The kick is reseeded, while the bass, every chip voice and the channels are only restarted
    // or released.
    kick.restartAt (seed);
    bass.restart();
    for (auto& pool : chipVoices)
        for (auto& v : pool)
            v.release();
    channels.restart();
}

void Voices::banksHeld (BankUse::Holdings& generations) const noexcept
{
    // Every chip voice gets its own slot; slots past them, and voices without a chip, report none.
    static_assert (numChipLanes * voicesPerLane <= BankUse::holderSlots);
    generations.fill (BankUse::none);
    size_t k = 0;
    for (const auto& pool : chipVoices)
        for (const auto& v : pool)
            generations[k++] = v.chip != nullptr ? v.bankGeneration : BankUse::none;
}

bool Voices::laneSounding (int lane) const noexcept
{
    // KICK and BAS have no chip voices, so they never count as sounding here.
    if (lane < firstChipLane || lane >= numLanes)
        return false;
    const auto& pool = chipVoices[(size_t) (lane - firstChipLane)];
    return std::any_of (pool.begin(), pool.end(), [] (const ChipVoice& v) { return v.active; });
}

void Voices::processLanes (const EngineParams& p, const float* fargShift, float arcLevel, const float* laneGate,
                           float* laneGateShown, float samplesPerSixteenth, float* meters, float* const* busLeft,
                           float* const* busRight, int n) noexcept
{
    // The shown gate's time constant is 8 sixteenths: a rest fades in or out over half a bar.
    const float gateStep =
        samplesPerSixteenth > 0.0f ? (float) (1.0 - std::exp (-1.0 / (8.0 * samplesPerSixteenth))) : 1.0f;
    // Arc level 0 gives brightness 0.12 and level 1 gives 1.0.
    const float brightness = 0.12f + 0.88f * arcLevel;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& params = p.lanes[(size_t) lane];
        // Level and gate are set for every lane; colour and age only for chip lanes.
        channels.setLevel (lane, params.niva, laneGate[lane]);
        if (lane < firstChipLane)
            continue;
        const int slot = lane - firstChipLane;
        const bool sounding = startedThisChunk[(size_t) slot] || laneSounding (lane);
        // Cleared once read, so a start counts for one chunk only.
        startedThisChunk[(size_t) slot] = false;
        if (channels.wakes (lane, sounding, n))
        {
            // Colour is farg plus its shift, held to -1..1 (0.8 + 0.5 gives 1); age is the lane's
            // alder unless negative, then the global one.
            channels.setColour (lane, std::clamp (fargShift[lane] + params.farg, -1.0f, 1.0f), brightness);
            channels.setAge (lane, params.alder >= 0 ? params.alder : p.alder);
        }
    }
    // Runs after every lane's level and colour are set for this chunk.
    channels.process (busLeft, busRight, n, gateStep, laneGateShown, meters);
}

} // namespace vl
