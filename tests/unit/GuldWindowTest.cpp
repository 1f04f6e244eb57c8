// The timeline's arithmetic: the following selection, ÅTERKALLA's choice, the strip mapping and the peak columns.
#include "family/GuldWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr std::uint64_t minute = 2'880'000; // frames at 48 kHz

struct Follow
{
    const char* what;
    double bpm;
    std::uint64_t written, capacity;
    std::uint64_t start, end;
};

class Following : public testing::TestWithParam<Follow>
{
};

TEST_P (Following, IsTheLast32BarsOrWhatTheRingHolds)
{
    const auto& c = GetParam();
    // The window is built from frames written and capacity first, so the clamp to the oldest frame
    // in the seventh case comes from the window, not from the selection.
    const auto s = gv::followingSelection (gv::recordingWindow (c.written, c.capacity), rate, c.bpm);
    EXPECT_EQ (s.start, c.start) << c.what;
    EXPECT_EQ (s.end, c.end) << c.what;
}

// 32 bars of four beats are 128 beats: 64 s at 120 bpm, and 192 s (9,216,000 frames) at 40 bpm. 30
// bpm and NaN are held at those 192 s, while 41 bpm gives 7680/41 ≈ 187.32 s, or 8,991,220 frames.
// In the seventh case the ring holds only 2 of the 3 minutes, so the start stops at minute 1.
INSTANTIATE_TEST_SUITE_P (
    Tempi, Following,
    testing::Values (
        Follow { "120 bpm: the last 64 s", 120.0, 20 * minute, 10 * minute, 20 * minute - 3'072'000, 20 * minute },
        Follow { "30 bpm: the last 192 s", 30.0, 20 * minute, 10 * minute, 20 * minute - 9'216'000, 20 * minute },
        Follow { "40 bpm is slow: 192 s", 40.0, 20 * minute, 10 * minute, 20 * minute - 9'216'000, 20 * minute },
        Follow { "41 bpm: 7680 / 41 s", 41.0, 20 * minute, 10 * minute, 20 * minute - 8'991'220, 20 * minute },
        Follow { "a tempo that is no number counts as slow", std::nan (""), 20 * minute, 10 * minute,
                 20 * minute - 9'216'000, 20 * minute },
        Follow { "a short recording: from its start", 120.0, 1'000'000, 10 * minute, 0, 1'000'000 },
        Follow { "never before the oldest frame", 30.0, 3 * minute, 2 * minute, minute, 3 * minute },
        Follow { "nothing recorded", 120.0, 0, 10 * minute, 0, 0 }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

// Slots carry a position and a valid flag; chosen is the slot index expected from recallChoice, or
// −1 when none qualifies.
struct Recall
{
    const char* what;
    std::vector<gv::BookmarkSlot> slots;
    gv::Selection selection;
    int chosen;
};

class RecallChoice : public testing::TestWithParam<Recall>
{
};

TEST_P (RecallChoice, TakesTheLatestInsideElseTheLatestAnywhere)
{
    const auto& c = GetParam();
    EXPECT_EQ (gv::recallChoice (c.slots, c.selection), c.chosen) << c.what;
}

// In the first case 300 is the latest position inside 50..500, so slot 1 beats the 900 in slot 2.
// In the second case nothing lies in 400..500, so the 900 in slot 1 is the latest overall.
INSTANTIATE_TEST_SUITE_P (
    Cases, RecallChoice,
    testing::Values (
        Recall { "the latest inside wins over a later one outside",
                 { { 100, true }, { 300, true }, { 900, true } },
                 { 50, 500 },
                 1 },
        Recall { "none inside: the latest overall", { { 100, true }, { 900, true }, { 300, true } }, { 400, 500 }, 1 },
        Recall {
            "both ends belong to the selection", { { 200, true }, { 500, true }, { 501, true } }, { 200, 500 }, 1 },
        Recall { "an invalid slot is never chosen", { { 300, false }, { 200, true } }, { 0, 1000 }, 1 },
        Recall { "a tie goes to the lower slot", { { 10, true }, { 400, true }, { 400, true } }, { 0, 1000 }, 1 },
        Recall { "a tie outside too", { { 10, false }, { 700, true }, { 700, true } }, { 0, 100 }, 1 },
        Recall { "no valid bookmark: nothing", { { 100, false }, { 200, false } }, { 0, 1000 }, -1 },
        Recall { "no slots at all", {}, { 0, 1000 }, -1 },
        Recall {
            "an empty selection still finds one exactly on it", { { 250, true }, { 900, true } }, { 250, 250 }, 0 }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (StripMapping, ARingNotYetFullFillsOnlyTheLeftPart)
{
    const auto w = gv::recordingWindow (minute, 10 * minute); // one minute of ten recorded
    // The window spans the full ten-minute capacity even with one minute written. A strip at x =
    // 10 with width 1000 therefore gives 100 px a minute, and x = 60 maps back to half a minute.
    EXPECT_DOUBLE_EQ (gv::xOfPosition (w, 0, 10.0, 1000.0), 10.0);
    EXPECT_DOUBLE_EQ (gv::xOfPosition (w, minute, 10.0, 1000.0), 110.0) << "the newest frame, a tenth in";
    EXPECT_EQ (gv::positionAtX (w, 60.0, 10.0, 1000.0), minute / 2);
    EXPECT_EQ (gv::positionAtX (w, 900.0, 10.0, 1000.0), minute) << "right of the recording: the newest frame";
    EXPECT_EQ (gv::positionAtX (w, -50.0, 10.0, 1000.0), 0u);
}

TEST (StripMapping, AFullRingSpansTheStripFromTheOldestFrame)
{
    // With 25 minutes written into a 10-minute ring, the oldest kept frame is at minute 15.
    const auto w = gv::recordingWindow (25 * minute, 10 * minute);
    EXPECT_EQ (w.oldest, 15 * minute);
    EXPECT_DOUBLE_EQ (gv::xOfPosition (w, 15 * minute, 0.0, 1000.0), 0.0);
    EXPECT_DOUBLE_EQ (gv::xOfPosition (w, 25 * minute, 0.0, 1000.0), 1000.0);
    EXPECT_LT (gv::xOfPosition (w, 14 * minute, 0.0, 1000.0), 0.0) << "older than the ring: left of the strip";
    // x = 500 is halfway through minutes 15..25, while x = 2000 clamps to the newest frame.
    EXPECT_EQ (gv::positionAtX (w, 500.0, 0.0, 1000.0), 20 * minute);
    EXPECT_EQ (gv::positionAtX (w, 2000.0, 0.0, 1000.0), 25 * minute);
}

// A window of 16 peak blocks drawn on 8 columns: two blocks a column.
struct PeakFixture : testing::Test
{
    // One peak byte stands for 1024 frames, so the ring holds 16,384 frames and each of the 8
    // columns covers 2048 of them.
    static constexpr std::uint64_t blocks = 16, capacity = blocks * 1024;
    // Indexed by absolute block number; 64 bytes cover every block these tests write.
    std::vector<std::uint8_t> everyBlock = std::vector<std::uint8_t> (64, 0);
    std::array<std::uint8_t, 8> columns {};

    // Block b gets value v, as the recorder writes it when b completes.
    void complete (std::uint64_t b, std::uint8_t v) { everyBlock[(size_t) b] = v; }

    // What the timeline hands over: the bytes from the window's oldest block on.
    void draw (const gv::RecordingWindow& window)
    {
        // The span starts at the block holding the oldest frame, oldest / 1024.
        gv::peakColumns (std::span (everyBlock).subspan ((size_t) (window.oldest / 1024)), window, columns);
    }
};

TEST_F (PeakFixture, BeforeTheRingFillsOnlyCompleteBlocksShowAndTheRestIsEmpty)
{
    for (std::uint64_t b = 0; b < 5; ++b)
        complete (b, (std::uint8_t) (10 * (b + 1)));
    complete (5, 200); // a stale byte where the block under way will go: not complete, not shown
    // Blocks 0..4 are complete, and each column shows the largest complete block it touches. So
    // column 0 gives max(10, 20) and column 2 shows only block 4's 50.
    draw (gv::recordingWindow (5 * 1024 + 300, capacity));
    EXPECT_EQ (columns, (std::array<std::uint8_t, 8> { 20, 40, 50, 0, 0, 0, 0, 0 }));
}

TEST_F (PeakFixture, AWrappedRingShowsTheOldestLeftAndTheNewestRight)
{
    // Blocks 0..20 completed; 21 under way. Blocks 5..20 are the window, 5 partly out of it already.
    for (std::uint64_t b = 0; b <= 20; ++b)
        complete (b, (std::uint8_t) b);
    // Oldest is 21·1024 + 100 − 16·1024 = 5·1024 + 100, so the span starts at block 5.
    draw (gv::recordingWindow (21 * 1024 + 100, capacity));
    // Column k covers frames from oldest (5·1024 + 100) on: it touches the blocks 5 + 2k .. 7 + 2k,
    // the last column only complete ones up to 20.
    EXPECT_EQ (columns, (std::array<std::uint8_t, 8> { 7, 9, 11, 13, 15, 17, 19, 20 }));
}

TEST_F (PeakFixture, NothingRecordedDrawsNothing)
{
    std::fill (everyBlock.begin(), everyBlock.end(), 255);
    // 1000 frames fill no block, so none is complete and the 255s stay hidden.
    draw (gv::recordingWindow (1000, capacity));
    EXPECT_EQ (columns, (std::array<std::uint8_t, 8> {}));
    draw (gv::recordingWindow (0, 0));
    EXPECT_EQ (columns, (std::array<std::uint8_t, 8> {}));
}

} // namespace
