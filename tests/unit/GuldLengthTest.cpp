// GULD takes a new length while audio runs, in any host: what was recorded stays, sample for
// sample, with its hits, the audio thread neither allocates nor waits for it, and a shorter length
// gives its memory back.
#include "TestSupport.h"

#include "family/GuldRecorder.h"
#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include "plugin/RecordedStretch.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

struct Take
{
    VirlProcessor processor;
    std::vector<float> left, right; // everything played, as the host heard it
    int allocations = 0, locks = 0;

    Take()
    {
        processor.prepareToPlay (rate, block);
        bringMemory();
    }

    gv::GuldRecorder& recorder() { return processor.getEngine().recorder; }

    // The timer's ticks, as a host's message thread runs them while audio plays.
    void bringMemory()
    {
        for (int tick = 0; tick < 12; ++tick)
            processor.backgroundTick (juce::Time::getMillisecondCounter());
    }

    void play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (2048); // what the smallest host wrapper reserves for the notes VIRL sends
        for (int done = 0; done < (int) (seconds * rate); done += block)
        {
            {
                const virltest::AudioThreadAudit audit;
                midi.clear();
                processor.processBlock (buffer, midi);
                allocations += audit.allocations();
                locks += audit.locks();
            }
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        }
    }

    void setMinutesIndex (int index)
    {
        auto* p = processor.parameters().getParameter ("guldmin");
        p->setValueNotifyingHost (p->convertTo0to1 ((float) index));
        bringMemory();
    }

    // Every frame GULD holds equals what was played, to the 16-bit step.
    void expectHeldAsPlayed (const char* when)
    {
        const auto held = recorder().window();
        ASSERT_EQ (held.end, left.size()) << when << ": every frame played while the transport ran";
        const auto n = (int) (held.end - held.begin);
        std::vector<float> l ((size_t) n), r ((size_t) n);
        ASSERT_TRUE (recorder().readFrames (held.begin, n, l.data(), r.data())) << when;
        int wrong = 0;
        for (int i = 0; i < n; ++i)
        {
            const auto f = (size_t) held.begin + (size_t) i;
            wrong += std::lround (l[(size_t) i] * 32767.0f) != std::lround (std::clamp (left[f], -1.0f, 1.0f) * 32767.0f);
            wrong += std::lround (r[(size_t) i] * 32767.0f) != std::lround (std::clamp (right[f], -1.0f, 1.0f) * 32767.0f);
        }
        EXPECT_EQ (wrong, 0) << when;
    }
};

TEST (GuldLength, ANewLengthWhilePlayingKeepsWhatWasRecorded)
{
    Take take;
    take.setMinutesIndex (0); // 5 minutes
    take.play (20.0);
    const auto hits = take.recorder().eventCount();
    ASSERT_GT (hits, 50u);
    const auto firstHit = take.recorder().events()[0];
    take.expectHeldAsPlayed ("5 minutes");

    take.setMinutesIndex (2); // 20 minutes, while audio runs
    EXPECT_EQ (take.recorder().capacity(), gv::GuldRecorder::framesFor (20, rate));
    take.play (6.0);
    take.expectHeldAsPlayed ("lengthened to 20 minutes");
    EXPECT_EQ (take.recorder().window().begin, 0u) << "nothing heard was lost";
    EXPECT_GT (take.recorder().eventCount(), hits) << "the hit log goes on";
    EXPECT_EQ (take.recorder().events()[0].position, firstHit.position) << "and keeps its first hits";
    const auto memoryLong = take.recorder().memoryHeld();

    take.setMinutesIndex (0); // back to 5 minutes
    take.play (2.0);
    take.bringMemory();
    take.expectHeldAsPlayed ("shortened to 5 minutes");
    EXPECT_EQ (take.recorder().window().begin, 0u) << "less than 5 minutes was recorded, all of it stays";
    EXPECT_LT (take.recorder().memoryHeld(), memoryLong / 3) << "the memory of the longer ring is given back";

    EXPECT_EQ (take.allocations, 0) << "the audio thread never allocates for a new length";
    EXPECT_EQ (take.locks, 0) << "nor waits for one";
}

// A shorter length than what was recorded keeps the newest of it; the recorder's own arithmetic at
// a low rate, where minutes are quick to fill.
TEST (GuldLength, AShorterLengthKeepsTheNewestFrames)
{
    gv::GuldRecorder recorder;
    constexpr double slow = 1024.0;
    recorder.prepare (10, slow, 0);
    virltest::supplyRecorder (recorder);
    const auto valueOf = [] (std::uint64_t f) { return (float) ((f * 7919) % 20000) / 20000.0f - 0.5f; };
    std::vector<float> l (1000), r (1000);
    const auto writeUpTo = [&] (std::uint64_t end) {
        for (auto f = recorder.writePos(); f < end;)
        {
            const int n = (int) std::min<std::uint64_t> (1000, end - f);
            for (int i = 0; i < n; ++i)
                l[(size_t) i] = r[(size_t) i] = valueOf (f + (std::uint64_t) i);
            recorder.recordBlock (l.data(), r.data(), n, true);
            f += (std::uint64_t) n;
        }
    };
    const auto expectNewest = [&] (std::uint64_t frames, const char* when) {
        const auto held = recorder.window();
        EXPECT_EQ (held.end - held.begin, frames) << when;
        std::vector<float> a ((size_t) frames), b ((size_t) frames);
        ASSERT_TRUE (recorder.readFrames (held.begin, (int) frames, a.data(), b.data())) << when;
        for (std::uint64_t i = 0; i < frames; i += 997)
            ASSERT_NEAR (a[(size_t) i], valueOf (held.begin + i), 1.0e-4f) << when << ", frame " << held.begin + i;
    };

    writeUpTo (9 * 60 * 1024);
    expectNewest (9 * 60 * 1024, "nine minutes into a ten-minute ring");
    recorder.setLength (5, 0);
    writeUpTo (recorder.writePos() + 10);
    expectNewest (gv::GuldRecorder::framesFor (5, slow), "five of them kept");
    recorder.setLength (20, 0);
    virltest::supplyRecorder (recorder);
    writeUpTo (recorder.writePos() + 60 * 1024);
    const auto held = recorder.window();
    EXPECT_GE (held.end - held.begin, gv::GuldRecorder::framesFor (5, slow) + 60 * 1024)
        << "a longer ring fills from what the shorter one kept";
    expectNewest (held.end - held.begin, "lengthened again");
}

// The audio thread writes, a reader copies the newest seconds and the message thread changes the
// length back and forth, all at once: no one waits for another, and every frame a read says it
// got is the frame that was written there. Under ThreadSanitizer this also shows the threads meet
// only where they mean to.
TEST (GuldLength, WriterReaderAndLengthChangesMeetWithoutWaiting)
{
    gv::GuldRecorder recorder;
    constexpr double slow = 4096.0; // a segment is 64 s: the oldest are written afresh quickly
    recorder.prepare (1, slow, 0);
    virltest::supplyRecorder (recorder);
    const auto valueOf = [] (std::uint64_t f) { return (float) ((f * 7919) % 30000) / 30000.0f - 0.5f; };

    std::atomic<bool> stop { false };
    std::atomic<long> goodReads { 0 }, wrongFrames { 0 };
    std::thread audio ([&] {
        std::vector<float> l (256), r (256);
        for (std::uint64_t f = 0; ! stop.load();)
        {
            for (int i = 0; i < 256; ++i)
                l[(size_t) i] = r[(size_t) i] = valueOf (f + (std::uint64_t) i);
            recorder.recordBlock (l.data(), r.data(), 256, true);
            f += 256;
        }
    });
    std::thread reader ([&] {
        std::vector<float> l (4096), r (4096);
        while (! stop.load())
        {
            const auto held = recorder.window();
            if (held.end - held.begin < 4096)
                continue;
            const auto first = held.end - 4096 - (held.end - held.begin - 4096) / 2;
            if (! recorder.readFrames (first, 4096, l.data(), r.data()))
                continue;
            ++goodReads;
            for (int i = 0; i < 4096; ++i)
                if (std::abs (l[(size_t) i] - valueOf (first + (std::uint64_t) i)) > 1.0e-4f)
                    ++wrongFrames;
        }
    });
    for (int round = 0; round < 60; ++round)
    {
        recorder.setLength (round % 2 == 0 ? 20 : 1, 0);
        recorder.supply();
        std::this_thread::sleep_for (std::chrono::milliseconds (15));
    }
    stop = true;
    audio.join();
    reader.join();
    EXPECT_GT (goodReads.load(), 0);
    EXPECT_EQ (wrongFrames.load(), 0) << "a read took frames written afresh for the ones it asked for";
    EXPECT_GT (recorder.writePos(), 3 * gv::segmentFrames) << "the oldest memory was written afresh";
}

// A source that stops in the middle of a chop until it is let go, as a slow disk or a preempted
// pool thread would.
class HeldUpSource final : public vl::StereoSource
{
public:
    HeldUpSource (const vl::StereoSource& s, std::promise<void>& reading, std::shared_future<void> letGo)
        : inner (s), started (reading), release (std::move (letGo))
    {}
    int frames() const override { return inner.frames(); }
    void read (int first, int n, float* left, float* right) const override
    {
        inner.read (first, n, left, right);
        if (first == 0)
        {
            started.set_value();
            release.wait();
        }
    }

private:
    const vl::StereoSource& inner;
    std::promise<void>& started;
    std::shared_future<void> release;
};

// A host preparing again (a new block size, a new rate) while the ghost refresh reads the recording
// goes on at once: it never waits for the reader, and the reader reads on without harm.
TEST (GuldLength, PrepareNeverWaitsForAReaderOfTheRecording)
{
    Take take;
    take.play (3.0);
    std::promise<void> reading, letGo;
    std::thread ghost ([&] {
        const vl::RecordedStretch newest (take.recorder(), 30.0);
        const HeldUpSource held (newest, reading, letGo.get_future().share());
        std::vector<float> l ((size_t) held.frames()), r ((size_t) held.frames());
        for (int first = 0; first < held.frames(); first += 1024)
            held.read (first, std::min (1024, held.frames() - first), l.data() + first, r.data() + first);
    });
    reading.get_future().wait();
    auto prepared = std::async (std::launch::async, [&] {
        take.processor.prepareToPlay (rate, 256);
        take.processor.prepareToPlay (44100.0, 256); // a new rate starts the recording afresh
    });
    const bool waited = prepared.wait_for (std::chrono::seconds (20)) != std::future_status::ready;
    letGo.set_value();
    ghost.join();
    prepared.wait();
    EXPECT_FALSE (waited) << "prepareToPlay waited for a reader of the recording";
}

} // namespace
