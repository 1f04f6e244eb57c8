// Rhythm library, plausibility and pattern generation.
#include "engine/EngineParams.h"
#include "family/RhythmLibrary.h"
#include "patterns/Generate.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string_view>

namespace
{

// Builds a vl::LaneGen in which only tathet, steg and bakl are set, the three settings these tests
// vary. Leaving bakl out gives 0, the setting that PitchesChipsAndFlagsFollowTheLane relies on for
// its reverse checks.
vl::LaneGen makeGen (float tathet, int steg, float bakl = 0.0f)
{
    vl::LaneGen gen;
    gen.tathet = tathet;
    gen.steg = steg;
    gen.bakl = bakl;
    return gen;
}

// Compares the whole object bytes, so two patterns match only if every field and every step agree
// bit for bit. This includes the steps past length, which a field-by-field check of the first
// length steps would miss.
bool sameBytes (const vl::Pattern& a, const vl::Pattern& b) { return std::memcmp (&a, &b, sizeof (vl::Pattern)) == 0; }

TEST (RhythmLibrary, EveryEntryIsAValidRhythm)
{
    // Expected entry counts indexed by each role's integer value, so this array has to follow the
    // order and count of gv::Role.
    constexpr std::size_t sizes[] = { 1, 10, 12, 14, 8, 8, 5, 4 };
    for (int r = 0; r < gv::numRoles; ++r)
    {
        const auto library = gv::libraryFor (static_cast<gv::Role> (r));
        EXPECT_EQ (library.size(), sizes[r]) << "role " << r;
        for (const auto& entry : library)
        {
            const std::string_view text (entry.text);
            // Only the four marks patternFromText reads are allowed: 'g' ghost, 'X' accent, 'x'
            // plain hit and '.' rest, as TextsBecomeSteps shows.
            EXPECT_EQ (text.find_first_not_of (".xXg"), std::string_view::npos) << text;
            // Every entry spans at least nine steps and no more than a pattern holds, so each text
            // fits in the steps array.
            EXPECT_GE (gv::textLength (entry), 9) << text;
            EXPECT_LE (gv::textLength (entry), vl::maxSteps) << text;
            // Densities must be positive because pickNearest ranks entries by how close their
            // density is to a wanted value.
            EXPECT_GT (entry.density, 0.0f) << text;
            // At least one character is not a rest, so no library entry is silent.
            EXPECT_NE (text.find_first_not_of ('.'), std::string_view::npos) << text;
        }
    }
}

TEST (RhythmLibrary, TextsBecomeSteps)
{
    // The first LUFT text is one hit followed by 31 rests, so only step 0 of the 32 is on.
    const auto luft = vl::patternFromText (gv::libraryFor (gv::Role::luft)[0].text);
    EXPECT_EQ (luft.length, 32);
    EXPECT_TRUE (luft.steps[0].on);
    for (int i = 1; i < 32; ++i)
        EXPECT_FALSE (luft.steps[static_cast<std::size_t> (i)].on) << i;

    // "g.X.x" uses each mark once. The ghost is on but not accented, 'X' is accented but not a
    // ghost, 'x' is neither, and '.' is off.
    const auto marks = vl::patternFromText ("g.X.x");
    EXPECT_EQ (marks.length, 5);
    EXPECT_TRUE (marks.steps[0].on && marks.steps[0].ghost && ! marks.steps[0].accent);
    EXPECT_FALSE (marks.steps[1].on);
    EXPECT_TRUE (marks.steps[2].on && marks.steps[2].accent && ! marks.steps[2].ghost);
    EXPECT_TRUE (marks.steps[4].on && ! marks.steps[4].accent && ! marks.steps[4].ghost);
}

// At full density TICK wants 0.75: only entries within the 0.12 noise of the nearest (0.9)
// can win.
TEST (RhythmLibrary, TickPickAtFullDensity)
{
    const float wanted = gv::wantedDensity (gv::Role::tick, 1.0f);
    EXPECT_FLOAT_EQ (wanted, 0.75f);

    std::set<float> won;
    // With 3000 seeds, every entry the noise can ever favour should show up. The set equality
    // therefore also proves that no entry outside that band is ever picked.
    for (std::uint32_t seed = 0; seed < 3000; ++seed)
    {
        gv::Rng rng (seed);
        won.insert (gv::pickNearest (gv::Role::tick, wanted, rng)->density);
    }
    EXPECT_EQ (won, (std::set<float> { 0.9f, 0.55f, 0.5f }));
}

TEST (RhythmLibrary, PickNearestDrawsOncePerEntry)
{
    // Both generators start from seed 11. One pickNearest call on BAS must leave rng where ten
    // next() calls leave the oracle. That means one draw per library entry, whatever the wanted
    // density.
    gv::Rng rng (11), oracle (11);
    gv::pickNearest (gv::Role::bas, 0.3f, rng);
    for (int i = 0; i < 10; ++i)
        oracle.next();
    EXPECT_EQ (rng.state, oracle.state);
}

TEST (RhythmLibrary, GoodCycleDrawsFromItsRoleTable)
{
    struct Case
    {
        gv::Role role;
        std::set<int> lengths;
        bool draws;
    };
    // Each case lists every cycle length goodCycle can return for a role and whether it consumes
    // random state. BAS and TICK always give 16 without drawing.
    const Case cases[] = {
        { gv::Role::klick, { 16, 12, 14 }, true },
        { gv::Role::rost, { 16, 12, 10, 14, 7, 9, 11, 13 }, true },
        { gv::Role::ton, { 16, 12, 10, 14, 6 }, true },
        { gv::Role::spoke, { 9, 15, 7, 11, 13, 5 }, true },
        { gv::Role::luft, { 32, 16 }, true },
        { gv::Role::bas, { 16 }, false },
        { gv::Role::tick, { 16 }, false },
    };
    for (const auto& c : cases)
    {
        std::set<int> seen;
        for (std::uint32_t seed = 0; seed < 500; ++seed)
        {
            gv::Rng rng (seed);
            // The state before the call lets the test tell whether goodCycle drew from rng at all.
            const auto before = rng.state;
            seen.insert (gv::goodCycle (c.role, rng));
            EXPECT_EQ (rng.state != before, c.draws);
        }
        EXPECT_EQ (seen, c.lengths) << "role " << static_cast<int> (c.role);
    }
}

TEST (Plausibility, CountsWrapAroundRunsAndFirmDownbeats)
{
    // Hits on steps 0 and 7 of eight touch across the wrap, so the longest run is 2. Only step 0
    // is a firm hit on a multiple of four.
    const auto wrapped = vl::takeCensus (vl::patternFromText ("x......x"));
    EXPECT_EQ (wrapped.longestRun, 2);
    EXPECT_EQ (wrapped.firmDownbeats, 1);

    // Downbeats only count in cycles of a multiple of four, and ghosts never count.
    EXPECT_EQ (vl::takeCensus (vl::patternFromText ("x....x....")).firmDownbeats, 0);
    // The ghost on step 0 is ignored and the plain hit on step 4 counts, giving one firm downbeat.
    EXPECT_EQ (vl::takeCensus (vl::patternFromText ("g...x...")).firmDownbeats, 1);
}

TEST (Plausibility, LaneLimits)
{
    struct Case
    {
        int lane;
        const char* text;
        bool plausible;
    };
    const Case cases[] = {
        { vl::klick, "................", false }, // no hit
        { vl::klick, "..xx....x.......", true },
        { vl::klick, "..xxx...........", false }, // three in a row
        { vl::klick, "x..............x", true },  // the wrap counts as a run of two
        { vl::bas, "x.......x.......", true },    // 16 steps allow two firm downbeats
        { vl::bas, "x...x...x.......", false },
        { vl::bas, "g...g...g...g...", true },
        { vl::bas, "x...x...", false },         // short cycles allow one
        { vl::tick, "xx.x", false },            // short and almost full
        { vl::tick, "xxxxxxxxxxxxxxxx", true }, // a full sixteen-step hat is fine
        { vl::ton, "x.x.x.x.x", false },        // more than half
        { vl::luft, "x..x..x..x..", false },    // 12 steps allow three
        { vl::luft, "x...x...x...", true },
        { vl::luft, "x.x.x", false }, // short cycles allow two
        { vl::spoke, "x.x.x", false },
        { vl::rost, "xxxx............", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vl::isPlausible (c.lane, vl::patternFromText (c.text)), c.plausible) << c.lane << " " << c.text;
}

TEST (Generate, KickIsAlwaysFourOnTheFloor)
{
    // The only acceptable kick is an accented hit every fourth step of a 16-step cycle.
    const auto expected = vl::patternFromText ("X...X...X...X...");
    // The settings include the extremes and a negative steg. Byte equality across them and three
    // seeds shows the kick ignores both its settings and the seed.
    for (const auto& gen : { makeGen (0.0f, 0), makeGen (1.0f, 7, 1.0f), makeGen (0.5f, -3) })
        for (std::uint32_t seed : { 0u, 1u, 0xdeadbeefu })
            EXPECT_TRUE (sameBytes (vl::generate (vl::kick, gen, seed), expected));
}

TEST (Generate, ExplicitStepsSetTheCycleLength)
{
    // Pairs of steg and the resulting length: values below 3 give 3 and values above 32 give 32,
    // while the values in between are kept.
    const std::pair<int, int> cases[] = { { 1, 3 }, { 2, 3 }, { 3, 3 }, { 7, 7 }, { 16, 16 }, { 32, 32 }, { 40, 32 } };
    // The kick lane is skipped because its pattern stays 16 steps whatever steg says.
    for (int lane = vl::bas; lane < vl::numLanes; ++lane)
        for (auto [steg, length] : cases)
            for (std::uint32_t seed = 0; seed < 20; ++seed)
                EXPECT_EQ (vl::generate (lane, makeGen (0.5f, steg), seed).length, length)
                    << "lane " << lane << " steg " << steg;
}

TEST (Generate, NegativeStepsUseGeneratedCycles)
{
    // A negative steg on SPÖKE draws its length from the same set goodCycle gives that role.
    const std::set<int> spokeCycles { 9, 15, 7, 11, 13, 5 };
    for (std::uint32_t seed = 0; seed < 200; ++seed)
        EXPECT_TRUE (spokeCycles.contains (vl::generate (vl::spoke, makeGen (0.5f, -1), seed).length)) << seed;
}

TEST (Generate, SameInputsGiveTheSameBytes)
{
    for (int lane = 0; lane < vl::numLanes; ++lane)
        for (std::uint32_t seed = 0; seed < 50; ++seed)
        {
            // tathet runs from 0.30 to 0.79 over the seeds, and steg cycles through 0, 4, 8, 12
            // and 16. Two calls with equal inputs must produce identical bytes, unused steps
            // included.
            const auto gen = makeGen (0.3f + 0.01f * static_cast<float> (seed), static_cast<int> (seed % 5) * 4, 0.5f);
            EXPECT_TRUE (sameBytes (vl::generate (lane, gen, seed), vl::generate (lane, gen, seed)));
        }
}

// Properties every generated pattern keeps, for each non-kick lane over many settings and seeds.
class GeneratedLane : public ::testing::TestWithParam<int>
{
protected:
    template <typename Check>
    void forEachPattern (float bakl, Check check)
    {
        for (float tathet : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            for (int steg : { 0, 0, 0, -1, 3, 5, 8, 12, 16, 24, 32 })
                for (std::uint32_t seed = 0; seed < 40; ++seed)
                {
                    const auto gen = makeGen (tathet, steg, bakl);
                    // Mixes steg into the seed so that different steg values with the same seed
                    // index do not reuse one random stream.
                    const auto s = gv::hashMix (seed, static_cast<std::uint32_t> (steg + 100));
                    check (vl::generate (GetParam(), gen, s), gen);
                }
    }
};

TEST_P (GeneratedLane, IsPlausibleAndLeavesUnusedStepsZero)
{
    const int lane = GetParam();
    forEachPattern (0.3f, [lane] (const vl::Pattern& p, const vl::LaneGen& gen) {
        // Lengths must stay between 3 and maxSteps, and each pattern must hold at least one hit.
        ASSERT_GE (p.length, 3);
        ASSERT_LE (p.length, vl::maxSteps);
        EXPECT_GE (vl::takeCensus (p).hits, 1);
        // Short dense hat cycles can fail every attempt; TickFallsBackToItsLastCandidate covers them.
        if (! (lane == vl::tick && p.length < 16))
        {
            EXPECT_TRUE (vl::isPlausible (lane, p)) << "tathet " << gen.tathet << " steg " << gen.steg;
        }
        // generate leaves fargShift and every nudge at zero; the tests expect no other value from
        // it.
        EXPECT_EQ (p.fargShift, 0.0f);
        // A value-initialised Step serves as the reference: every step from length up to maxSteps
        // must be all zero bytes.
        const vl::Step unused {};
        for (int i = p.length; i < vl::maxSteps; ++i)
            EXPECT_EQ (std::memcmp (&p.steps[static_cast<std::size_t> (i)], &unused, sizeof (vl::Step)), 0) << i;
        for (const auto& step : p.steps)
            EXPECT_EQ (step.nudge, 0);
    });
}

TEST_P (GeneratedLane, PitchesChipsAndFlagsFollowTheLane)
{
    const int lane = GetParam();
    // Allowed pitch offsets indexed by lane number. The first set, for the kick, is never read
    // because the suite starts at lane 1.
    const std::set<int> pitches[] = { { 0 },        { 0, 3, 7, 10, 12 },     { 0 }, { 0 },
                                      { 0, 2, -2 }, { 0, 3, 7, 10, 12, 15 }, { 0 }, { 0, -12 } };

    forEachPattern (0.0f, [lane, &pitches] (const vl::Pattern& p, const vl::LaneGen&) {
        std::set<int> chips;
        for (int i = 0; i < p.length; ++i)
        {
            const auto& step = p.steps[static_cast<std::size_t> (i)];
            EXPECT_TRUE (pitches[lane].contains (step.pitch)) << int (step.pitch);
            chips.insert (step.chip);
            // bakl 0: only the ghost lane plays chips backwards.
            if (lane != vl::spoke)
            {
                EXPECT_FALSE (step.reverse);
            }
            // Accents come only from TICK's library texts.
            if (lane != vl::tick)
            {
                EXPECT_FALSE (step.accent);
            }
            // On BAS, a hit that lands on a quarter step must be a ghost, so the bass never plays
            // firmly on the beat.
            if (lane == vl::bas && step.on && i % 4 == 0)
            {
                EXPECT_TRUE (step.ghost) << "firm bass on the quarter " << i;
            }
        }
        // No cycle uses more than three distinct chip values.
        EXPECT_LE (chips.size(), 3u);
    });
}

// Runs both parameterised tests once for each lane from 1 to numLanes − 1, named after
// vl::laneName.
INSTANTIATE_TEST_SUITE_P (Lanes, GeneratedLane, ::testing::Range (1, vl::numLanes),
                          virltest::named ([] (int lane) { return vl::laneName[(std::size_t) lane]; }));

// Three dense hat steps always give two hits, which no attempt can make plausible: the last
// candidate is kept rather than nothing.
TEST (Generate, TickFallsBackToItsLastCandidate)
{
    for (std::uint32_t seed = 0; seed < 20; ++seed)
    {
        // tathet 1 with steg 3 keeps the requested length of 3 even though the pattern it returns
        // fails the plausibility check.
        const auto p = vl::generate (vl::tick, makeGen (1.0f, 3), seed);
        EXPECT_EQ (p.length, 3);
        EXPECT_EQ (vl::takeCensus (p).hits, 2);
        EXPECT_FALSE (vl::isPlausible (vl::tick, p));
    }
}

TEST (Generate, ReverseFollowsBakl)
{
    int reversed = 0, steps = 0;
    for (std::uint32_t seed = 0; seed < 300; ++seed)
    {
        // bakl 1 at medium tathet with steg 0, over 300 seeds, gives enough steps for a stable
        // ratio.
        const auto p = vl::generate (vl::tick, makeGen (0.5f, 0, 1.0f), seed);
        for (int i = 0; i < p.length; ++i, ++steps)
            reversed += p.steps[static_cast<std::size_t> (i)].reverse;
    }
    // The ratio is taken over every step in the cycle, rests included, and must land within 0.03
    // of 0.8.
    EXPECT_NEAR (reversed / double (steps), 0.8, 0.03);
}

} // namespace
