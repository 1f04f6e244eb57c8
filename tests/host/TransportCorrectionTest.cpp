// Hosts whose position is off now and then through the LV2 binary: Qtractor's (time:beat the beat
// within the bar), blocks of up to 2048 frames, blocks lost to an overloaded machine. Every kick is
// struck once, as a note and as sound, and a loop still plays its downbeat.
#include "HostTestSupport.h"

#include "host/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using namespace virltest;

constexpr double rate = 48000.0;
constexpr double bpm = 124.0;
const double framesPerBeat = rate * 60.0 / bpm;

struct Heard
{
    std::vector<int64_t> kickNotes; // frames of KICK's note-ons
    int notes = 0;                  // note-ons of every lane
    std::vector<float> left;        // the main output's left channel
};

Heard play (const vh::RenderPlan& plan)
{
    Heard out;
    vh::World world;
    std::string error;
    auto instance = makeInstance (world, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << error;
        return out;
    }
    int64_t blockStart = 0;
    const auto sink = [&] (const float* const* channels, int, uint32_t frames) {
        blockStart = (int64_t) out.left.size();
        out.left.insert (out.left.end(), channels[0], channels[0] + frames);
    };
    // Only after a block the plug-in ran: a lost block's silence brings no MIDI of its own.
    const auto ran = [&] (int64_t) {
        for (const auto& m : instance->outputEvents().midi)
            if (m.bytes.size() == 3 && (m.bytes[0] & 0xf0) == 0x90 && m.bytes[2] > 0)
            {
                ++out.notes;
                if (m.bytes[0] == 0x90)
                    out.kickNotes.push_back (blockStart + m.frame);
            }
    };
    EXPECT_TRUE (vh::render (*instance, plan, sink, ran, error)) << error;
    return out;
}

// KICK alone, short, without the record's crackle: each strike begins with the kick's click.
std::vector<vh::TimedParameter> kickAlone()
{
    std::vector<vh::TimedParameter> sets { { 0, pluginUri + ":skiva", 0.0f }, { 0, pluginUri + ":k_langd", 0.0f } };
    for (int lane = 1; lane < 8; ++lane)
        sets.push_back ({ 0, pluginUri + ":l" + std::to_string (lane) + "_tyst", 1.0f, vh::ValueType::boolValue });
    return sets;
}

struct Gap
{
    int64_t at, frames;
};

// Where the kick is struck in the sound: its click makes the steepest edges the output has (a kick
// body's edges are some forty times smaller), and comes again only with another strike. A lost block's silence
// is no part of what the plug-in played: its stream runs on across the gap.
std::vector<int64_t> strikes (const std::vector<float>& x, const std::vector<Gap>& gaps)
{
    std::vector<float> played;
    std::vector<int64_t> frameOf;
    for (int64_t i = 0; i < (int64_t) x.size(); ++i)
        if (std::none_of (gaps.begin(), gaps.end(), [i] (const Gap& g) { return i >= g.at && i < g.at + g.frames; }))
        {
            played.push_back (x[(size_t) i]);
            frameOf.push_back (i);
        }
    float steepest = 0.0f;
    for (size_t i = 1; i < played.size(); ++i)
        steepest = std::max (steepest, std::abs (played[i] - played[i - 1]));
    std::vector<int64_t> at;
    int64_t last = -1000000;
    for (size_t i = 1; i < played.size(); ++i)
        if (std::abs (played[i] - played[i - 1]) > 0.25f * steepest)
        {
            if ((int64_t) i - last > 240) // a click's edges lie within 5 ms; a strike that close shows in MIDI
                at.push_back (frameOf[i]);
            last = (int64_t) i;
        }
    return at;
}

// Strikes closer to the one before than half a beat: a kick struck again.
int struckAgain (const std::vector<int64_t>& frames)
{
    int n = 0;
    for (size_t i = 1; i < frames.size(); ++i)
        n += frames[i] - frames[i - 1] < (int64_t) (framesPerBeat / 2) ? 1 : 0;
    return n;
}

struct Host
{
    const char* name;
    vh::PositionStyle style;
    uint32_t block;
    bool xruns;
};

class UnsteadyHost : public testing::TestWithParam<Host>
{
};

TEST_P (UnsteadyHost, StrikesEveryKickOnceAndLoopsToTheDownbeat)
{
    const auto c = GetParam();
    vh::RenderPlan plan;
    plan.tempo = bpm;
    plan.style = c.style;
    plan.blocks.size = c.block;
    plan.frames = (int64_t) (20.0 * rate);
    plan.parameters = kickAlone();
    // At bar 6 the host loops back to bar 2.
    const int64_t loopAt = (int64_t) (24 * framesPerBeat);
    plan.changes.push_back ({ loopAt, vh::TransportChange::Kind::jump, 2.0 });
    std::vector<Gap> gaps;
    if (c.xruns)
        // One to three blocks lost now and then, as on a loaded machine: the host's clock runs on.
        for (int i = 0; i < 12; ++i)
        {
            gaps.push_back ({ (int64_t) ((0.7 + 1.53 * i) * rate), (int64_t) c.block * (1 + i % 3) });
            plan.changes.push_back ({ gaps.back().at, vh::TransportChange::Kind::skip, (double) gaps.back().frames });
        }

    const auto heard = play (plan);
    const auto struck = strikes (heard.left, gaps);
    EXPECT_EQ (struckAgain (heard.kickNotes), 0) << c.name << ": kick notes struck twice";
    EXPECT_EQ (struckAgain (struck), 0) << c.name << ": kicks struck twice in the sound";
    // A beat of 20 s at 124 BPM, one kick each (the loop adds nothing: it replaces beats).
    const auto beats = (int64_t) (plan.frames / framesPerBeat);
    EXPECT_NEAR ((double) heard.kickNotes.size(), (double) beats, 1.0) << c.name;
    EXPECT_NEAR ((double) struck.size(), (double) heard.kickNotes.size(), 1.0) << c.name;

    // The loop's downbeat: a kick within one block (and what an xrun moved) of the jump.
    const auto after = std::find_if (heard.kickNotes.begin(), heard.kickNotes.end(),
                                     [&] (int64_t f) { return f >= loopAt; });
    ASSERT_NE (after, heard.kickNotes.end());
    EXPECT_LT (*after - loopAt, (int64_t) c.block) << c.name << ": the loop's downbeat";

    // The whole groove plays as from a host that is never off: a position that stood still within
    // the beat would play only what falls on the beat.
    plan.parameters.clear();
    auto steady = plan;
    steady.style = vh::PositionStyle::everyBlock;
    steady.changes.resize (1); // the loop, no lost blocks
    const auto groove = play (plan), reference = play (steady);
    EXPECT_NEAR (groove.notes, reference.notes, 0.03 * reference.notes) << c.name << ": notes of every lane";
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, UnsteadyHost,
    testing::Values (Host { "Qtractor256", vh::PositionStyle::beatWithinBar, 256, false },
                     Host { "Qtractor1024", vh::PositionStyle::beatWithinBar, 1024, false },
                     Host { "Qtractor2048", vh::PositionStyle::beatWithinBar, 2048, false },
                     Host { "Qtractor256Xruns", vh::PositionStyle::beatWithinBar, 256, true },
                     Host { "Qtractor1024Xruns", vh::PositionStyle::beatWithinBar, 1024, true },
                     Host { "Qtractor2048Xruns", vh::PositionStyle::beatWithinBar, 2048, true },
                     Host { "EveryBlock2048Xruns", vh::PositionStyle::everyBlock, 2048, true }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
