// The groove as live MIDI in Ardour 7, headless, as LV2 and VST3: a second MIDI track records the
// VIRL track's MIDI output while the transport rolls, and the take holds the hits.
#include "ArdourFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{

using namespace virltest;

constexpr double recordSeconds = 3.0;
constexpr double beatsPerSecond = 2.0; // Ardour's 120 BPM
constexpr int kickNote = 36;

// One note of the take as session.lua's "record-midi" step prints it.
struct RecordedNote
{
    int channel = 0, number = 0, velocity = 0;
    double start = 0.0, length = 0.0; // beats from the take's start
};

std::vector<RecordedNote> recordedNotes (const ArdourRun& run)
{
    std::vector<RecordedNote> notes;
    for (const auto& f : run.lines)
        if (f.size() == 6 && f[0] == "note")
            notes.push_back ({ std::stoi (f[1]), std::stoi (f[2]), std::stoi (f[3]), std::stod (f[4]), std::stod (f[5]) });
    return notes;
}

// A note ends after 90 % of a whole number of sixteenths (the hit's length), where the same key
// starts again, or where the take ends (the note-offs sent at the stop come after the recording).
bool endsAsSent (const RecordedNote& n, const std::vector<RecordedNote>& take, double takeBeats)
{
    constexpr double tolerance = 2.0 / 1920.0; // two of Ardour's ticks
    constexpr double sixteenthHeld = 0.9 * 0.25;
    const double end = n.start + n.length;
    const double sixteenths = std::round (n.length / sixteenthHeld);
    if (sixteenths >= 1.0 && std::abs (n.length - sixteenths * sixteenthHeld) < tolerance)
        return true;
    if (std::abs (end - takeBeats) < tolerance)
        return true;
    return std::any_of (take.begin(), take.end(), [&] (const RecordedNote& m) {
        return m.channel == n.channel && m.number == n.number && std::abs (m.start - end) < tolerance;
    });
}

class ArdourMidiOut : public ArdourFormat
{
};

TEST_P (ArdourMidiOut, ARecordedTakeHoldsEveryLaneOnItsChannelAndTheKickOnEveryBeat)
{
    const auto result = run ("midi", GetParam(), "new,record-midi:" + std::to_string (recordSeconds));
    ASSERT_TRUE (result.done());
    const auto take = result.first ("take");
    ASSERT_EQ (take.size(), 3u) << "nothing was recorded";
    const double takeBeats = std::stod (take[2]) / 48000.0 * beatsPerSecond;
    EXPECT_GT (takeBeats, 4.0) << "the take should last about as long as the transport rolled";

    const auto notes = recordedNotes (result);
    std::set<int> channels;
    std::vector<double> kicks;
    for (const auto& n : notes)
    {
        SCOPED_TRACE (testing::Message() << "channel " << n.channel << " note " << n.number << " at beat " << n.start);
        channels.insert (n.channel);
        EXPECT_GE (n.velocity, 1);
        EXPECT_LE (n.velocity, 127);
        EXPECT_TRUE (endsAsSent (n, notes, takeBeats)) << "ends after " << n.length << " beats";
        if (n.channel == 1)
        {
            EXPECT_EQ (n.number, kickNote) << "KICK plays one note";
            kicks.push_back (n.start);
        }
    }
    EXPECT_EQ (channels, (std::set<int> { 1, 2, 3, 4, 5, 6, 7, 8 })) << "each lane on its own channel, all of them playing";

    // The default groove's kick: on every beat the take covers, as late as its sound. Ardour does not
    // move a plug-in that follows its transport by the latency, so notes and audio both come the
    // 64 samples of VIRL's latency late; a take holds positions in ticks of 1/1920 beat (12.5
    // samples here), so one tick either way.
    constexpr double latencyBeats = 64.0 / 48000.0 * beatsPerSecond;
    constexpr double oneTick = 1.0 / 1920.0 + 1.0e-9;
    std::sort (kicks.begin(), kicks.end());
    std::vector<double> beats;
    for (int beat = 0; beat < takeBeats - 0.05; ++beat)
        beats.push_back (beat);
    ASSERT_EQ (kicks.size(), beats.size()) << "one kick per beat";
    for (size_t i = 0; i < kicks.size(); ++i)
        EXPECT_NEAR (kicks[i], beats[i] + latencyBeats, oneTick)
            << "kick " << i << " off by " << (kicks[i] - beats[i]) * 48000.0 / beatsPerSecond << " samples";
}

INSTANTIATE_TEST_SUITE_P (Ardour, ArdourMidiOut, testing::Values ("LV2", "VST3"), formatName);

} // namespace
