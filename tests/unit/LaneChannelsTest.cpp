// The lane channels: colour filter gains, sampler colours per lane, idle skipping, and the
// side-by-side pass checked sample for sample against a plain per-lane model.
#include "dsp/SimdPath.h"
#include "engine/LaneChannels.h"
#include "engine/SoftClip.h"
#include "engine/Voices.h"
#include "family/Random.h"
#include "material/Virl.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

// Checks the lane channel stage against computations written out here: rounding against
// std::round, the colour filters' gain against their analogue design, and Voices::processLanes
// against PlainLane, a one-sample-at-a-time model of the same chain, which must match to the bit.
// Each lane's chain runs two state-variable filters, then, for ages above 0, a sample-and-hold
// with quantising and shaping, then a smoothed gate, a level gain and a peak meter. Chip lanes
// that have been quiet long enough are skipped. The choice between the plain and AVX2 loops is
// global state, so every test that switches it puts the previous path back when it ends.
constexpr double rate = 48000.0;
constexpr int chunk = 256;

// One contiguous buffer per side, cut into numLanes slices of chunk samples; l[i] and r[i] point
// at lane i's slice, which is the pointer-per-lane form processLanes and LaneChannels::process
// take.
struct Buses
{
    std::vector<float> left = std::vector<float> (vl::numLanes * chunk);
    std::vector<float> right = std::vector<float> (vl::numLanes * chunk);
    float* l[vl::numLanes];
    float* r[vl::numLanes];
    Buses()
    {
        for (int i = 0; i < vl::numLanes; ++i)
            l[i] = left.data() + i * chunk, r[i] = right.data() + i * chunk;
    }
};

// Ties must go away from zero as std::round does (2.5 → 3, -2.5 → -3, not to even). 0.49999997f is
// the float just below 0.5, where adding 0.5 and flooring would give 1. From 8388608 (2^23) up
// every float is already whole, so 8388607.5 is the last tie there.
TEST (NearestWhole, MatchesStdRoundOnTiesAndTheirNeighbours)
{
    std::vector<float> values { 0.0f,        -0.0f,      0.5f,        -0.5f,        1.5f,
                                2.5f,        -2.5f,      0.49999997f, -0.49999997f, 8388607.5f,
                                -8388607.5f, 8388608.0f, 1.0e30f,     -1.0e30f,     4194303.5f };
    // For each tie, the float just below it, the float just above it and the negated float just
    // below it.
    for (float v : { 0.5f, 1.5f, 1000.5f, 123456.5f })
        values.insert (values.end(),
                       { std::nextafter (v, 0.0f), std::nextafter (v, 1.0e9f), -std::nextafter (v, 0.0f) });
    gv::Rng rng (3);
    for (int i = 0; i < 100000; ++i)
        values.push_back ((rng.uniform() - 0.5f) * 8192.0f);
    for (float v : values)
        EXPECT_EQ (vl::nearestWhole (v), std::round (v)) << v;
    EXPECT_TRUE (std::isnan (vl::nearestWhole (std::numeric_limits<float>::quiet_NaN())));
}

// Gain of a sine through one chip lane (NY, level 1, gate open), against the analogue
// prototype of the two filters at the bilinear-warped frequency.
struct FilterCase
{
    float colour, brightness, hz;
};

class ColourFilterGain : public ::testing::TestWithParam<FilterCase>
{
};

// Gain in dB of the low-pass then high-pass pair at c.hz, built from the same cutoff rules as
// PlainLane::run. Colour -1 gives top = 20000 · 0.04 = 800 Hz; colour 1 gives a high-pass at 110 ·
// 18 = 1980 Hz; brightness 0.12 gives 20000 · 0.0144 = 288 Hz, clamped up to 300.
double expectedDb (const FilterCase& c)
{
    const double top = c.colour < 0.0f ? 20000.0 * std::pow (0.04, -c.colour) : 20000.0;
    const double lowCut = std::clamp (top * c.brightness * c.brightness, 300.0, 0.45 * rate);
    const double highCut = c.colour > 0.0f ? 110.0 * std::pow (18.0, c.colour) : 110.0;
    const double k = 1.4285715;
    // tan (π f / fs) is the bilinear-warped frequency, so dividing by the warped cutoff gives the
    // normalised s = j·w of the analogue prototype.
    const double w = std::tan (std::numbers::pi * c.hz / rate);
    const std::complex<double> j (0.0, 1.0);
    const double wl = w / std::tan (std::numbers::pi * lowCut / rate);
    const double wh = w / std::tan (std::numbers::pi * highCut / rate);
    // Second-order low-pass 1 / (s² + k s + 1) and high-pass s² / (s² + k s + 1) at s = j·w. At
    // the corner (w = 1) the high-pass has magnitude 1 / k = 0.7, about -3.1 dB, which is what the
    // 110 Hz case expects.
    const auto low = 1.0 / (1.0 + j * k * wl - wl * wl);
    const auto high = -wh * wh / (1.0 + j * k * wh - wh * wh);
    return 20.0 * std::log10 (std::abs (low * high));
}

TEST_P (ColourFilterGain, MatchesTheDesignWithinAHundredthOfADecibel)
{
    const auto c = GetParam();
    // An age of 0 means mode 0, so only the two filters and the gain act on the sine; no hold or
    // quantising.
    constexpr int lane = vl::Lane::tick;
    auto channels = std::make_unique<vl::LaneChannels>();
    channels->prepare (rate);
    channels->setLevel (lane, 1.0f, 1.0f);
    Buses buses;
    std::array<float, vl::numLanes> shown {}, meters {};
    shown.fill (1.0f);

    // One second; the last half (a whole number of periods for every case) is measured.
    double inPhase = 0.0, quadrature = 0.0;
    for (int start = 0; start < (int) rate; start += chunk)
    {
        // Left and right get the same sine, so the left side alone is measured.
        for (int k = 0; k < chunk; ++k)
            buses.l[lane][k] = buses.r[lane][k] = (float) std::sin (2.0 * std::numbers::pi * c.hz * (start + k) / rate);
        // Colour and age are set again each chunk, and the lane is woken each chunk so it is never
        // skipped as idle.
        channels->wakes (lane, true, chunk);
        channels->setColour (lane, c.colour, c.brightness);
        channels->setAge (lane, 0);
        channels->process (buses.l, buses.r, chunk, 1.0f, shown.data(), meters.data());
        // Correlating with sin and cos over whole periods cancels the cross terms. Each sum is
        // then A·N/2 times the sine or cosine of the phase shift, so the amplitude is 2·hypot/N
        // with N = 24000.
        for (int k = 0; k < chunk; ++k)
            if (start + k >= (int) rate / 2 && start + k < (int) rate)
            {
                const double phase = 2.0 * std::numbers::pi * c.hz * (start + k) / rate;
                inPhase += buses.l[lane][k] * std::sin (phase);
                quadrature += buses.l[lane][k] * std::cos (phase);
            }
    }
    const double amplitude = 2.0 * std::hypot (inPhase, quadrature) / (rate / 2) / 0.9; // 0.9: niva² · 0.9
    EXPECT_NEAR (20.0 * std::log10 (amplitude), expectedDb (c), 0.01) << c.colour << " " << c.hz;
}

INSTANTIATE_TEST_SUITE_P (LaneChannels, ColourFilterGain,
                          ::testing::Values (FilterCase { 0.0f, 1.0f, 1000.0f },  // open: close to 0 dB
                                             FilterCase { 0.0f, 1.0f, 110.0f },   // at the high-pass corner
                                             FilterCase { -1.0f, 1.0f, 800.0f },  // darkest: low-pass at 800 Hz
                                             FilterCase { -1.0f, 1.0f, 4000.0f }, // two octaves and more above
                                             FilterCase { 1.0f, 1.0f, 1980.0f },  // thinnest: high-pass at 1980 Hz
                                             FilterCase { 1.0f, 1.0f, 500.0f },
                                             FilterCase { 0.0f, 0.12f, 300.0f }, // arc at 0: cutoff clamped to 300 Hz
                                             FilterCase { -0.5f, 0.5f, 2000.0f }),
                          virltest::named ([] (const FilterCase& c) {
                              return virltest::caseName ("colour", c.colour, "_brightness", c.brightness, "_", c.hz,
                                                         "Hz");
                          }));

// The channel of one lane exactly as the design reads, one sample and one stage at a time.
struct PlainLane
{
    // Two state words per side for each filter; mode starts at -1 so the first run always sets the
    // hold and pole coefficients. phase is the hold clock, hold the held value, pre and post the
    // one-pole states around it, and countdown the samples left before an idle chip lane is
    // skipped.
    float lp[2][2] {}, hp[2][2] {};
    int mode = -1;
    float holdRate = 1, preC = 1, postC = 1, phase = 0;
    float pre[2] {}, post[2] {}, hold[2] {};
    int countdown = 0;
    float meter = 0;

    // Trapezoidal state-variable filter: s[0] is the band integrator and s[1] the low integrator,
    // each stepped as twice the new value minus the old one. The high-pass output is x - k·band -
    // low.
    static float svf (const vl::SvfCoefficients& c, float* s, float x, bool high)
    {
        const float e = x - s[1];
        const float band = c.a1 * s[0] + c.a2 * e;
        const float low = s[1] + c.a2 * s[0] + c.a3 * e;
        s[0] = 2.0f * band - s[0];
        s[1] = 2.0f * low - s[1];
        return high ? x - c.k * band - low : low;
    }

    // Returns the meter of the chunk; processes bus sides in place.
    float run (int lane, bool sounding, float colour, float brightness, int age, float niva, float gate, float& shown,
               float step, float* l, float* r, int n)
    {
        // One-pole coefficients for a 1 ms attack and a 120 ms release of the meter.
        const float attack = (float) (1.0 - std::exp (-1.0 / (0.001 * rate)));
        const float release = (float) (1.0 - std::exp (-1.0 / (0.12 * rate)));
        // Lanes 0 and 1 skip the filters, the hold and the idle skip; only the gate, gain and
        // meter act on them.
        const bool chipLane = lane >= 2;
        vl::SvfCoefficients lowC, highC;
        if (chipLane)
        {
            const double top = colour < 0 ? 20000.0 * std::pow (0.04, -colour) : 20000.0;
            lowC =
                vl::svfCoefficients (std::clamp (top * brightness * brightness, 300.0, 0.45 * rate), rate, 1.4285715f);
            highC = vl::svfCoefficients (colour > 0 ? 110.0 * std::pow (18.0, colour) : 110.0, rate, 1.4285715f);
            if (age != mode)
            {
                mode = age;
                // Per-mode tables indexed by age 0..3. The mode 0 entries are never used, because
                // the hold stage runs only for mode > 0. Mode 1 at 48 kHz gives holdRate 31250 /
                // 48000 ≈ 0.651, so the held value changes on about two samples in three.
                const double hold[] { 48000, 31250, 26040, 40000 }, postHz[] { 20000, 13000, 20000, 11000 },
                    preHz[] { 20000, 14000, 20000, 20000 };
                // One-pole coefficient 1 - exp (-2π f / fs), with f capped at 0.49 fs (23520 Hz),
                // so every 20000 Hz entry passes uncapped.
                auto pole = [] (double f) {
                    return (float) (1.0 - std::exp (-2.0 * std::numbers::pi * std::min (f, 0.49 * rate) / rate));
                };
                holdRate = (float) std::min (1.0, hold[mode] / rate);
                preC = pole (preHz[mode]);
                postC = pole (postHz[mode]);
            }
            // A sounding chunk resets the countdown to 0.3 s (14400 samples); each quiet chunk
            // takes its length off.
            countdown = sounding ? (int) (0.3 * rate) : countdown - n;
            if (countdown <= 0)
            {
                // A skipped lane leaves its bus alone. shown jumps by the closed form of n
                // per-sample steps, 1 - (1 - step)^n, while the meter decays by a single release
                // step, not n. The bit-exact test holds the fast path to exactly these values.
                shown += (gate - shown) * (1.0f - (float) std::pow (1.0 - step, n));
                meter += (0.0f - meter) * release;
                return meter;
            }
        }
        float loudest = 0;
        for (int i = 0; i < n; ++i)
        {
            float* side[2] { l + i, r + i };
            bool wrapped = false;
            // The hold clock runs only for modes above 0; a wrap past 1 is what lets hold take a
            // new value from pre.
            if (chipLane && mode > 0)
            {
                phase += holdRate;
                wrapped = phase >= 1.0f;
                if (wrapped)
                    phase -= 1.0f;
            }
            for (int s = 0; s < 2; ++s)
            {
                float x = *side[s];
                if (chipLane)
                {
                    x = svf (highC, hp[s], svf (lowC, lp[s], x, false), true);
                    if (mode > 0)
                    {
                        pre[s] = pre[s] + (x - pre[s]) * preC;
                        if (wrapped)
                            hold[s] = pre[s];
                        // Quantises the held value to 1/2048 (1/4096 in mode 3): 0.3 · 2048 =
                        // 614.4 rounds to 614, giving about 0.29980.
                        const float steps = mode == 3 ? 4096.0f : 2048.0f;
                        const float q = std::round (hold[s] * steps) / steps;
                        // Mode 1 keeps q as it is, mode 2 soft-clips it with 1.1 drive, and mode 3
                        // soft-clips it with 1.25 drive, then scales it by 0.85.
                        const float shaped = mode == 2 ? vl::softClip (1.1f * q)
                            : mode == 3                ? 0.85f * vl::softClip (1.25f * q)
                                                       : q;
                        post[s] = post[s] + (shaped - post[s]) * postC;
                        x = post[s];
                    }
                }
                *side[s] = x;
            }
            // The gate is smoothed per sample toward 0 or 1. The gain niva² · 0.9 · shown is
            // applied after the channel, so a niva of 0 silences the lane whatever the filters
            // hold.
            shown += (gate - shown) * step;
            const float gain = niva * niva * 0.9f * shown;
            *side[0] *= gain;
            *side[1] *= gain;
            // Peak of both sides; the meter rises with the attack and falls with the release, and
            // the chunk reports the highest meter value it reached.
            const float m = std::max (std::fabs (*side[0]), std::fabs (*side[1]));
            meter += (m - meter) * (m > meter ? attack : release);
            loudest = std::max (loudest, meter);
        }
        return loudest;
    }
};

// Runs a test on one build of the wide loops and puts the path back afterwards.
class OnSimdPath : public ::testing::TestWithParam<vl::SimdPath>
{
protected:
    // useSimdPath returns false when the requested path cannot run here, and the test is then
    // skipped.
    void SetUp() override
    {
        if (! vl::useSimdPath (GetParam()))
            GTEST_SKIP() << "this processor has no AVX2";
    }
    void TearDown() override { vl::useSimdPath (previous); }

private:
    // Read when the fixture is built, before SetUp switches paths, so TearDown puts back the path
    // that was active before the test.
    const vl::SimdPath previous = vl::simdPath();
};

std::string pathName (const ::testing::TestParamInfo<vl::SimdPath>& info)
{
    return info.param == vl::SimdPath::avx2 ? "avx2" : "plain";
}

using LaneChannelsOnPath = OnSimdPath;

INSTANTIATE_TEST_SUITE_P (Paths, LaneChannelsOnPath, ::testing::Values (vl::SimdPath::plain, vl::SimdPath::avx2),
                          pathName);

// 600 chunks with random settings, chunk lengths and silent stretches. Each chunk goes through
// processLanes on the chosen path and through one PlainLane per lane on copies of the same input;
// every sample, shown value and meter must be equal.
TEST_P (LaneChannelsOnPath, SideBySidePassGivesThePlainModelsBitsExactly)
{
    auto voices = std::make_unique<vl::Voices>();
    voices->prepare (rate);
    PlainLane plain[vl::numLanes];
    Buses fast, slow;
    gv::Rng rng (11);
    vl::EngineParams p;
    std::array<float, vl::numLanes> shift {}, gate {}, shownFast {}, shownSlow {}, metersFast {}, metersSlow {};
    shownFast.fill (1.0f);
    shownSlow.fill (1.0f);

    for (int c = 0; c < 600; ++c)
    {
        // Every 50 chunks new settings: colours, ages (global and per lane), levels and gates.
        if (c % 50 == 0)
        {
            // The global age is 0..3; a lane's own age is -1..3, where -1 means it follows the
            // global one (see the clamp passed to run below).
            p.alder = (int) (rng.next() % 4);
            for (int lane = 0; lane < vl::numLanes; ++lane)
            {
                auto& lp = p.lanes[(size_t) lane];
                lp.farg = rng.uniform() * 2.0f - 1.0f;
                lp.alder = (int) (rng.next() % 5) - 1;
                lp.niva = rng.uniform();
                shift[(size_t) lane] = rng.uniform() * 0.8f - 0.4f;
                // About three lanes in ten get a closed gate, so shown smooths down toward 0 as
                // well as up.
                gate[(size_t) lane] = rng.uniform() < 0.3f ? 0.0f : 1.0f;
            }
        }
        const float arc = 0.5f + 0.5f * std::sin (c * 0.01f);
        // Every seventh chunk has a random length of 1..256, so lengths and the idle countdown do
        // not stay on whole chunks.
        const int n = c % 7 == 0 ? 1 + (int) (rng.next() % chunk) : chunk;
        for (int lane = 0; lane < vl::numLanes; ++lane)
        {
            // Lanes 4 and 7 fall silent for long stretches, so they get skipped and woken again.
            const bool silent = (lane == 4 && c % 200 > 60) || (lane == 7 && c % 300 > 150);
            for (int k = 0; k < n; ++k)
            {
                const float x = silent ? 0.0f : (rng.uniform() - 0.5f) * 2.5f;
                fast.l[lane][k] = slow.l[lane][k] = x;
                fast.r[lane][k] = slow.r[lane][k] = silent ? 0.0f : x * 0.5f + (rng.uniform() - 0.5f);
            }
            // The voices' per-lane started flag is the fast path's counterpart of the sounding
            // argument given to PlainLane::run.
            if (lane >= vl::firstChipLane)
                voices->startedThisChunk[(size_t) (lane - vl::firstChipLane)] = ! silent;
        }

        voices->processLanes (p, shift.data(), arc, gate.data(), shownFast.data(), 3000.0f, metersFast.data(), fast.l,
                              fast.r, n);

        // Per-sample gate step derived from the same 3000 passed to processLanes: 1 - exp (-1 /
        // 24000) ≈ 4.17e-5.
        const float step = (float) (1.0 - std::exp (-1.0 / (8.0 * 3000.0f)));
        for (int lane = 0; lane < vl::numLanes; ++lane)
        {
            const auto& lp = p.lanes[(size_t) lane];
            const bool silent = (lane == 4 && c % 200 > 60) || (lane == 7 && c % 300 > 150);
            // Colour is shift plus the lane's farg, clamped to ±1; brightness maps arc 0..1 onto
            // 0.12..1.
            metersSlow[(size_t) lane] =
                plain[lane].run (lane, ! silent, std::clamp (shift[(size_t) lane] + lp.farg, -1.0f, 1.0f),
                                 0.12f + 0.88f * arc, std::clamp (lp.alder >= 0 ? lp.alder : p.alder, 0, 3), lp.niva,
                                 gate[(size_t) lane], shownSlow[(size_t) lane], step, slow.l[lane], slow.r[lane], n);
        }

        for (int lane = 0; lane < vl::numLanes; ++lane)
        {
            for (int k = 0; k < n; ++k)
            {
                // Plain float equality: any difference in operation order or fused arithmetic
                // fails here.
                ASSERT_EQ (fast.l[lane][k], slow.l[lane][k]) << "chunk " << c << " lane " << lane << " sample " << k;
                ASSERT_EQ (fast.r[lane][k], slow.r[lane][k]) << "chunk " << c << " lane " << lane << " sample " << k;
            }
            ASSERT_EQ (shownFast[(size_t) lane], shownSlow[(size_t) lane]) << c << " " << lane;
            ASSERT_EQ (metersFast[(size_t) lane], metersSlow[(size_t) lane]) << c << " " << lane;
        }
    }
}

// Both builds of the loop against each other where the plain model's inputs never go: huge and
// tiny samples, infinities and NaN on one lane, every colour and age, lanes falling asleep.
TEST (LaneChannels, PlainAndAvx2BuildsGiveTheSameBitsOnAnyInput)
{
    // Skipped before RestorePath exists, so there is nothing to restore.
    if (! vl::avx2Supported())
        GTEST_SKIP() << "this processor has no AVX2";
    struct RestorePath
    {
        vl::SimdPath previous = vl::simdPath();
        ~RestorePath() { vl::useSimdPath (previous); }
    } restore;
    struct Run
    {
        std::unique_ptr<vl::Voices> voices = std::make_unique<vl::Voices>();
        Buses buses;
        std::array<float, vl::numLanes> shown {}, meters {};
    };
    // Two independent voice sets fed the same samples; run 0 always goes through the plain loop
    // and run 1 through AVX2, switched just before each call.
    Run runs[2];
    for (auto& run : runs)
        run.voices->prepare (rate);

    // Edge values any lane may get; lane 6 alone also gets the ones that break its filters for good.
    const float edges[] { 1.0e-41f, -1.0e-45f, 4.5f / 1.25f, -4.5f / 1.1f, 8.4e6f, -0.0f, 1.0e4f };
    // Only lane 6, and only from chunk 200 on, gets values that leave its filter state non-finite,
    // so every other lane keeps comparing finite numbers.
    const float breaking[] { 1.0e30f, -3.0e38f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    gv::Rng rng (29);
    vl::EngineParams p;
    std::array<float, vl::numLanes> shift {}, gate {};
    for (int c = 0; c < 400; ++c)
    {
        if (c % 40 == 0)
        {
            p.alder = (int) (rng.next() % 4);
            for (int lane = 0; lane < vl::numLanes; ++lane)
            {
                p.lanes[(size_t) lane].farg = rng.uniform() * 2.0f - 1.0f;
                p.lanes[(size_t) lane].alder = (int) (rng.next() % 5) - 1;
                p.lanes[(size_t) lane].niva = rng.uniform();
                gate[(size_t) lane] = rng.uniform() < 0.3f ? 0.0f : 1.0f;
            }
        }
        // The length changes every chunk here, from 1 to 256; shift stays 0 and arc is fixed at
        // 0.7.
        const int n = 1 + (int) (rng.next() % chunk);
        for (int lane = 0; lane < vl::numLanes; ++lane)
        {
            const bool silent = lane == 5 && c % 120 > 40; // asleep and woken again
            for (int k = 0; k < n; ++k)
            {
                float x = silent ? 0.0f : (rng.uniform() - 0.5f) * 6.0f;
                if (! silent && rng.next() % 50 == 0)
                    x = edges[rng.next() % std::size (edges)];
                if (lane == 6 && c >= 200 && rng.next() % 100 == 0)
                    x = breaking[rng.next() % std::size (breaking)];
                for (auto& run : runs)
                    run.buses.l[lane][k] = x, run.buses.r[lane][k] = -0.5f * x;
            }
            if (lane >= vl::firstChipLane)
                for (auto& run : runs)
                    run.voices->startedThisChunk[(size_t) (lane - vl::firstChipLane)] = ! silent;
        }
        for (int i = 0; i < 2; ++i)
        {
            vl::useSimdPath (i == 0 ? vl::SimdPath::plain : vl::SimdPath::avx2);
            auto& run = runs[i];
            run.voices->processLanes (p, shift.data(), 0.7f, gate.data(), run.shown.data(), 3000.0f, run.meters.data(),
                                      run.buses.l, run.buses.r, n);
        }
        // Any NaN matches any NaN, since their payloads may differ between the two loops; all
        // other values must match bit for bit, so 0.0 and -0.0 count as different.
        const auto same = [] (float a, float b) {
            return std::isnan (a) ? std::isnan (b)
                                  : std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
        };
        for (int lane = 0; lane < vl::numLanes; ++lane)
        {
            for (int k = 0; k < n; ++k)
            {
                ASSERT_TRUE (same (runs[0].buses.l[lane][k], runs[1].buses.l[lane][k]))
                    << "chunk " << c << " lane " << lane << " sample " << k;
                ASSERT_TRUE (same (runs[0].buses.r[lane][k], runs[1].buses.r[lane][k]))
                    << "chunk " << c << " lane " << lane << " sample " << k;
            }
            ASSERT_TRUE (same (runs[0].shown[(size_t) lane], runs[1].shown[(size_t) lane])) << c << " " << lane;
            ASSERT_TRUE (same (runs[0].meters[(size_t) lane], runs[1].meters[(size_t) lane])) << c << " " << lane;
        }
    }
}

// With a global age of 0 and only tick set to 3, each chip lane's channel must report tick at 3
// and every other chip lane at 0.
TEST (LaneChannels, LaneAgeOverridesOnlyItsOwnLane)
{
    auto voices = std::make_unique<vl::Voices>();
    voices->prepare (rate);
    vl::EngineParams p;
    p.alder = 0;                       // NY
    p.lanes[vl::Lane::tick].alder = 3; // VARM
    Buses buses;
    std::array<float, vl::numLanes> shift {}, gate {}, shown {}, meters {};
    gate.fill (1.0f);
    voices->startedThisChunk.fill (true);
    voices->processLanes (p, shift.data(), 1.0f, gate.data(), shown.data(), 3000.0f, meters.data(), buses.l, buses.r,
                          chunk);
    for (int lane = vl::firstChipLane; lane < vl::numLanes; ++lane)
        EXPECT_EQ (voices->channels.age (lane), lane == vl::Lane::tick ? 3 : 0) << lane;
}

// A niva of 0 makes any lane that passes through the channel come out as zeros. That turns "the
// channel ran" into a check on the bus.
TEST (LaneChannels, IdleLaneIsSkippedButAVoiceShorterThanAChunkStillPassesTheChannel)
{
    auto voices = std::make_unique<vl::Voices>();
    voices->prepare (rate);
    vl::Bank bank;
    auto chip = std::make_shared<vl::Virl>();
    chip->left.assign (50, 1.0f);
    chip->right.assign (50, 1.0f);
    bank.boxes[0].push_back (chip);
    vl::EngineParams p;
    p.lanes[vl::Lane::klick].niva = 0.0f; // a processed lane comes out silent
    Buses buses;
    std::array<float, vl::numLanes> shift {}, gate {}, shown {}, meters {};
    gate.fill (1.0f);
    shown.fill (1.0f);

    // Long idle: the lane is skipped, its meter decays and its bus is left alone.
    for (int c = 0; c < 100; ++c)
        voices->processLanes (p, shift.data(), 1.0f, gate.data(), shown.data(), 3000.0f, meters.data(), buses.l,
                              buses.r, chunk);
    // With the gate open and shown starting at 1, the skipped chunks' closed-form gate steps keep
    // shown at 1.
    EXPECT_NEAR (shown[vl::Lane::klick], 1.0f, 1.0e-3f);

    // A 50-sample voice starts and ends inside one chunk: nothing is active at the chunk's end,
    // yet its samples must not reach the mix untouched.
    vl::Hit hit;
    hit.lane = vl::Lane::klick;
    hit.velocity = 1.0f;
    // Fires the 50-sample chip of ones from box 0 on klick.
    ASSERT_TRUE (voices->fire (hit, p, &bank, -1, nullptr));
    std::fill (buses.left.begin(), buses.left.end(), 0.0f);
    voices->render (p, 0.0f, buses.l, buses.r, 0, chunk);
    ASSERT_FALSE (voices->laneSounding (vl::Lane::klick));
    // The voice left its samples on the bus even though the lane no longer reports as sounding.
    ASSERT_GT (buses.l[vl::Lane::klick][40], 0.0f);
    voices->processLanes (p, shift.data(), 1.0f, gate.data(), shown.data(), 3000.0f, meters.data(), buses.l, buses.r,
                          chunk);
    // Zeros throughout show the channel's niva-0 gain reached the samples; the unprocessed bus
    // would still hold the voice's 1.0 values.
    for (int k = 0; k < chunk; ++k)
        EXPECT_EQ (buses.l[vl::Lane::klick][k], 0.0f) << k;
}

} // namespace
