// The scrolling picture of a lane: steps around the playhead, wrapping, nudges and the played side.
#include "editor/panel/LanePicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The lane's drawing area is 412 px wide from x 368 and 46 px tall, and every expected x below is
// derived from it.
const juce::Rectangle<float> area { 368.0f, 3.0f, 412.0f, 46.0f };
// The tests take the area as 26 steps wide, so one step is about 15.85 px.
const float stepW = 412.0f / 26.0f;
// The playhead sits 27 % into the area, at x ≈ 479.24.
const float playX = 368.0f + 0.27f * 412.0f;

// Builds a view at a position in sixteenths for one lane. The lane's step is the position wrapped
// by the length, so 40 in a length of 3 gives step 1.
vl::View at (float position16, int lane, int length, float gate = 1.0f)
{
    vl::View view;
    view.position16 = position16;
    view.step[(size_t) lane] = std::fmod (position16, (float) length);
    view.gate[(size_t) lane] = gate;
    view.patterns[(size_t) lane].length = length;
    return view;
}

// Offsets from the playhead, in steps, of the bars drawn.
std::vector<float> offsets (const vl::LanePicture& pic)
{
    std::vector<float> out;
    for (int i = 0; i < pic.barCount; ++i)
        out.push_back (std::round ((pic.bars[(size_t) i].x - pic.playX) / pic.stepWidth * 100.0f) / 100.0f);
    return out;
}

TEST (LanePicture, AThreeStepPatternRepeatsOnBothSidesOfThePlayhead)
{
    auto view = at (40.0f, 2, 3); // step 40 mod 3 = 1
    view.patterns[2].steps[0].on = true;
    const auto pic = vl::layOutLane (view, 2, area);
    // Step 0 comes at offsets j with (1 + j) mod 3 == 0, from -7 to 19, inside the area.
    const std::vector<float> want { -7, -4, -1, 2, 5, 8, 11, 14, 17 };
    auto got = offsets (pic);
    std::vector<float> inside;
    // Keeps only offsets whose x lies at least 2 px inside the left edge and 4 px inside the
    // right. Offset -7 lands at about 368.3 and offset 19 at about 780.3, so both drop out and -4
    // to 17 remain.
    for (float j : want)
    {
        const float x = playX + j * stepW;
        if (x >= area.getX() + 2.0f && x <= area.getRight() - 4.0f)
            inside.push_back (j);
    }
    EXPECT_EQ (got, inside);
}

TEST (LanePicture, PlayedStepsDimToAThirdAndTheGateSetsTheAlpha)
{
    auto view = at (16.0f, 4, 16, 0.5f);
    for (auto& s : view.patterns[4].steps)
        s.on = true;
    const auto pic = vl::layOutLane (view, 4, area);
    ASSERT_GT (pic.barCount, 20);
    for (int i = 0; i < pic.barCount; ++i)
    {
        const auto& bar = pic.bars[(size_t) i];
        // Gate 0.5 gives 0.5 × 0.65 + 0.35 = 0.675, and bars left of the playhead take 0.35 of
        // that, about 0.236.
        const float full = 0.5f * 0.65f + 0.35f;
        EXPECT_FLOAT_EQ (bar.alpha, bar.x < pic.playX - 0.01f ? full * 0.35f : full) << bar.x;
    }
}

TEST (LanePicture, ANudgeOfFiftyIsHalfAStepLate)
{
    auto view = at (0.0f, 3, 32); // one cycle spans the whole picture
    view.patterns[3].steps[2].on = true;
    view.patterns[3].steps[2].nudge = 50;
    const auto pic = vl::layOutLane (view, 3, area);
    ASSERT_EQ (pic.barCount, 1);
    // Nudge 50 adds half a step to step 2's offset, putting the bar 2.5 × 15.85 ≈ 39.6 px right of
    // the playhead.
    EXPECT_NEAR (pic.bars[0].x, playX + 2.5f * stepW, 1.0e-3);
}

TEST (LanePicture, HeightsFollowAccentGhostAndPlain)
{
    auto view = at (0.0f, 1, 32);
    auto& steps = view.patterns[1].steps;
    // Going by the labels, the second field marks a ghost and the third an accent.
    steps[0] = { true, false, true };  // accent
    steps[1] = { true, true, false };  // ghost
    steps[2] = { true, false, false }; // plain
    steps[2].reverse = true;
    const auto pic = vl::layOutLane (view, 1, area);
    ASSERT_EQ (pic.barCount, 3);
    // Accent, ghost and plain take 0.86, 0.36 and 0.62 of 38 px, which is 32.68, 13.68 and 23.56.
    // The reverse flag on the plain step changes no height.
    EXPECT_FLOAT_EQ (pic.bars[0].height, 38.0f * 0.86f);
    EXPECT_FLOAT_EQ (pic.bars[1].height, 38.0f * 0.36f);
    EXPECT_FLOAT_EQ (pic.bars[2].height, 38.0f * 0.62f);
    EXPECT_TRUE (pic.bars[2].reverse);
    EXPECT_FLOAT_EQ (pic.bars[0].width, 0.55f * stepW);
}

TEST (LanePicture, GridMarksBarsAndBeatsAndScrollsWithTheFraction)
{
    // Position 15.5 leaves the playhead half a step into step 15. Sixteenth 16 therefore sits 0.5
    // steps ahead and sixteenth 32 sits 16.5 steps ahead.
    const auto pic = vl::layOutLane (at (15.5f, 0, 16), 0, area);
    // Sixteenths 16 and 32 are bar lines, half a step past whole offsets; beats every 4 between.
    std::vector<int> bars, beats;
    for (int i = 0; i < pic.gridCount; ++i)
        (pic.grid[(size_t) i].bar ? bars : beats).push_back (pic.grid[(size_t) i].x);
    EXPECT_EQ (bars, (std::vector<int> { (int) (playX + 0.5f * stepW), (int) (playX + 16.5f * stepW) }));
    // Sixteenth 8 is 7.5 steps back, at x ≈ 360, which is left of the area's edge at 368.
    EXPECT_EQ (beats.size(), 4u) << "sixteenths 12, 20, 24, 28; 8 has scrolled out";
}

TEST (LanePicture, ALengthOfZeroCountsAsOne)
{
    auto view = at (5.0f, 6, 16);
    view.patterns[6].length = 0;
    // The step is set to 0 by hand to match a length of one, where every position wraps to step 0.
    view.step[6] = 0.0f;
    view.patterns[6].steps[0].on = true;
    const auto pic = vl::layOutLane (view, 6, area);
    EXPECT_GT (pic.barCount, 20) << "every visible sixteenth plays step 0";
}

} // namespace
