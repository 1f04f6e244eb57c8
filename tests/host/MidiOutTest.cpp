// The groove as MIDI through the LV2 binary: notes at the same frames whatever the host's block
// size, every note ended, nothing left sounding after a stop, a jump or a loop, and nothing
// allocated on the audio thread to send them.
#include "AudioThreadAudit.h"
#include "HostTestSupport.h"
#include "RunAllocations.h"

#include "host/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    const auto sink = [&] (const float* const*, int, uint32_t frames) {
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
        const auto before = soundingBefore (out.events, change.frame);
        const auto after = soundingBefore (out.events, change.frame + 1);
        for (const auto& [key, began] : before)
            if (const auto it = after.find (key); it != after.end() && it->second == began)
                ADD_FAILURE() << "channel " << key.first + 1 << " note " << key.second << " hangs past the change at frame "
                              << change.frame;
    }
    EXPECT_TRUE (soundingBefore (out.events, plan.frames).empty()) << "notes sounding after the stop";
    EXPECT_EQ (out.allocations, 0);
}

} // namespace
