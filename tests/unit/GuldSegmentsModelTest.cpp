// The GULD recording's segment hand-over run through every order in which the three threads'
// steps can meet: the message thread brings segments and frees those given back, the audio
// thread takes, publishes, writes, writes its oldest afresh and gives memory back when the length
// shrinks, and a reader (an export, the ghost refresh) finds a segment and copies from it. No
// order may let a reader touch freed memory or take overwritten frames for the ones it asked for.
#include "TestSupport.h"

#include "family/GuldSegments.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace
{

// The same steps with four slots: what the walk checks does not depend on how many there are.
using Model = gv::SegmentHandOverOf<4>;

// One run's world. The segments are never really freed, only marked, so a step that would touch
// freed memory is caught rather than undefined. Each segment's first peak byte stands for its
// frames: the index whose frames the audio thread last wrote into it.
struct World
{
    Model& handOver;
    std::array<gv::GuldSegment, 2>& segments;
    std::array<bool, 2> freed {};
    std::string failure;

    // The audio thread's.
    gv::GuldSegment* first = nullptr;
    gv::GuldSegment* second = nullptr;
    gv::GuldSegment* givenBack = nullptr;
    // The owner's.
    std::array<gv::GuldSegment*, 2> collected {};
    int collectedCount = 0;
    // Frames of the indices below this are written (the recording's write position).
    int written = 0;
    // The reader's.
    bool asked = false;
    const gv::GuldSegment* found = nullptr;
    int copied = -1;
    bool good = false;

    void fail (const std::string& what)
    {
        if (failure.empty())
            failure = what;
    }
    int idOf (const gv::GuldSegment* s) const { return s == &segments[0] ? 0 : 1; }
    void touch (const gv::GuldSegment* s, const char* who)
    {
        if (s != nullptr && freed[(size_t) idOf (s)])
            fail (std::string (who) + " touched a freed segment");
    }
    void writeFrames (gv::GuldSegment* s, int index)
    {
        touch (s, "the audio thread");
        if (s != nullptr)
            s->peaks[0] = (std::uint8_t) index;
        written = index + 1;
    }
};

using Step = std::function<void (World&)>;

// Brings both segments, then takes back and frees what the audio thread gave back.
const std::vector<Step> owner {
    [] (World& w) { w.handOver.offer (&w.segments[0]); },
    [] (World& w) { w.handOver.offer (&w.segments[1]); },
    [] (World& w) {
        if (auto* s = w.handOver.collectReturned())
            w.collected[(size_t) w.collectedCount++] = s;
    },
    [] (World& w) {
        if (w.collectedCount > 0 && w.handOver.noReaders())
            for (int i = 0; i < w.collectedCount; ++i)
                w.freed[(size_t) w.idOf (w.collected[(size_t) i])] = true;
    },
};

// Frames of index 0, then of index 1 (in fresh memory, or in the oldest written afresh when none
// was brought yet), then a shorter length gives index 0's segment back.
const std::vector<Step> audio {
    [] (World& w) { w.first = w.handOver.takeSpare(); },
    [] (World& w) {
        if (w.first != nullptr)
            w.handOver.publish (w.first, 0);
    },
    [] (World& w) { w.writeFrames (w.first, 0); },
    [] (World& w) {
        w.second = w.handOver.takeSpare();
        if (w.second == nullptr && w.first != nullptr)
        {
            w.second = w.handOver.unpublish (0);
            w.first = nullptr;
        }
    },
    [] (World& w) {
        if (w.second != nullptr)
            w.handOver.publish (w.second, 1);
    },
    [] (World& w) { w.writeFrames (w.second, 1); },
    [] (World& w) {
        if (w.first != nullptr)
            w.givenBack = w.handOver.unpublish (0);
    },
    [] (World& w) {
        if (w.givenBack != nullptr)
            w.handOver.giveBack (w.givenBack);
    },
};

// Reads the frames of index 0, once they are written.
const std::vector<Step> reader {
    [] (World& w) {
        w.asked = w.written > 0;
        w.handOver.beginRead();
    },
    [] (World& w) { w.found = w.asked ? w.handOver.find (0) : nullptr; },
    [] (World& w) {
        w.touch (w.found, "a reader");
        if (w.found != nullptr)
            w.copied = w.found->peaks[0];
    },
    [] (World& w) {
        w.touch (w.found, "a reader");
        w.good = w.found != nullptr && Model::stillHolds (w.found, 0);
    },
    [] (World& w) {
        w.handOver.endRead();
        if (w.good && w.copied != 0)
            w.fail ("a read took frames of another stretch for its own");
    },
};

// Empties the hand-over for the next run.
void clear (Model& handOver, std::array<gv::GuldSegment, 2>& segments)
{
    handOver.takeAllPublished ([] (gv::GuldSegment*) {});
    while (handOver.reclaimSpare() != nullptr)
    {
    }
    while (handOver.collectReturned() != nullptr)
    {
    }
    for (auto& s : segments)
    {
        s.index.store (gv::GuldSegment::unused);
        s.peaks[0] = 99;
    }
}

TEST (GuldSegmentsModel, NoOrderReadsFreedMemoryOrOverwrittenFrames)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // One thread runs every order itself: nothing here for a sanitizer to see, and under one the
    // millions of orders take many minutes.
    GTEST_SKIP();
#endif
    Model handOver;
    std::array<gv::GuldSegment, 2> segments;
    const std::array<const std::vector<Step>*, 3> programs { &owner, &audio, &reader };
    long runs = 0, goodReads = 0, frees = 0;
    std::array<size_t, 3> at {};
    std::string order;

    std::function<void()> walk = [&] {
        bool any = false;
        for (size_t p = 0; p < programs.size(); ++p)
        {
            if (at[p] == programs[p]->size())
                continue;
            any = true;
            ++at[p];
            order.push_back ("oar"[p]);
            walk();
            order.pop_back();
            --at[p];
            if (HasFatalFailure())
                return;
        }
        if (any)
            return;

        ++runs;
        clear (handOver, segments);
        World world { handOver, segments };
        std::array<size_t, 3> next {};
        for (const char side : order)
        {
            const auto p = (size_t) (side == 'o' ? 0 : side == 'a' ? 1 : 2);
            (*programs[p])[next[p]++](world);
        }
        goodReads += world.good ? 1 : 0;
        frees += world.freed[0] || world.freed[1] ? 1 : 0;
        ASSERT_TRUE (world.failure.empty()) << world.failure << " in the order " << order
                                            << " (o = owner, a = audio thread, r = reader)";
    };
    walk();

    EXPECT_EQ (runs, 3063060) << "every merge of 4 owner, 8 audio and 5 reader steps";
    // The walk means something only if many of its orders read good frames and free memory.
    EXPECT_GT (goodReads, 10000) << "of " << runs;
    EXPECT_GT (frees, 10000) << "of " << runs;
}

} // namespace
