/*
 * Drives vl::Engine directly in 256-frame chunks at 48 kHz and records every hit it schedules
 * through the engine's probe callback, along with its offset within the sixteenth. The fixture
 * sets the transport for each chunk, and setPattern installs patterns through the restore-snapshot
 * path. The tests then check the start on the downbeat, silent lanes, the kick's fixed timing and
 * velocities, offset bounds, bar restarts for odd pattern lengths, priority inside a crowded band,
 * tolerance of host position errors, and that stopping clears the queue.
 */
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace
{

// hits and offsets grow together, so offsets[i] belongs to hits[i].
struct Log
{
    std::vector<vl::Engine::Pending> hits;
    std::vector<float> offsets;
    // Static with a void* context to fit the probe's callback; c is the Log given as the probe's
    // first member.
    static void scheduled (void* c, const vl::Engine::Pending& p, float offset16)
    {
        static_cast<Log*> (c)->hits.push_back (p);
        static_cast<Log*> (c)->offsets.push_back (offset16);
    }
};

struct SchedulingFixture : testing::Test
{
    SchedulingFixture()
    {
        engine->prepare (48000.0, 5);
        engine->probe = { &log, &Log::scheduled, nullptr };
        // Every lane is audible at 0.6; at niva 0 a lane schedules nothing.
        for (auto& lane : params.lanes)
            lane.niva = 0.6f;
    }

    void play (double fromPpq, double quarters, double bpm = 120.0)
    {
        // Quarters covered by one 256-frame chunk: at 120 bpm, 256 * 2 / 48000 ≈ 0.01067, so one
        // quarter takes 94 chunks, each starting where the previous one ended.
        const double perChunk = 256 * bpm / 60.0 / 48000.0;
        for (double q = 0.0; q < quarters; q += perChunk)
            engine->processChunk (params, bpm, fromPpq + q, true, left, right, 256);
    }

    // One step per character: '.' is a rest, anything else is on, and step i plays chip i + 1.
    void setPattern (int lane, const char* steps)
    {
        vl::Pattern p;
        p.length = (int) std::strlen (steps);
        for (int i = 0; i < p.length; ++i)
        {
            p.steps[(size_t) i].on = steps[i] != '.';
            p.steps[(size_t) i].chip = (std::uint16_t) (i + 1);
        }
        // Through the restore path, as a saved project would bring it in; it lands at the next chunk.
        if (! staged)
            staged = engine->publishedRoll();
        staged->lanes[lane].basePattern = p;
        staged->lanes[lane].seed = 1;
        staged->lanes[lane].baseBar = 0;
        engine->setRestoreSnapshot (*staged);
        engine->post ({ vl::RestoreRoll, 0, 0, 0 });
    }

    // Empty until the first setPattern.
    std::optional<vl::RollSnapshot> staged;

    std::unique_ptr<vl::Engine> engine = std::make_unique<vl::Engine>();
    vl::EngineParams params;
    Log log;
    float left[256] {}, right[256] {};
};

TEST_F (SchedulingFixture, StartAtZeroBeginsWithTheDownbeat)
{
    play (0.0, 1.0);
    ASSERT_FALSE (log.hits.empty());
    EXPECT_EQ (log.hits.front().sixteenth, 0u);
    EXPECT_EQ (engine->bar.load(), 0);
    EXPECT_EQ (engine->historyDepth(), 1) << "bar 0's bar work ran through the relocation";
}

TEST_F (SchedulingFixture, SilentLanesScheduleNothingAndKeepTheirLastChip)
{
    params.lanes[3].tyst = true;
    params.lanes[4].niva = 0.0f;
    play (0.0, 16.0);
    for (const auto& h : log.hits)
    {
        EXPECT_NE (h.lane, 3);
        EXPECT_NE (h.lane, 4);
    }
    // Lane 3 was muted from the start, so it never had a chip to remember.
    EXPECT_EQ (engine->lastChipOf (3), -1);
}

TEST_F (SchedulingFixture, KickNeverMovesNorTakesAccents)
{
    params.svang = 1.2f;
    params.dna = 3;
    play (0.0, 64.0);
    int kicks = 0;
    for (size_t i = 0; i < log.hits.size(); ++i)
        if (log.hits[i].lane == 0)
        {
            ++kicks;
            EXPECT_EQ (log.offsets[i], 0.0f);
            const float v = log.hits[i].velocity;
            // Only the three base levels are allowed: no accent and no band reduction may scale
            // the kick.
            EXPECT_TRUE (v == 1.0f || v == 0.78f || v == 0.38f) << v;
        }
    EXPECT_GT (kicks, 0);
}

TEST_F (SchedulingFixture, OffsetsStayInsideTheirSixteenth)
{
    params.svang = 1.2f;
    params.dna = 3;
    play (0.0, 64.0);
    for (size_t i = 0; i < log.hits.size(); ++i)
    {
        // Even at swing 1.2 with dna 3, no hit leaves ±0.45 of its sixteenth.
        EXPECT_GE (log.offsets[i], -0.45f);
        EXPECT_LE (log.offsets[i], 0.45f);
    }
}

TEST_F (SchedulingFixture, TheOneRestartsOddLengthsEveryFourBars)
{
    params.ettanBars = 4;
    for (auto& lane : params.lanes)
        lane.drift = 0.0f;
    // ettanBars 4 means a restart every 4 × 16 = 64 sixteenths. Nine bars are 144 sixteenths, so
    // the list runs 0, 7 … 63, restarts at 64 and 128, and ends at 142. With drift 0 the pattern
    // stays as written, and ghost hits are left out.
    setPattern (2, "x......"); // KLICK, 7 steps, one hit on step 0
    play (0.0, 4.0 * 9);
    std::vector<std::uint32_t> klick;
    for (const auto& h : log.hits)
        if (h.lane == 2 && ! h.ghost)
            klick.push_back (h.sixteenth);
    // Steps restart at 64 and 128; in between every 7th sixteenth.
    const std::vector<std::uint32_t> expected { 0,  7,  14, 21, 28,  35,  42,  49,  56,  63,  64, 71,
                                                78, 85, 92, 99, 106, 113, 120, 127, 128, 135, 142 };
    ASSERT_GE (klick.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (klick[i], expected[i]) << i;
}

TEST_F (SchedulingFixture, CrowdedBandGivesWayByPriority)
{
    for (auto& lane : params.lanes)
        lane.drift = 0.0f;
    params.svang = 0.0f;
    for (const int lane : { 0, 1, 3, 6 })
        params.lanes[(size_t) lane].tyst = true;
    // KLICK, RÖST, TON, SPÖKE all in band 1, all on every step.
    for (const int lane : { 2, 4, 5, 7 })
        setPattern (lane, "xxxxxxxxxxxxxxxx");
    // Two quarters cover sixteenths 0 to 7; sixteenth 5 is a step where all four lanes strike
    // together.
    play (0.0, 2.0);
    std::map<int, float> velocity;
    for (const auto& h : log.hits)
        if (h.sixteenth == 5)
            velocity[h.lane] = h.velocity;
    ASSERT_EQ (velocity.size(), 4u);
    EXPECT_FLOAT_EQ (velocity[2], 0.78f);        // KLICK, priority 3
    EXPECT_FLOAT_EQ (velocity[4], 0.78f);        // RÖST, priority 5
    // Of the four lanes in one band, the two of lowest priority are scaled by 0.7, and the other
    // two keep 0.78.
    EXPECT_FLOAT_EQ (velocity[5], 0.78f * 0.7f); // TON, priority 6
    EXPECT_FLOAT_EQ (velocity[7], 0.78f * 0.7f); // SPÖKE, priority 7
}

// A host's position that strays from where steady play puts it: a correction (rounding, a block or
// a few lost ones) keeps every sixteenth once and in order; a loop plays sixteenths again, a jump ahead
// leaves a gap.
struct PositionError
{
    const char* name;
    // Shift of the host position in quarters, and whether repeated sixteenths or a gap are
    // expected.
    double quarters;
    bool repeats, leavesAGap;
};

class HostPositionError : public SchedulingFixture, public testing::WithParamInterface<PositionError>
{
};

TEST_P (HostPositionError, StrikesEachSixteenthOnceUnlessTheHostJumps)
{
    const auto c = GetParam();
    params.svang = 0.0f;
    // With only the kick playing every step, each sixteenth should appear exactly once when
    // nothing goes wrong.
    for (int lane = 1; lane < vl::numLanes; ++lane)
        params.lanes[(size_t) lane].tyst = true;
    setPattern (0, "xxxxxxxxxxxxxxxx");
    // Eight quarters at 120 bpm cover sixteenths 0 to 31.
    play (0.0, 8.0, 120.0);
    // The host nudges tempo and position together.
    play (engine->expectedPosition() + c.quarters, 4.0, 121.0);

    std::map<std::uint32_t, int> times;
    for (const auto& h : log.hits)
        ++times[h.sixteenth];
    ASSERT_FALSE (times.empty());
    const bool repeated = std::any_of (times.begin(), times.end(), [] (const auto& t) { return t.second > 1; });
    // A gap means the span of distinct sixteenths is wider than their count, for example 0 to 31
    // followed by 48 onward.
    const bool gap = times.rbegin()->first - times.begin()->first + 1 != times.size();
    EXPECT_EQ (repeated, c.repeats) << c.name;
    EXPECT_EQ (gap, c.leavesAGap) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostPositionError,
                          testing::Values (PositionError { "RoundingBehind", -0.04, false, false },
                                           PositionError { "RoundingAhead", 0.04, false, false },
                                           PositionError { "BlocksBehind", -0.3, false, false },
                                           PositionError { "BlocksAhead", 0.3, false, false },
                                           PositionError { "LoopBackABeat", -1.0, true, false },
                                           PositionError { "JumpAheadABar", 4.0, false, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SchedulingFixture, StoppingEmptiesThePendingQueue)
{
    play (0.0, 2.0);
    // A short stopped chunk is enough to empty everything still pending.
    engine->processChunk (params, 120.0, 2.0, false, left, right, 64);
    EXPECT_EQ (engine->pendingHits(), 0);
    const auto count = log.hits.size();
    // A second stopped chunk shows that nothing new is scheduled while the transport is stopped.
    engine->processChunk (params, 120.0, 2.0, false, left, right, 256);
    EXPECT_EQ (log.hits.size(), count) << "nothing is scheduled while stopped";
}

} // namespace
