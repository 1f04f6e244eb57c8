// The groove as live MIDI: the notes that go out are the hits the engine fired, at their samples,
// and nothing is left sounding whatever the host does.
#include "TestSupport.h"

#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace
{

// The sample rate for every block in this file. The frame counts and the ppq advance in block()
// depend on it.
constexpr double rate = 48000.0;

// One fired hit or one note-on: lane, absolute frame, velocity.
using Note = std::tuple<int, std::int64_t, int>;

// Collects the hits the engine fires through its probe callback, as lane, absolute frame and
// velocity. Those hits are the reference the emitted MIDI is compared against.
struct FiredLog
{
    std::vector<Note> notes;
    // A static function that receives a void* context, so it can be stored as the callback in the
    // engine's probe. The context must point to a FiredLog that outlives the probe.
    static void fired (void* context, const vl::Engine::Pending& hit, std::int64_t sample)
    {
        // Scales velocity to MIDI's 0–127 and clamps it to at least 1, because a note-on with
        // velocity 0 is read as a note-off. For example, 0.5 becomes 63.
        const int velocity = std::clamp ((int) (hit.velocity * 127.0f), 1, 127);
        static_cast<FiredLog*> (context)->notes.emplace_back (hit.lane, sample, velocity);
    }
};

// Plays blocks as a host does and reads the notes back out of the MIDI buffer.
struct MidiHost
{
    // The play head is attached before prepareToPlay. The transport starts playing at 124 BPM from
    // ppq 0.
    MidiHost()
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, 4096);
        midi.ensureSize (2048); // what the smallest host wrapper reserves
        position.setBpm (124.0);
        position.setIsPlaying (true);
        position.setPpqPosition (0.0);
    }

    // Runs one host callback of n frames, either processed or bypassed. It then reads every note
    // from the MIDI buffer, tracking which keys are sounding.
    void block (int n, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer (2, n);
        midi.clear();
        head.position = position;
        {
            // The audit covers only the processor call, so the map and vector inserts below are
            // not counted as audio-thread allocations.
            const virltest::AudioThreadAudit audit;
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            allocations += audit.allocations();
        }
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            // MIDI channels count from 1 and lanes from 0, so channel 1 is lane 0.
            const int lane = message.getChannel() - 1;
            const auto at = frame + m.samplePosition;
            // Every event must fall inside the block that produced it.
            ASSERT_LT (m.samplePosition, n);
            if (message.isNoteOn())
            {
                // Keys are lane and note number. A second note-on before its note-off, or a
                // note-off with no note-on, fails the test.
                EXPECT_EQ (on.count ({ lane, message.getNoteNumber() }), 0u) << "a note started twice";
                on[{ lane, message.getNoteNumber() }] = at;
                notes.emplace_back (lane, at, message.getVelocity());
            }
            else if (message.isNoteOff())
                EXPECT_EQ (on.erase ({ lane, message.getNoteNumber() }), 1u) << "a note ended that never began";
        }
        // The frame always advances. ppq moves only while playing, by bpm / 60 / rate per frame:
        // at 124 BPM, 256 frames add about 0.011 quarters.
        frame += n;
        if (position.getIsPlaying())
            position.setPpqPosition (*position.getPpqPosition() + n * 124.0 / 60.0 / rate);
    }

    void play (double seconds, juce::Random& random)
    {
        // Block sizes are random, from 1 to 64 or from 1 to 4096 with even odds. This catches
        // logic tied to block boundaries. The last block may run past the end.
        for (const auto end = frame + (std::int64_t) (seconds * rate); frame < end;)
            block (1 + random.nextInt (random.nextBool() ? 64 : 4096));
    }

    VirlProcessor processor;
    virltest::ScriptedPlayHead head;
    juce::AudioPlayHead::PositionInfo position;
    juce::MidiBuffer midi;
    std::int64_t frame = 0;
    // Holds each sounding lane/note pair with the absolute frame its note-on left, so the tests
    // can check how long it has been held.
    std::map<std::pair<int, int>, std::int64_t> on; // sounding notes and when they began
    std::vector<Note> notes;
    // Summed across every audited block; the tests expect zero.
    int allocations = 0;
};

TEST (GrooveMidi, ThirtyTwoBarsOfNotesAreTheHitsFiredAtTheirSamples)
{
    MidiHost host;
    FiredLog log;
    log.notes.reserve (100000); // the log grows on the audio thread, under the allocation audit
    host.notes.reserve (100000);
    // The probe is set as context, an unused null slot and the callback. It is cleared after
    // playing so the engine never calls into the log once it is gone.
    host.processor.getEngine().probe = { &log, nullptr, &FiredLog::fired };
    juce::Random random (124);
    // 32 bars of four beats at 124 BPM, about 61.9 seconds.
    host.play (32 * 4 * 60.0 / 124.0, random);
    host.processor.getEngine().probe = {};

    // Each note leaves as late as its sound, by the latency the host makes up for; the hits of the
    // last frames are still on their way.
    std::vector<Note> expected;
    // Each fired hit is expected latencySamples later. Hits whose shifted frame falls at or beyond
    // the last frame played could not have been sent yet.
    for (const auto& [lane, sample, velocity] : log.notes)
        if (sample + VirlProcessor::latencySamples < host.frame)
            expected.emplace_back (lane, sample + VirlProcessor::latencySamples, velocity);
    // At least 500 notes, so the comparison cannot pass on near-empty lists.
    ASSERT_GT (expected.size(), 500u);
    EXPECT_EQ (host.notes, expected) << "every hit a note on its lane's channel, at its sample, with its velocity";
    EXPECT_EQ (host.allocations, 0);
    // Notes still open at the end must have begun less than two seconds earlier, so none hangs.
    for (const auto& [key, began] : host.on)
        EXPECT_LT (host.frame - began, (std::int64_t) (rate * 2.0)) << "lane " << key.first << " note " << key.second;
}

struct Interruption
{
    const char* what;
    std::function<void (MidiHost&)> act;
};

// Whatever stops, moves or replaces the groove ends every note it left sounding at once.
TEST (GrooveMidi, NothingIsLeftSounding)
{
    // Each interruption changes the host or processor and then runs one 256-frame block, so the
    // processor sees the change.
    const std::vector<Interruption> interruptions {
        { "the transport stops", [] (MidiHost& h) { h.position.setIsPlaying (false); h.block (256); } },
        { "a jump", [] (MidiHost& h) { h.position.setPpqPosition (4096.0 * 4.0); h.block (256); } },
        { "a loop back", [] (MidiHost& h) { h.position.setPpqPosition (8.0); h.block (256); } },
        { "a bypass", [] (MidiHost& h) { h.block (256, true); } },
        { "a deactivation", [] (MidiHost& h) {
             h.processor.releaseResources();
             h.processor.prepareToPlay (rate, 4096);
             h.block (256);
         } },
        { "a preset", [] (MidiHost& h) { h.processor.applyPreset (21); h.block (256); } },
    };
    for (const auto& cut : interruptions)
    {
        // A fresh host for each interruption, so one case cannot leave notes for the next.
        MidiHost host;
        // Long notes, so some are always sounding when the groove is interrupted.
        for (int lane = 0; lane < 8; ++lane)
            if (auto* length = host.processor.parameters().getParameter (vl::lid (lane, "langd")))
                length->setValueNotifyingHost (1.0f);
        juce::Random random (7);
        host.play (6.0, random);
        // Up to 400 extra 64-frame blocks, to reach a moment where at least one note is sounding.
        for (int tries = 0; tries < 400 && host.on.empty(); ++tries)
            host.block (64);
        ASSERT_FALSE (host.on.empty()) << cut.what;
        const auto before = host.on;
        const auto at = host.frame;
        cut.act (host);
        // A key that was sounding before the cut may still be open only if it was struck again at
        // or after the interruption frame. An earlier start means the note was never ended.
        for (const auto& [key, began] : before)
            if (const auto it = host.on.find (key); it != host.on.end())
                EXPECT_GE (it->second, at) << cut.what << ": lane " << key.first << " note " << key.second << " hangs";
        EXPECT_EQ (host.allocations, 0) << cut.what;
    }
}

// The queue alone, fed as the processor feeds it: what leaves, and at which frame.
struct Sent
{
    std::int64_t frame;
    bool on;
    int note;
    bool operator== (const Sent&) const = default;
};

struct Feed
{
    std::function<void (vl::GrooveMidi&, std::int64_t blockStart)> act; // at the start of a block
    std::int64_t at = 0;                                                  // the block it acts in
};

// Drives a bare vl::GrooveMidi, with a 64-frame delay, over fixed-size blocks of 4096-frame runs
// or longer. Each feed runs in the block holding its frame, and every message is recorded with its
// absolute frame.
std::vector<Sent> sendThrough (int blockSize, std::int64_t frames, const std::vector<Feed>& feeds)
{
    vl::GrooveMidi midi;
    // Every note-on leaves 64 frames after its hit: a hit at frame 10 sounds at 74.
    midi.setDelay (64);
    juce::MidiBuffer buffer;
    buffer.ensureSize (2048);
    std::vector<Sent> sent;
    for (std::int64_t start = 0; start < frames; start += blockSize)
    {
        buffer.clear();
        // Each block needs beginBlock before any hit, cut or drop, and endBlock after them, the
        // order the processor uses.
        midi.beginBlock (buffer, blockSize);
        for (const auto& feed : feeds)
            if (feed.at >= start && feed.at < start + blockSize)
                feed.act (midi, feed.at - start);
        midi.endBlock();
        for (const auto m : buffer)
        {
            const auto message = m.getMessage();
            sent.push_back ({ start + m.samplePosition, message.isNoteOn(), message.getNoteNumber() });
        }
    }
    return sent;
}

// A test note 36 with velocity 100 and the given length in sixteenths.
vl::HitNote kick (int length = 1) { return { 0, 36, 100, length }; }

struct QueueCase
{
    const char* name;
    int block;
    std::vector<Feed> feeds;
    std::vector<Sent> expected;
};

class GrooveMidiQueue : public testing::TestWithParam<QueueCase>
{
};

TEST_P (GrooveMidiQueue, SendsAsLateAsTheSoundAndNeverOutOfOrder)
{
    const auto& c = GetParam();
    EXPECT_EQ (sendThrough (c.block, 4096, c.feeds), c.expected);
}

// A sixteenth of 1000 frames: a note of one sixteenth lasts 900.
const auto hitAt = [] (int length = 1) {
    // A sixteenth of 1000 frames: a hit at frame 10 gives note-on 74 and note-off 974, 900 frames
    // later.
    return [length] (vl::GrooveMidi& m, std::int64_t offset) { m.hit (kick (length), (int) offset, 1000.0); };
};
// Passes the offset within the block, so the cut applies at that frame.
const auto cutAt = [] (vl::GrooveMidi& m, std::int64_t offset) { m.cutAll ((int) offset); };
// Takes no frame, unlike cutAt, so its messages appear at the block's own position.
const auto dropNow = [] (vl::GrooveMidi& m, std::int64_t) { m.dropAll(); };

// A cut at 512 ends the note at 576, delayed like the hit. A note due off at 964 ends there even
// though the cut comes at 1000. The hit at 992 would sound at 1056, but the drop at 1024 removes
// it first. A drop at 320 ends the sounding note at 320 itself, with no delay.
INSTANTIATE_TEST_SUITE_P (
    Cases, GrooveMidiQueue,
    testing::Values (
        QueueCase { "acrossOneFrameBlocks", 1, { { hitAt(), 10 } }, { { 74, true, 36 }, { 974, false, 36 } } },
        QueueCase { "pastTheBlockEnd", 64, { { hitAt(), 10 } }, { { 74, true, 36 }, { 974, false, 36 } } },
        QueueCase { "cutEndsTheNoteWhereItsSoundStops", 256, { { hitAt(), 0 }, { cutAt, 512 } },
                    { { 64, true, 36 }, { 576, false, 36 } } },
        QueueCase { "aNoteDueBeforeTheCutEndsOnItsOwnFrame", 4096, { { hitAt(), 0 }, { cutAt, 1000 } },
                    { { 64, true, 36 }, { 964, false, 36 } } },
        QueueCase { "aHitRightAfterACutSounds", 4096, { { hitAt (4), 0 }, { cutAt, 100 }, { hitAt(), 100 } },
                    { { 64, true, 36 }, { 164, false, 36 }, { 164, true, 36 }, { 1064, false, 36 } } },
        QueueCase { "restruckKeyEndsFirst", 4096, { { hitAt (4), 0 }, { hitAt(), 500 } },
                    { { 64, true, 36 }, { 564, false, 36 }, { 564, true, 36 }, { 1464, false, 36 } } },
        QueueCase { "aDropLeavesNoWaitingNote", 32, { { hitAt(), 0 }, { hitAt(), 992 }, { dropNow, 1024 } },
                    { { 64, true, 36 }, { 964, false, 36 } } },
        QueueCase { "aDropEndsWhatSounds", 32, { { hitAt (4), 0 }, { dropNow, 320 } },
                    { { 64, true, 36 }, { 320, false, 36 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (GrooveMidiQueue, AStoppedTransportCuttingEveryFrameNeverFillsTheQueue)
{
    std::vector<Feed> feeds;
    for (std::int64_t f = 0; f < 4096; ++f)
        feeds.push_back ({ f % 7 == 0 ? std::function<void (vl::GrooveMidi&, std::int64_t)> (hitAt()) : cutAt, f });
    // Runs 64 + 1000 frames past the last feed, enough for the last note's delay and its 900
    // frames to pass.
    const auto sent = sendThrough (1, 4096 + 64 + 1000, feeds); // the last note ends too
    const auto ons = std::count_if (sent.begin(), sent.end(), [] (const Sent& s) { return s.on; });
    // Hits fall on frames 0, 7, … 4095: (4096 + 6) / 7 = 586 note-ons.
    EXPECT_EQ (ons, (4096 + 6) / 7) << "every hit still leaves";
    EXPECT_EQ ((long) sent.size(), 2 * ons) << "and ends";
}

} // namespace
