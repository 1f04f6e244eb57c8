/*
 * Unit tests for vl::Engine's core: the command queue's capacity, reading the published view, the
 * step playhead restart, preparing twice, restoring a roll, ignoring unknown commands and reading
 * the custom groove. Every test gets a fresh engine prepared at 48 kHz and drives it through
 * chunk(), which renders into two fixed 256-sample buffers at 124 BPM. Posted commands only take
 * effect once a chunk drains the queue, so tests post first and render afterwards. Each test then
 * checks what the engine exposes: its view, roll, seeds and flags.
 */
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

struct EngineFixture : testing::Test
{
    // The constructor runs once per test, so no state carries over between tests.
    EngineFixture() { engine->prepare (48000.0, 5); }

    // n must not exceed 256, the length of left and right.
    void chunk (int n = 256, bool playing = true, double ppq = 0.0)
    {
        engine->processChunk (params, 124.0, ppq, playing, left, right, n);
    }

    std::unique_ptr<vl::Engine> engine = std::make_unique<vl::Engine>();
    vl::EngineParams params;
    float left[256] {};
    float right[256] {};
};

TEST_F (EngineFixture, QueueKeeps255CommandsAndDropsTheRest)
{
    int accepted = 0;
    // 300 posts overfill the queue; post returns false once 255 commands are waiting.
    for (int i = 0; i < 300; ++i)
        accepted += engine->post ({ vl::SetBookmark, 0, i, i }) ? 1 : 0;
    EXPECT_EQ (accepted, 255);

    // Rendering one chunk drains the queue.
    chunk();
    // The drain freed every slot: the queue takes 255 again.
    accepted = 0;
    for (int i = 0; i < 300; ++i)
        accepted += engine->post ({ vl::SetBookmark, 0, i, i }) ? 1 : 0;
    EXPECT_EQ (accepted, 255);
}

TEST_F (EngineFixture, ReadViewOnAQuietEngineSucceedsAtOnce)
{
    // A ppq of 2.0 is 2 quarters × 4 = 8 sixteenths, the value expected in position16.
    chunk (100, true, 2.0);
    bool called = false;
    EXPECT_TRUE (engine->readView ([&] (const vl::View& v) {
        called = true;
        EXPECT_FLOAT_EQ (v.position16, 8.0f);
        EXPECT_TRUE (v.playing);
        for (int lane = 0; lane < vl::numLanes; ++lane)
            EXPECT_GE (v.patterns[(size_t) lane].length, 1);
    }));
    EXPECT_TRUE (called);
}

TEST_F (EngineFixture, StepPlayheadRestartsOnTheOne)
{
    params.ettanBars = 4;
    // 64 + 1.25 = 65.25 quarters, which is 261 sixteenths, 5 past 256, so every lane's step should
    // be 5 mod its pattern length.
    chunk (16, true, 64.0 / 4.0 * 4.0 + 1.25); // sixteenth 261 = 5 past the restart at 256
    engine->readView ([] (const vl::View& v) {
        for (int lane = 0; lane < vl::numLanes; ++lane)
        {
            const float len = (float) v.patterns[(size_t) lane].length;
            EXPECT_FLOAT_EQ (v.step[(size_t) lane], std::fmod (5.0f, len));
        }
    });
}

TEST_F (EngineFixture, PrepareTwiceKeepsTheFirstPatterns)
{
    const auto before = engine->currentRoll();
    engine->prepare (44100.0, 10);
    for (int lane = 0; lane < vl::numLanes; ++lane)
        EXPECT_EQ (std::memcmp (&before.lanes[(size_t) lane].basePattern,
                                &engine->currentRoll().lanes[(size_t) lane].basePattern, sizeof (vl::Pattern)),
                   0);
    // A second prepare keeps the patterns but still flags a relocation for the next chunk.
    EXPECT_TRUE (engine->relocatesNext());
}

TEST_F (EngineFixture, RestoreRollTakesLanesSeedsBarsAndSeedAll)
{
    vl::RollSnapshot snapshot {};
    for (int lane = 0; lane < vl::numLanes; ++lane)
    {
        auto& l = snapshot.lanes[lane];
        l.basePattern.length = 5 + lane;
        l.basePattern.steps[0].on = true;
        l.basePattern.steps[0].chip = (std::uint16_t) (100 + lane);
        l.seed = 1000u + (unsigned) lane;
        l.baseBar = 40 + lane;
    }
    snapshot.seedAll = 0xC0FFEE;
    // Some bars of play first: mutations fill the lanes' memories and the relocation is done.
    for (auto& lane : params.lanes)
        lane.drift = 0.9f;
    for (int i = 0; i < 2000; ++i)
        chunk (256, true, i * 256 * 124.0 / 60.0 / 48000.0);
    ASSERT_FALSE (engine->relocatesNext());
    int remembered = 0;
    for (const auto& lane : engine->currentRoll().lanes)
        remembered += lane.memory.count;
    ASSERT_GT (remembered, 0);

    engine->setRestoreSnapshot (snapshot);
    engine->post ({ vl::RestoreRoll, 0, 0, 0 });
    // A stopped chunk is enough to drain the RestoreRoll command.
    chunk (64, false);

    EXPECT_EQ (engine->variantSeed(), 0xC0FFEEu);
    EXPECT_EQ (engine->lastMutatedBar(), -1);
    EXPECT_TRUE (engine->relocatesNext());
    for (int lane = 0; lane < vl::numLanes; ++lane)
    {
        const auto& l = engine->currentRoll().lanes[(size_t) lane];
        EXPECT_EQ (l.basePattern.length, 5 + lane);
        // The restored base pattern also becomes the current one, and each lane's memory of
        // mutations is emptied.
        EXPECT_EQ (l.currentPattern.steps[0].chip, 100 + lane);
        EXPECT_EQ (l.laneSeed, 1000u + (unsigned) lane);
        EXPECT_EQ (l.baseBar, 40 + lane);
        EXPECT_EQ (l.memory.count, 0);
    }
    const auto published = engine->publishedRoll();
    EXPECT_EQ (std::memcmp (&published, &snapshot, sizeof (snapshot)), 0);
}

TEST_F (EngineFixture, UnknownCommandsAndKickVariantsAreIgnored)
{
    const auto before = engine->currentRoll();
    // The first two command types are unknown and the next two are NextLane posts; none may change
    // a byte of the roll.
    engine->post ({ 7, 0, 1, 0 });
    engine->post ({ -1, 0, 1, 0 });
    engine->post ({ vl::NextLane, 0, 77, 0 });
    engine->post ({ vl::NextLane, 8, 77, 0 });
    chunk();
    EXPECT_EQ (std::memcmp (&before, &engine->currentRoll(), sizeof (before)), 0);
}

TEST_F (EngineFixture, DnaSevenReadsTheLiveCustomGroove)
{
    std::array<float, 48> groove {};
    groove[3] = 0.25f;
    engine->setCustomDna (groove);
    // The engine's groove reflects the most recent setCustomDna call, not the first one.
    EXPECT_EQ (engine->liveCustomGroove()[3], 0.25f);
    groove[3] = -0.5f;
    engine->setCustomDna (groove);
    EXPECT_EQ (engine->liveCustomGroove()[3], -0.5f);
}

} // namespace
