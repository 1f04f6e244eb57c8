// The chopper: where it cuts, what a chip looks like, and which box it lands in.
#include "material/Chop.h"
#include "material/ChopStages.h"
#include "material/PitchLags.h"

#include "dsp/SimdPath.h"

#include "family/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using namespace vl::chopping;

// Chop tests are timed at `rate`; the bounds below read 48 frames per millisecond, so 5760 is 120
// ms and 240 is 5 ms.
constexpr double twoPi = 2.0 * std::numbers::pi;

// Two channel buffers of equal length; `fromMono` fills both with the same samples, so any
// difference between a chip's left and right would come from the chopper.
struct Stereo
{
    std::vector<float> left, right;

    // Counts the left channel only, so callers must keep `right` at least as long.
    int frames() const { return static_cast<int> (left.size()); }
};

Stereo fromMono (const std::vector<float>& mono) { return { mono, mono }; }

std::vector<float> silence (int n) { return std::vector<float> ((std::size_t) n, 0.0f); }

// The phase starts at zero, so the first sample is exactly 0. The default sample rate is the
// chopper's own `rate`.
std::vector<float> sine (double hz, int n, double amplitude = 0.5, double sampleRate = rate)
{
    std::vector<float> x ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        x[(std::size_t) i] = static_cast<float> (amplitude * std::sin (twoPi * hz * i / sampleRate));
    return x;
}

// A kick-like hit: a falling 150 Hz tone with a fast exponential decay, starting at full level.
std::vector<float> drumHit (int n, double sampleRate = rate)
{
    std::vector<float> x ((std::size_t) n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        // The frequency is 60 + 90·e^(−40t): it starts at 150 Hz and falls toward 60 Hz.
        // Accumulating the phase keeps the waveform continuous while the frequency moves.
        phase += twoPi * (60.0 + 90.0 * std::exp (-t * 40.0)) / sampleRate;
        // The phase is advanced before use and offset by 0.5 rad. The first sample is then about
        // 0.8·sin(0.52) ≈ 0.4, not zero, so any zero at a chip's edge has to come from the
        // chopper.
        x[(std::size_t) i] = static_cast<float> (0.8 * std::exp (-t * 30.0) * std::sin (phase + 0.5));
    }
    return x;
}

// The same seed always gives the same samples. `uniform()` is mapped from its 0..1 range to
// −amplitude..amplitude.
std::vector<float> noise (int n, double amplitude, std::uint32_t seed)
{
    gv::Rng rng (seed);
    std::vector<float> x ((std::size_t) n);
    for (auto& v : x)
        v = static_cast<float> (amplitude * (2.0 * rng.uniform() - 1.0));
    return x;
}

std::vector<float> concat (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> x;
    for (const auto& p : parts)
        x.insert (x.end(), p.begin(), p.end());
    return x;
}

// Passes the test defaults to `vl::chop`. A `forcedBox` of −1 leaves the box to the classifier;
// any other value is written into every chip, as the forced-box test checks.
auto chopped (const Stereo& s, double sampleRate = rate, int maxChips = 120, std::uint32_t seed = 1, int forcedBox = -1)
{
    return vl::chop (s.left.data(), s.right.data(), s.frames(), sampleRate, maxChips, seed, forcedBox);
}

// Averages the two channels' squares per frame. It reads `r` at every index of `l`, and an empty
// `l` gives 0/0, which is NaN.
double rms (const std::vector<float>& l, const std::vector<float>& r)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < l.size(); ++i)
        sum += (double (l[i]) * l[i] + double (r[i]) * r[i]) * 0.5;
    return std::sqrt (sum / static_cast<double> (l.size()));
}

float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}

// Counts zero as positive, so a step from 0 to a negative value is a change. The caller must keep
// `i + 1` inside the vector.
bool signChanges (const std::vector<float>& mono, int i)
{
    return (mono[(std::size_t) i] >= 0.0f) != (mono[(std::size_t) i + 1] >= 0.0f);
}

TEST (Chop, DrumHitGivesOneChipThatStartsAndEndsOnZero)
{
    struct Case
    {
        const char* name;
        std::vector<float> mono;
        int chipFrames;
    };
    // In the second case the chip runs from 48 frames (1 ms) before the hit to the end of the
    // input. The trailing 4800 frames of silence stay on the chip: 48 + 3840 + 4800 = 8688.
    const Case cases[] = {
        { "hit alone", drumHit (3840), 3840 },
        // The silent lead-in becomes a silent slice and is skipped; the cut sits 1 ms before the hit.
        { "hit between silences", concat ({ silence (4800), drumHit (3840), silence (4800) }), 4800 + 3840 + 48 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto chips = chopped (fromMono (c.mono));
        ASSERT_EQ (chips.size(), 1u);
        const auto& chip = *chips[0];
        ASSERT_EQ (chip.frames(), c.chipFrames);
        EXPECT_EQ (chip.right.size(), chip.left.size());
        // Chips always come out at 48 kHz, whatever the input rate.
        EXPECT_EQ (chip.sampleRate, 48000.0f);
        // The hit itself starts near 0.4, so these four zeros show that the chopper pins both
        // edges of both channels.
        EXPECT_EQ (chip.left.front(), 0.0f);
        EXPECT_EQ (chip.right.front(), 0.0f);
        EXPECT_EQ (chip.left.back(), 0.0f);
        EXPECT_EQ (chip.right.back(), 0.0f);
        EXPECT_GE (chip.box, 0);
        EXPECT_LE (chip.box, 4);
    }
}

TEST (Chop, DroneIsCutIntoShortPiecesAtZeroCrossings)
{
    // Two sines keep zero crossings less than 400 samples apart but not evenly spaced.
    auto drone = sine (110.0, 96000, 0.3);
    const auto upper = sine (173.0, 96000, 0.1);
    for (std::size_t i = 0; i < drone.size(); ++i)
        drone[i] += upper[i];

    // With no onsets, the cuts come only from the seeded length draw, each pulled forward to a
    // zero crossing.
    const auto slices = cutSlices (drone, {}, 77);
    ASSERT_GE (slices.size(), 6u);
    EXPECT_EQ (slices.front().start, 0);
    EXPECT_EQ (slices.back().end, 96000);
    for (std::size_t k = 0; k + 1 < slices.size(); ++k)
    {
        SCOPED_TRACE ("piece " + std::to_string (k));
        EXPECT_EQ (slices[k].end, slices[k + 1].start) << "pieces follow each other without gaps";
        // Every piece but the last must be at least 120 ms long.
        EXPECT_GE (slices[k].length(), 5760);        // 120 ms
        EXPECT_LT (slices[k].length(), 16800 + 400); // 350 ms, plus the search for a crossing
        // A cut at frame `end` means samples `end` and `end + 1` lie on opposite sides of zero.
        EXPECT_TRUE (signChanges (drone, slices[k].end));
    }
    // The last piece is whatever is left over, so only the looser 5 ms to 400 ms range holds for
    // it.
    EXPECT_GE (slices.back().length(), 240);
    EXPECT_LE (slices.back().length(), 19200);

    // The same seed gives the same cuts, another seed other cuts.
    EXPECT_EQ (cutSlices (drone, {}, 77), slices);
    EXPECT_NE (cutSlices (drone, {}, 78), slices);

    // Through chop the whole drone comes out as short chips, none lost to silence.
    const auto chips = chopped (fromMono (drone), rate, 120, 77);
    int total = 0;
    for (const auto& chip : chips)
    {
        EXPECT_LE (chip->frames(), 19200) << "the last remainder may reach 400 ms, no piece more";
        total += chip->frames();
    }
    // At 48 kHz no resampling happens, so the chip lengths must add up to exactly the 96000 input
    // frames.
    EXPECT_EQ (total, 96000);
}

TEST (Chop, LongStretchWithoutACrossingIsCutWhereTheDrawSays)
{
    // DC has no zero crossing: every piece keeps its drawn length of 120..350 ms exactly.
    const std::vector<float> dc (48000, 0.25f);
    // With no crossing to search for, each cut falls exactly where the draw put it. The final
    // piece is a remainder and is left out of the check.
    for (const auto& s : cutSlices (dc, {}, 5))
        if (s.end != 48000)
        {
            EXPECT_GE (s.length(), 5760);
            EXPECT_LE (s.length(), 16800);
        }
}

TEST (Chop, AttackInsideThe30msHoldGetsNoOnsetOfItsOwn)
{
    // Two short clicks into silence; each is detected on its first sample, the onset 1 ms earlier.
    const auto clicks = [] (int gap) {
        auto x = silence (20000);
        for (int start : { 5000, 5000 + gap })
            for (int i = 0; i < 48; ++i)
                x[(std::size_t) (start + i)] = (i % 2 == 0 ? 0.5f : -0.5f);
        return x;
    };
    struct Case
    {
        int gapSamples;
        bool secondHasOnset;
    };
    const Case cases[] = {
        { 960, false },  // 20 ms
        { 1400, false }, // 29 ms
        { 9600, true },  // 200 ms
    };
    for (const auto& c : cases)
    {
        const auto onsets = findOnsets (clicks (c.gapSamples));
        ASSERT_FALSE (onsets.empty());
        EXPECT_EQ (onsets.front(), 4952) << "gap " << c.gapSamples;
        // A second onset, if found, sits 48 frames before the second click, at 4952 + gap.
        const bool found = std::find (onsets.begin(), onsets.end(), 4952 + c.gapSamples) != onsets.end();
        EXPECT_EQ (found, c.secondHasOnset) << "gap " << c.gapSamples;
        for (std::size_t k = 1; k < onsets.size(); ++k)
            EXPECT_GT (onsets[k] - onsets[k - 1], 1440) << "gap " << c.gapSamples;
    }

    EXPECT_TRUE (findOnsets (silence (4800)).empty());
    // A sine of amplitude 0.001 must stay under the detection floor and give no onset at all.
    EXPECT_TRUE (findOnsets (sine (220.0, 4800, 0.001)).empty()) << "below the detection floor";
}

TEST (Chop, SlicesBetweenOnsetsDropShortRemainders)
{
    const auto mono = silence (10000);
    const std::vector<int> onsets { 0, 1000, 1100, 9900 };
    const std::vector<Slice> expected { { 0, 1000 }, { 1100, 9900 } }; // (1000, 1100) and (9900, 10000) are under 5 ms
    // Each onset starts a slice that runs to the next onset, or to the end of the input for the
    // last one.
    EXPECT_EQ (cutSlices (mono, onsets, 1), expected);
}

TEST (Chop, ThinningKeepsAnEvenSpread)
{
    std::vector<Slice> slices;
    for (int k = 0; k < 300; ++k)
        slices.push_back ({ k * 300, k * 300 + 250 });

    // Keeping 120 of 300 slices steps through them by 2.5. Slice j is taken from index
    // floor(j·2.5): 0, 2, 5, 7, 10, 12, 15, and j = 119 gives 297.
    const auto kept = thinSlices (slices, 120);
    ASSERT_EQ (kept.size(), 120u);
    const int firstIndices[] = { 0, 2, 5, 7, 10, 12, 15 };
    for (std::size_t j = 0; j < std::size (firstIndices); ++j)
        EXPECT_EQ (kept[j], slices[(std::size_t) firstIndices[j]]) << "j = " << j;
    EXPECT_EQ (kept.back(), slices[297]);

    // A limit at or above the count returns the input unchanged, and a limit of zero keeps
    // nothing.
    EXPECT_EQ (thinSlices (slices, 300), slices);
    EXPECT_EQ (thinSlices (slices, 1000), slices);
    EXPECT_TRUE (thinSlices (slices, 0).empty());
}

TEST (Chop, ChipCountNeverPassesTheMaximum)
{
    // 4 s of clicks every 40 ms: 100 attacks, so 101 slices before thinning.
    auto x = silence (192000);
    // The clicks come every 1920 frames (40 ms), so 192000 frames give 100 clicks. Each click is
    // 96 alternating samples with a 20-sample decay.
    for (int start = 0; start < 192000; start += 1920)
        for (int i = 0; i < 96; ++i)
            x[(std::size_t) (start + i)] = 0.6f * std::exp (-i / 20.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
    // A limit of 48 yields exactly 48 chips, and a limit of 0 yields none, even with 101 slices
    // available.
    EXPECT_EQ (chopped (fromMono (x), rate, 48).size(), 48u);
    EXPECT_EQ (chopped (fromMono (x), rate, 0).size(), 0u);
}

TEST (Chop, SteadySineIsATonePitchedAtItsNote)
{
    const auto chips = chopped (fromMono (sine (220.0, 48000)));
    int tones = 0;
    for (const auto& chip : chips)
    {
        // Pitch is a MIDI note number: 220 Hz is 69 + 12·log2(220/440) = 57.
        EXPECT_NEAR (chip->pitch, 57.0f, 0.05f);
        // Strongly periodic but too steady for a voice.
        if (chip->frames() > 2400)
        {
            EXPECT_EQ (chip->box, 3) << chip->frames() << " frames";
            ++tones;
        }
    }
    EXPECT_GE (tones, 4);
}

TEST (Chop, ForcedBoxIsTakenAsItIsAndPitchStillMeasured)
{
    // Box 5 lies outside the range the classifier produced in the other tests, yet a forced box is
    // still written as given.
    for (int box : { 5, 0, 4 })
    {
        const auto chips = chopped (fromMono (sine (220.0, 48000)), rate, 48, 9, box);
        ASSERT_FALSE (chips.empty());
        for (const auto& chip : chips)
        {
            EXPECT_EQ (chip->box, box);
            EXPECT_NEAR (chip->pitch, 57.0f, 0.05f);
        }
    }
}

TEST (Chop, InputAt44kComesOutAt48k)
{
    // 3528 frames at 44.1 kHz become 3528 · 48000 / 44100 = 3840 frames at 48 kHz.
    const int sourceFrames = 3528; // 80 ms at 44.1 kHz
    const auto chips = chopped (fromMono (drumHit (sourceFrames, 44100.0)), 44100.0);
    ASSERT_EQ (chips.size(), 1u);
    EXPECT_EQ (chips[0]->sampleRate, 48000.0f);
    EXPECT_NEAR (chips[0]->frames(), sourceFrames * 48000.0 / 44100.0, 1.0);

    // Linear interpolation: every 48 kHz sample lies between its two source neighbours.
    const auto src = sine (1000.0, 441, 0.5, 44100.0);
    // The same buffer serves as both channels, so checking the left output is enough.
    const vl::PlanarStereo source (src.data(), src.data(), 441);
    std::vector<float> blockLeft, blockRight;
    const Resampler up (source, 44100.0, blockLeft, blockRight);
    // 441 source frames (10 ms) become 480 frames at 48 kHz.
    ASSERT_EQ (up.frames(), 480);
    std::vector<float> left (480), right (480);
    up.read (0, left, right);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // `p` is where output frame i falls in the source. The right-hand neighbour is clamped to
        // index 440, the last source frame.
        const double p = i * 44100.0 / 48000.0;
        const auto j = (std::size_t) p;
        const auto j2 = std::min<std::size_t> (j + 1, 440);
        EXPECT_GE (left[i], std::min (src[j], src[j2]) - 1e-6f);
        EXPECT_LE (left[i], std::max (src[j], src[j2]) + 1e-6f);
    }
}

TEST (Chop, LoudnessAimsAtRmsButSparesPeaks)
{
    // A sine is brought to RMS 0.22 whatever its level.
    for (double amplitude : { 0.01, 0.5, 3.0 })
    {
        const auto chips = chopped (fromMono (sine (220.0, 9600, amplitude)));
        ASSERT_FALSE (chips.empty()) << amplitude;
        for (const auto& chip : chips)
            EXPECT_NEAR (rms (chip->left, chip->right), 0.22, 1e-4) << amplitude;
    }

    // A lone spike over a faint bed would need a gain of about 30: the peak stops it at 0.85.
    auto x = sine (220.0, 9600, 0.01);
    x[4800] = 0.9f;
    const auto chips = chopped (fromMono (x));
    ASSERT_FALSE (chips.empty());
    float peak = 0.0f;
    for (const auto& chip : chips)
        peak = std::max ({ peak, peakOf (chip->left), peakOf (chip->right) });
    // The bed alone (RMS about 0.007) would ask for a gain near 31, which would lift the 0.9 spike
    // to about 28. The peak therefore sets the gain, and the loudest sample lands exactly on 0.85.
    EXPECT_NEAR (peak, 0.85f, 1e-5f);
}

TEST (Chop, PitchSearchFindsTheFundamental)
{
    for (double hz : { 80.0, 110.0, 220.0, 440.0, 1000.0 })
    {
        // 9600 frames is 200 ms at 48 kHz. The estimate must be within 1% of the true frequency,
        // with periodicity above 0.9.
        const auto p = findPitch (sine (hz, 9600));
        ASSERT_TRUE (p.has_value()) << hz;
        EXPECT_NEAR (p->f0, hz, hz * 0.01) << hz;
        EXPECT_GT (p->periodicity, 0.9f) << hz;
    }
    const auto n = findPitch (noise (9600, 0.5, 3));
    // Noise may return a pitch, but only a weak one.
    EXPECT_TRUE (! n.has_value() || n->periodicity < 0.55f);
    // 1200 frames (25 ms) must return no pitch at all.
    EXPECT_FALSE (findPitch (sine (220.0, 1200)).has_value()) << "too short to search";
}

// The lag sums both builds give are the sums of one lag at a time, to the bit: a build that
// reordered an addition or fused a multiplication into it would move chips between boxes.
TEST (Chop, LagSumsOfEveryBuildAreThoseOfOneLagAtATime)
{
    // Noise, a tone and a hit together give the lag sums varied material.
    const auto x = concat ({ noise (3000, 0.7, 11), sine (137.0, 3000, 0.9), drumHit (3000) });
    const std::vector<double> wide (x.begin(), x.end());
    // The odd window of 33 and the large first lag of 785 are there to test edge cases in the lag
    // code.
    for (const int window : { 32, 33, 700, 1440 })
        for (const int firstLag : { 1, 17, 40, 785 })
        {
            std::array<double, lagsAtOnce> plain {}, avx2 {};
            // Both builds fill `lagsAtOnce` sums for lags `firstLag`, `firstLag + 1` and onward,
            // starting 500 samples into the signal.
            lagDifferencesPlain (wide.data() + 500, firstLag, window, plain.data());
            // The AVX2 build is called and compared only on a CPU that reports AVX2 support.
            if (vl::avx2Supported())
                lagDifferencesAvx2 (wide.data() + 500, firstLag, window, avx2.data());
            for (int k = 0; k < lagsAtOnce; ++k)
            {
                double alone = 0.0;
                // The reference steps over every second sample and adds in index order. Both
                // builds must match this order exactly.
                for (int i = 0; i < window; i += 2)
                {
                    const double e = static_cast<double> (x[(std::size_t) (500 + i)]) - x[(std::size_t) (500 + i + firstLag + k)];
                    alone += e * e;
                }
                // Comparing the raw bits makes any rounding difference a failure, even one of a
                // single unit in the last place.
                EXPECT_EQ (std::bit_cast<std::uint64_t> (plain[(std::size_t) k]), std::bit_cast<std::uint64_t> (alone))
                    << "plain, window " << window << ", lag " << firstLag + k;
                if (vl::avx2Supported())
                    EXPECT_EQ (std::bit_cast<std::uint64_t> (avx2[(std::size_t) k]), std::bit_cast<std::uint64_t> (alone))
                        << "avx2, window " << window << ", lag " << firstLag + k;
            }
        }
}

TEST (Chop, SoundsLandInTheirBoxes)
{
    struct Case
    {
        const char* name;
        std::vector<float> mono;
        int box;
    };
    const Case cases[] = {
        { "40 ms hit", drumHit (1920), 0 },               // KLICK: short, dull, loudest at the start
        { "noise burst 60 ms", noise (2880, 0.5, 4), 1 }, // TICK: short and bright
        { "sine 220 Hz", sine (220.0, 9600), 3 },         // TON
    };
    for (const auto& c : cases)
    {
        const auto chips = chopped (fromMono (c.mono));
        ASSERT_FALSE (chips.empty()) << c.name;
        // Only the last chip of each sound is checked.
        const auto& chip = *chips.back();
        EXPECT_EQ (chip.box, c.box) << c.name;
        EXPECT_GE (chip.brightness, 0.0f) << c.name;
        EXPECT_LE (chip.brightness, 1.0f) << c.name;
    }
}

TEST (Chop, BoxRulesOnMeasuredFeatures)
{
    // `Pitch` holds the fundamental frequency first, then the periodicity.
    const auto pitched = [] (float f0, float periodicity) { return std::optional<Pitch> (Pitch { f0, periodicity }); };
    struct Case
    {
        const char* name;
        Features f;
        int box;
    };
    // The first field of `Features` is the duration in milliseconds. The 200 ms and 300 ms very
    // bright cases differ only there, and the longer one moves from box 1 to box 4. A 600 Hz
    // fundamental moves a periodic sound from box 2 to box 3.
    const Case cases[] = {
        { "periodic, moving, voice range", { 200.0f, 0.1f, 0.1f, 0.0f, 50.0f, 10, pitched (150.0f, 0.9f) }, 2 },
        { "periodic, moving, very bright", { 200.0f, 0.1f, 0.4f, 0.0f, 50.0f, 10, pitched (150.0f, 0.9f) }, 3 },
        { "periodic above voice range", { 200.0f, 0.1f, 0.1f, 0.0f, 50.0f, 10, pitched (600.0f, 0.9f) }, 3 },
        { "half periodic voice", { 100.0f, 0.0f, 0.2f, 0.0f, 50.0f, 10, pitched (150.0f, 0.6f) }, 2 },
        { "periodic but 40 ms", { 40.0f, 0.0f, 0.1f, 0.0f, 5.0f, 10, pitched (150.0f, 0.95f) }, 0 },
        { "short, many crossings", { 100.0f, 0.0f, 0.1f, 0.0f, 50.0f, 3000, std::nullopt }, 1 },
        { "short, dull, late peak", { 100.0f, 0.0f, 0.1f, 0.0f, 50.0f, 10, std::nullopt }, 4 },
        { "short and bright", { 100.0f, 0.0f, 0.42f, 0.0f, 50.0f, 10, std::nullopt }, 1 },
        { "200 ms, very bright", { 200.0f, 0.0f, 0.5f, 0.0f, 5.0f, 10, std::nullopt }, 1 },
        { "300 ms, very bright", { 300.0f, 0.0f, 0.5f, 0.0f, 5.0f, 10, std::nullopt }, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (classify (c.f, static_cast<int> (c.f.durationMs * 48.0f)), c.box) << c.name;
}

TEST (Chop, BadInputGivesNoChipsAndNoCrash)
{
    const auto tone = fromMono (sine (220.0, 4800));
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // Each case wraps its call so that every kind of bad input runs through the same check.
        std::function<std::vector<std::shared_ptr<const vl::Virl>>()> run;
    };
    const Case cases[] = {
        { "no frames", [&] { return vl::chop (tone.left.data(), tone.right.data(), 0, rate, 120, 1, -1); } },
        { "63 frames", [&] { return vl::chop (tone.left.data(), tone.right.data(), 63, rate, 120, 1, -1); } },
        { "negative count", [&] { return vl::chop (tone.left.data(), tone.right.data(), -5, rate, 120, 1, -1); } },
        { "no channels", [&] { return vl::chop (nullptr, nullptr, 4800, rate, 120, 1, -1); } },
        { "zero rate", [&] { return chopped (tone, 0.0); } },
        { "negative rate", [&] { return chopped (tone, -44100.0); } },
        { "NaN rate", [&] { return chopped (tone, std::numeric_limits<double>::quiet_NaN()); } },
        { "silence", [&] { return chopped (fromMono (silence (48000))); } },
        { "below the silence floor", [&] { return chopped (fromMono (sine (220.0, 48000, 0.0029))); } },
        { "all NaN", [&] { return chopped (fromMono (std::vector<float> (48000, nan))); } },
        { "all infinite", [&] { return chopped (fromMono (std::vector<float> (48000, inf))); } },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (c.run().empty()) << c.name;
}

TEST (Chop, StrayNonFiniteSamplesNeverReachAChip)
{
    auto x = drumHit (9600);
    // Starting at sample 100, every 977th sample is replaced: NaN at even indices and −infinity at
    // odd ones.
    for (std::size_t i = 100; i < x.size(); i += 977)
        x[i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();

    const auto chips = chopped (fromMono (x));
    ASSERT_FALSE (chips.empty());
    for (const auto& chip : chips)
    {
        for (std::size_t i = 0; i < chip->left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (chip->left[i]) && std::isfinite (chip->right[i])) << "sample " << i;
            // Every chip sample must stay under the 0.85 peak ceiling. Only the left channel is
            // checked, because the input is mono.
            ASSERT_LE (std::fabs (chip->left[i]), 0.85f + 1e-5f);
        }
        EXPECT_TRUE (std::isfinite (chip->brightness));
        EXPECT_TRUE (std::isfinite (chip->pitch));
    }
}

} // namespace

namespace
{
// Four bars of sixteenths at 125 BPM: kicks on the beats, hats between, a snare on two and four,
// every hit cut off by the next (the kind of loop users import).
std::vector<float> denseLoop()
{
    // A sixteenth at 125 BPM is 60/125/4 s, which is 5760 frames at 48 kHz. 64 of them make four
    // bars.
    const int sixteenth = (int) (rate * 60.0 / 125.0 / 4.0);
    std::vector<float> x;
    gv::Rng rng (5);
    for (int k = 0; k < 64; ++k)
    {
        std::vector<float> hit;
        // Every fourth sixteenth is a kick (16 in all), and steps 4 and 12 of every eight are
        // snares (8). The other 40 are hats, which decay faster: 120 per second against the
        // snares' 25.
        if (k % 4 == 0)
            hit = drumHit (sixteenth);
        else if (k % 8 == 4)
        {
            // Seeding each hit with its own index gives every snare and hat different noise.
            hit = noise (sixteenth, 0.6, 100 + (std::uint32_t) k);
            for (int i = 0; i < sixteenth; ++i)
                hit[(size_t) i] *= (float) std::exp (-i / rate * 25.0);
        }
        else
        {
            hit = noise (sixteenth, 0.25, 200 + (std::uint32_t) k);
            for (int i = 0; i < sixteenth; ++i)
                hit[(size_t) i] *= (float) std::exp (-i / rate * 120.0);
        }
        x.insert (x.end(), hit.begin(), hit.end());
    }
    return x;
}

std::vector<float> fadeIn (std::vector<float> x, int frames)
{
    // The gain ramps from 0 up to just under 1 over `frames` samples. Samples after that are left
    // as they are, and a fade longer than the input stops at its end.
    for (int i = 0; i < frames && i < (int) x.size(); ++i)
        x[(size_t) i] *= (float) i / (float) frames;
    return x;
}

// A long kick: 60 Hz with a 300 ms decay.
std::vector<float> longKick()
{
    // 1.2 s long. The decay constant of 0.3 s brings the level down to about e^(−4) ≈ 2% by the
    // end.
    std::vector<float> x ((std::size_t) (rate * 1.2));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.8 * std::exp (-(double) i / rate / 0.3) * std::sin (twoPi * 60.0 * (double) i / rate));
    return x;
}
} // namespace

TEST (Chop, SustainedSoundsGetOneOnsetDrumsKeepTheirs)
{
    struct Case
    {
        const char* name;
        std::vector<float> audio;
        int fewest, most;
    };
    const Case cases[] = {
        { "2 s sine", sine (220.0, 96000), 1, 1 },
        { "60 Hz kick, 300 ms decay", longKick(), 1, 1 },
        { "100 ms fade-in", fadeIn (sine (220.0, 48000), 4800), 1, 1 },
        { "dense drum loop", denseLoop(), 48 - 2, 48 + 2 }, // 48 before the detector re-armed only after falling back
    };
    for (const auto& c : cases)
    {
        const auto onsets = findOnsets (c.audio);
        // The range allows the count to move slightly without failing.
        EXPECT_GE ((int) onsets.size(), c.fewest) << c.name;
        EXPECT_LE ((int) onsets.size(), c.most) << c.name;
    }
}

TEST (Chop, TwoSecondSineLandsInTonWithoutAHead)
{
    const auto chips = chopped (fromMono (sine (220.0, 96000)));
    ASSERT_FALSE (chips.empty());
    for (const auto& chip : chips)
    {
        EXPECT_EQ (chip->box, 3) << chip->frames() << " frames";
        EXPECT_NEAR (chip->pitch, 57.0f, 0.05f);
        // A chip of 2400 frames or fewer would be the 29 ms head that the check rules out.
        EXPECT_GT (chip->frames(), 2400) << "a 29 ms head cut off the front";
    }
}
