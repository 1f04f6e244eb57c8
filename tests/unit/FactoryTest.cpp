// The factory bank: determinism, a fingerprint of every chip, the box layout and the recipes'
// ranges. When a recipe change is intended, run with VIRL_PRINT_GOLDEN=1 and paste the
// printed values.
#include "Golden.h"

#include "family/Random.h"
#include "material/Factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace
{

using virltest::printGolden;

// A single flipped mantissa bit in any sample changes it.
struct Fingerprint : virltest::Fingerprint64
{
    using virltest::Fingerprint64::add;

    // Order matters: the frame count goes first, then both channels, the sample rate, pitch,
    // brightness and the raw bytes of box. Any change to this order or to what is hashed changes
    // every golden value in FingerprintOfEveryChip.
    void add (const vl::Virl& chip)
    {
        // The length is hashed ahead of the samples, so two boxes whose samples run together the
        // same but split into chips differently still print differently.
        const auto frames = chip.left.size();
        add (&frames, sizeof frames);
        add (chip.left.data(), frames * sizeof (float));
        add (chip.right.data(), chip.right.size() * sizeof (float));
        add (&chip.sampleRate, sizeof chip.sampleRate);
        add (&chip.pitch, sizeof chip.pitch);
        add (&chip.brightness, sizeof chip.brightness);
        add (&chip.box, sizeof chip.box);
    }
};

// Returns the largest absolute sample, or 0 for an empty vector. For example, {0.3, -0.8, 0.5}
// gives 0.8.
float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

// The bank is built once per suite from the default seed and shared read-only by every TEST_F
// here. It is released after the last test.
class FactoryBank : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bank = vl::factory::build (vl::factory::defaultSeed); }
    static void TearDownTestSuite() { bank.reset(); }

    static std::shared_ptr<const vl::Bank> bank;
};

std::shared_ptr<const vl::Bank> FactoryBank::bank;

// A second build from the same seed must match the shared one chip by chip. Byte fingerprints are
// compared, then the per-box factory flags.
TEST_F (FactoryBank, TwoBuildsAreBitIdentical)
{
    const auto again = vl::factory::build (vl::factory::defaultSeed);
    for (int b = 0; b < vl::numBoxes; ++b)
    {
        const auto& first = bank->boxes[(std::size_t) b];
        const auto& second = again->boxes[(std::size_t) b];
        // ASSERT ends the whole test on a size mismatch, before indexing past the shorter box.
        ASSERT_EQ (first.size(), second.size()) << "box " << b;
        for (std::size_t k = 0; k < first.size(); ++k)
        {
            // Whole-vector equality would let -0.0 pass for 0.0; compare the bytes.
            Fingerprint a, c;
            a.add (*first[k]);
            c.add (*second[k]);
            EXPECT_EQ (a.value, c.value) << "box " << b << " chip " << k;
        }
    }
    EXPECT_EQ (bank->factory, again->factory);
}

TEST_F (FactoryBank, FingerprintOfEveryChip)
{
    // One golden value per non-empty box; BoxLayout expects the sixth box to hold nothing.
    // Regenerate these with VIRL_PRINT_GOLDEN=1.
    constexpr std::uint64_t expected[5] = { 0xfece159b4b1610c5ull, 0x2a06f2ae15174a95ull, 0x96c28205f697fbe0ull,
                                            0x52334d0fa4bf45b7ull, 0x981371e00d0411a2ull };
    std::uint64_t actual[5];
    for (std::size_t b = 0; b < 5; ++b)
    {
        Fingerprint print;
        for (const auto& chip : bank->boxes[b])
            print.add (*chip);
        actual[b] = print.value;
    }

    // In print mode the values come out as a paste-ready initializer, and the test returns without
    // comparing, so it passes.
    if (printGolden())
    {
        std::printf ("factory = {");
        for (const auto v : actual)
            std::printf (" 0x%016llxull,", static_cast<unsigned long long> (v));
        std::printf (" }\n");
        return;
    }
    for (std::size_t b = 0; b < 5; ++b)
        EXPECT_EQ (actual[b], expected[b]) << "box " << b;
}

TEST_F (FactoryBank, BoxLayout)
{
    // These sizes sum to 48+48+64+40+32 = 232, the total checked below. The factory flag must be
    // set exactly for boxes 0..4.
    const std::size_t sizes[vl::numBoxes] = { 48, 48, 64, 40, 32, 0 };
    std::size_t total = 0;
    for (int b = 0; b < vl::numBoxes; ++b)
    {
        const auto& box = bank->boxes[(std::size_t) b];
        EXPECT_EQ (box.size(), sizes[b]) << "box " << b;
        EXPECT_EQ (bank->factory[(std::size_t) b], b < 5) << "box " << b;
        for (const auto& chip : box)
            EXPECT_EQ (chip->box, b);
        // Sorted means non-decreasing brightness, since is_sorted with < lets equal neighbours
        // pass.
        EXPECT_TRUE (std::is_sorted (box.begin(), box.end(),
                                     [] (const auto& x, const auto& y) { return x->brightness < y->brightness; }))
            << "box " << b;
        total += box.size();
    }
    EXPECT_EQ (total, 232u);
}

// What every chip of the bank must be, whatever its recipe.
TEST_F (FactoryBank, EveryChipIsAFinishedChip)
{
    for (const auto& box : bank->boxes)
        for (const auto& chip : box)
        {
            // ASSERT rather than EXPECT, so left.back() and the peak are never taken on an empty
            // chip.
            ASSERT_FALSE (chip->left.empty());
            ASSERT_EQ (chip->left.size(), chip->right.size());
            EXPECT_EQ (chip->sampleRate, 48000.0f);
            EXPECT_TRUE (
                std::all_of (chip->left.begin(), chip->left.end(), [] (float s) { return std::isfinite (s); }));
            EXPECT_TRUE (
                std::all_of (chip->right.begin(), chip->right.end(), [] (float s) { return std::isfinite (s); }));
            // Every recipe's source peaks well before its faded tail.
            EXPECT_NEAR (peakOf (chip->left), 0.8f, 1e-6f) << "box " << chip->box;
            EXPECT_EQ (chip->left.back(), 0.0f);
            EXPECT_EQ (chip->right.back(), 0.0f);
        }
}

// Each recipe over many seeds, not only the 232 of the bank: the brightness and pitch the
// lanes rely on, and lengths within the recipe's limits.
struct RecipeCase
{
    // A pitch range of 0..0 demands a pitch of exactly 0. Lengths are given in milliseconds.
    const char* name;
    std::function<std::shared_ptr<const vl::Virl> (std::uint32_t)> recipe;
    int box;
    float brightnessLow, brightnessHigh;
    float pitchLow, pitchHigh;
    double shortestMs, longestMs;
};

class Recipe : public ::testing::TestWithParam<RecipeCase>
{
};

TEST_P (Recipe, StaysWithinItsRanges)
{
    const auto& c = GetParam();
    // Converts milliseconds to frames at 48 kHz, truncating. For example, 40 ms gives 1920 frames,
    // and the lower bound then allows 1919.
    const auto samples = [] (double ms) { return static_cast<int> (ms * 48.0); };
    for (std::uint32_t i = 0; i < 200; ++i)
    {
        // Seeds come deterministically from a fixed value and the index, so a failure repeats and
        // prints its seed.
        const auto seed = gv::hashMix (0xfac7, i);
        const auto chip = c.recipe (seed);
        EXPECT_EQ (chip->box, c.box);
        EXPECT_GE (chip->brightness, c.brightnessLow) << "seed " << seed;
        EXPECT_LE (chip->brightness, c.brightnessHigh) << "seed " << seed;
        EXPECT_GE (chip->pitch, c.pitchLow) << "seed " << seed;
        EXPECT_LE (chip->pitch, c.pitchHigh) << "seed " << seed;
        EXPECT_GE (chip->frames(), samples (c.shortestMs) - 1) << "seed " << seed;
        EXPECT_LE (chip->frames(), samples (c.longestMs)) << "seed " << seed;
    }
}

// RÖST pitch: f0 in 95..255 Hz; TON: notes 48..71, an octave up for the bell.
INSTANTIATE_TEST_SUITE_P (
    Factory, Recipe,
    ::testing::Values (RecipeCase { "klick", vl::factory::klick, 0, 0.1333f, 1.0f, 0.0f, 0.0f, 40, 160 },
                       RecipeCase { "tick", vl::factory::tick, 1, 0.8f, 1.0f, 0.0f, 0.0f, 30, 380 },
                       RecipeCase { "rost", vl::factory::rost, 2, 0.35f, 0.55f, 42.45f, 59.56f, 70, 330 },
                       RecipeCase { "ton", vl::factory::ton, 3, 0.3f, 0.7f, 48.0f, 83.0f, 110, 460 },
                       RecipeCase { "brus", vl::factory::brus, 4, 0.0909f, 1.0f, 0.0f, 0.0f, 180, 400 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Over 64 derived seeds, the ton recipe's pitch must be an integer note number.
TEST (FactoryTon, PitchIsAWholeNote)
{
    for (std::uint32_t i = 0; i < 64; ++i)
    {
        const auto chip = vl::factory::ton (gv::hashMix (0x707, i));
        EXPECT_EQ (chip->pitch, std::round (chip->pitch));
    }
}

} // namespace
