// The groove as MIDI through the LV2 binary: notes at the same frames whatever the host's block
// size, every note ended, nothing left sounding after a stop, a jump or a loop, and nothing
// allocated on the audio thread to send them.
#include "AudioThreadAudit.h"
#include "HostTestSupport.h"
#include "RunAllocations.h"

#include "host/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <optional>
#include <tuple>

namespace
{

using namespace virltest;

struct NoteEvent
{
    int64_t frame;
    int status, note, velocity;
    bool operator== (const NoteEvent&) const = default;
};

struct MidiRender
{
    std::vector<NoteEvent> events;
    std::vector<float> left; // the main output's left channel
    int allocations = 0;
};

// settings: host values set in a first block, before anything is audited (the framework's
// parameter listeners allocate the first time a host value arrives).
MidiRender renderMidi (const vh::RenderPlan& plan, const std::vector<vh::ParameterSet>& settings = {})
{
    MidiRender out;
    vh::World world;
    std::string error;
    auto instance = makeInstance (world, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << error;
        return out;
    }
    // In real time, as a host plays live: offline the plug-in does its background work on this thread.
    // The state and the host's first values settle before anything is audited.
    vh::BlockEvents first;
    first.parameters = settings;
    EXPECT_TRUE (instance->run (512, first, error)) << error;
    RunAllocations audit;
    instance->setRunObserver (&audit);
    int64_t done = 0;
    const auto sink = [&] (const float* const* channels, int, uint32_t frames) {
        out.left.insert (out.left.end(), channels[0], channels[0] + frames);
        for (const auto& m : instance->outputEvents().midi)
            if (m.bytes.size() == 3 && (m.bytes[0] & 0xe0) == 0x80)
                out.events.push_back ({ done + m.frame, m.bytes[0], m.bytes[1], m.bytes[2] });
        done += frames;
    };
    EXPECT_TRUE (vh::render (*instance, plan, sink, {}, error)) << error;
    instance->setRunObserver (nullptr);
    out.allocations = audit.allocations;
    return out;
}

vh::RenderPlan thirtyTwoBars()
{
    vh::RenderPlan plan;
    plan.tempo = 124.0;
    plan.frames = (int64_t) (32 * 4 * 60.0 / 124.0 * 48000.0);
    return plan;
}

bool isOn (const NoteEvent& e) { return (e.status & 0xf0) == 0x90 && e.velocity > 0; }

// The notes sounding just before frame, by channel and note.
std::map<std::pair<int, int>, int64_t> soundingBefore (const std::vector<NoteEvent>& events, int64_t frame)
{
    std::map<std::pair<int, int>, int64_t> on;
    for (const auto& e : events)
    {
        if (e.frame >= frame)
            break;
        const std::pair key { e.status & 0x0f, e.note };
        if (isOn (e))
            on[key] = e.frame;
        else
            on.erase (key);
    }
    return on;
}

TEST (MidiOut, NotesLandOnTheSameFramesWhateverTheBlockSize)
{
    auto small = thirtyTwoBars();
    small.blocks.size = 64;
    auto random = thirtyTwoBars();
    random.blocks.mode = vh::BlockSizes::Mode::random;
    random.blocks.minimum = 1;
    random.blocks.maximum = 4096;

    auto a = renderMidi (small);
    auto b = renderMidi (random);
    // Events on one frame may come in another order (an off on lane 3 beside an off on lane 6);
    // on one key an off always comes before an on, which the order below keeps.
    for (auto* events : { &a.events, &b.events })
        std::stable_sort (events->begin(), events->end(), [] (const NoteEvent& x, const NoteEvent& y) {
            return std::tie (x.frame, x.status, x.note) < std::tie (y.frame, y.status, y.note);
        });
    const auto ons = std::count_if (a.events.begin(), a.events.end(), isOn);
    EXPECT_GT (ons, 500);
    EXPECT_EQ (a.events.size(), b.events.size());
    const auto [ia, ib] = std::mismatch (a.events.begin(), a.events.end(), b.events.begin(), b.events.end());
    if (ia != a.events.end() && ib != b.events.end())
        ADD_FAILURE() << "a note's frame depends on the groove, not on how the host cuts its blocks: event "
                      << (ia - a.events.begin()) << " is " << std::hex << ia->status << std::dec << " " << ia->note
                      << " " << ia->velocity << " at " << ia->frame << " against " << std::hex << ib->status
                      << std::dec << " " << ib->note << " " << ib->velocity << " at " << ib->frame;
    EXPECT_EQ (a.allocations, 0);
    EXPECT_EQ (b.allocations, 0) << "blocks of changing sizes";

    std::set<int> channels;
    for (const auto& e : a.events)
        channels.insert ((e.status & 0x0f) + 1);
    EXPECT_EQ (*channels.begin(), 1);
    EXPECT_LE (*channels.rbegin(), 8) << "one channel per lane";
    EXPECT_LE (soundingBefore (a.events, small.frames).size(), 8u) << "only the last hits still sound at the end";
}

TEST (MidiOut, AStopAJumpOrALoopLeavesNoNoteSounding)
{
    auto plan = thirtyTwoBars();
    plan.blocks.size = 512;
    // Long notes, so some always sound when the transport moves.
    std::vector<vh::ParameterSet> longNotes;
    for (const char* lane : { "l1_langd", "l2_langd", "l5_langd" })
        longNotes.push_back ({ 0, pluginUri + ":" + lane, 1.0f });
    const std::vector<vh::TransportChange> changes {
        { 8 * 48000, vh::TransportChange::Kind::jump, 100.0 },
        { 16 * 48000, vh::TransportChange::Kind::jump, 2.0 }, // a loop back
        { 24 * 48000, vh::TransportChange::Kind::stop, 0.0 },
    };
    plan.changes = changes;
    plan.frames = 30 * 48000;

    const auto out = renderMidi (plan, longNotes);
    for (const auto& change : changes)
    {
        // The cut leaves with the sound of the change, as late as the reported latency.
        const auto at = change.frame + 64;
        const auto before = soundingBefore (out.events, at);
        const auto after = soundingBefore (out.events, at + 1);
        for (const auto& [key, began] : before)
            if (const auto it = after.find (key); it != after.end() && it->second == began)
                ADD_FAILURE() << "channel " << key.first + 1 << " note " << key.second << " hangs past the change at frame "
                              << change.frame << " (heard at " << at << ")";
    }
    EXPECT_TRUE (soundingBefore (out.events, plan.frames).empty()) << "notes sounding after the stop";
    EXPECT_EQ (out.allocations, 0);
}

// Where a kick begins to sound: the first sample past a whisper after 10 ms of silence. What sounds
// at the very start is the tail of a kick from before.
std::vector<int64_t> kickStarts (const std::vector<float>& x)
{
    std::vector<int64_t> starts;
    int quiet = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const bool heard = std::abs (x[i]) > 1.0e-3f;
        if (heard && quiet >= 480)
            starts.push_back ((int64_t) i);
        quiet = heard ? 0 : quiet + 1;
    }
    return starts;
}

struct BlockCase
{
    const char* name;
    int size; // 0: random sizes from 1 to 4096
};

class NoteAndSound : public testing::TestWithParam<BlockCase>
{
};

// A host moves every output earlier by the latency the plug-in reports, so a note must leave
// exactly as late as the sound it stands for, in every block size.
TEST_P (NoteAndSound, EveryKickNoteLeavesWithItsSound)
{
    auto plan = thirtyTwoBars();
    plan.frames = 16 * 48000;
    if (GetParam().size > 0)
        plan.blocks.size = GetParam().size;
    else
    {
        plan.blocks.mode = vh::BlockSizes::Mode::random;
        plan.blocks.minimum = 1;
        plan.blocks.maximum = 4096;
    }
    // No record noise either: only the kick may break the silence.
    std::vector<vh::ParameterSet> kickAlone { { 0, pluginUri + ":k_langd", 0.0f }, { 0, pluginUri + ":skiva", 0.0f } };
    for (int lane = 1; lane < 8; ++lane)
        kickAlone.push_back ({ 0, pluginUri + ":l" + std::to_string (lane) + "_tyst", 1.0f });

    const auto out = renderMidi (plan, kickAlone);
    const auto starts = kickStarts (out.left);
    std::vector<int64_t> notes;
    for (const auto& e : out.events)
        if (isOn (e))
            notes.push_back (e.frame);
    ASSERT_GE (notes.size(), 30u) << "a kick on every beat";
    EXPECT_EQ (notes.size(), starts.size()) << "one note for every kick heard";
    for (const auto note : notes)
    {
        const auto nearest = std::min_element (starts.begin(), starts.end(), [note] (int64_t a, int64_t b) {
            return std::abs (a - note) < std::abs (b - note);
        });
        ASSERT_NE (nearest, starts.end());
        EXPECT_LE (std::abs (*nearest - note), 2) << "the note at frame " << note << ", its kick at " << *nearest;
    }
    EXPECT_EQ (out.allocations, 0);
}

INSTANTIATE_TEST_SUITE_P (Blocks, NoteAndSound,
                          testing::Values (BlockCase { "one", 1 }, BlockCase { "latencyLess1", 63 },
                                           BlockCase { "latency", 64 }, BlockCase { "latencyPlus1", 65 },
                                           BlockCase { "b256", 256 }, BlockCase { "b4096", 4096 },
                                           BlockCase { "random", 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
