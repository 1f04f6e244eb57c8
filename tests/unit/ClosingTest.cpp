// A host freezes while it closes a plug-in: an instance goes promptly whatever its jobs are doing.
#include "AudioFixtures.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include "material/MergeImport.h"
#include "plugin/JobThread.h"
#include "plugin/VirlProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{

// Ten minutes of a drum loop: the chopper reads four of them.
juce::File tenMinuteFile (const juce::File& dir)
{
    const auto file = dir.getChildFile ("ten minutes.wav");
    const auto loop = virltest::drumLoop (1, 44100.0, 4.0);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    for (int i = 0; i < 150; ++i)
        writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
    return file;
}

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

TEST (Closing, AnInstanceGoesPromptlyWithAChopOfALongFileUnderWay)
{
    const juce::TemporaryFile dir { "closing" };
    ASSERT_TRUE (dir.getFile().createDirectory());
    const auto file = tenMinuteFile (dir.getFile());
    ASSERT_TRUE (file.existsAsFile());

    // How long the chop takes when nothing interrupts it.
    double fullChopMs = 0.0;
    {
        VirlProcessor processor;
        fullChopMs = millisecondsOf ([&] {
            EXPECT_EQ (processor.chopIntoBank (file, vl::importMaxChips, vl::importMaxSeconds),
                       VirlProcessor::ChopOutcome::cut);
        });
    }

    auto processor = std::make_unique<VirlProcessor>();
    processor->addToLibrary (juce::StringArray (file.getFullPathName()));
    for (int waited = 0; waited < 5000 && processor->radioJobsPending() == 0; ++waited)
        juce::Thread::sleep (1);
    ASSERT_GT (processor->radioJobsPending(), 0) << "the first chop of the new file began";
    juce::Thread::sleep ((int) std::min (100.0, fullChopMs / 10.0));

    const auto closeMs = millisecondsOf ([&] { processor.reset(); });
    std::cout << "a whole chop of four minutes: " << fullChopMs << " ms; closing during it: " << closeMs << " ms\n";
    EXPECT_LT (closeMs, fullChopMs / 2.0) << "closing waited for the chop to finish";
    dir.getFile().deleteRecursively();
}

// An export stuck in a write (a network folder that hangs) can be neither stopped nor waited for.
// Closing leaves it to finish on its own, and the host neither freezes nor goes down with a thread
// killed by force; the export, once it wakes, reads nothing of the instance that is gone.
TEST (Closing, AnInstanceGoesPromptlyWithAnExportStuckInAWrite)
{
    struct Stuck
    {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false, released = false, finished = false;
        bool stopSeen = false, readAfterClosing = false;
    };
    auto stuck = std::make_shared<Stuck>();
    auto processor = std::make_unique<VirlProcessor>();
    processor->runExport ([stuck] (const std::atomic<bool>& stop, const gv::RecorderAccess& recording) {
        std::unique_lock guard (stuck->lock);
        stuck->started = true;
        stuck->changed.notify_all();
        stuck->changed.wait (guard, [&] { return stuck->released; }); // the write that hangs
        stuck->stopSeen = stop.load();
        recording ([&] (const gv::GuldRecorder&) { stuck->readAfterClosing = true; });
        stuck->finished = true;
        stuck->changed.notify_all();
    });
    {
        std::unique_lock guard (stuck->lock);
        ASSERT_TRUE (stuck->changed.wait_for (guard, std::chrono::seconds (10), [&] { return stuck->started; }));
    }

    const auto closeMs = millisecondsOf ([&] { processor.reset(); });
    std::cout << "closing with an export stuck in a write: " << closeMs << " ms\n";
    EXPECT_LT (closeMs, 3000.0) << "closing waited for an export that cannot end";

    // The write returns long after the instance has gone.
    std::weak_ptr<Stuck> watch = stuck;
    {
        std::unique_lock guard (stuck->lock);
        stuck->released = true;
        stuck->changed.notify_all();
        ASSERT_TRUE (stuck->changed.wait_for (guard, std::chrono::seconds (10), [&] { return stuck->finished; }));
    }
    EXPECT_TRUE (stuck->stopSeen);
    EXPECT_FALSE (stuck->readAfterClosing) << "an export left running read the closed instance's recorder";
    stuck.reset();
    // The job is let go on its own thread, with everything it held.
    for (int waited = 0; waited < 5000 && ! watch.expired(); ++waited)
        juce::Thread::sleep (1);
    EXPECT_TRUE (watch.expired());
}

// What a job holds lives as long as the job: its release shows the job and its thread are gone.
struct Held
{
    std::atomic<bool>& released;
    ~Held() { released = true; }
};

template <typename Condition>
bool eventually (Condition done, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds && ! done(); ++waited)
        juce::Thread::sleep (1);
    return done();
}

// A job stuck in a call that does not return (a read from a disk that hangs) when its owner closes:
// the owner goes on at once, nothing is killed, and the job, once the call returns, ends by itself
// and frees all it held.
TEST (JobThread, AJobStuckAtCloseIsLeftToFinishOnItsOwn)
{
    std::promise<void> latch;
    const auto opened = latch.get_future().share();
    std::atomic<bool> started { false }, stuckReleased { false }, queuedReleased { false }, queuedRan { false },
        sawClosing { false };
    {
        vl::JobThread thread ("stuck");
        thread.add ([held = std::make_shared<Held> (stuckReleased), opened, &started,
                     &sawClosing] (const std::atomic<bool>& closing) {
            started = true;
            opened.wait();
            sawClosing = closing.load();
        });
        thread.add ([held = std::make_shared<Held> (queuedReleased), &queuedRan] (const std::atomic<bool>&) {
            queuedRan = true;
        });
        ASSERT_TRUE (eventually ([&] { return started.load(); }));
        EXPECT_EQ (thread.pending(), 2);

        EXPECT_FALSE (thread.close (std::chrono::milliseconds (50))) << "the job is still in its call";
        EXPECT_TRUE (queuedReleased) << "a job still queued is dropped at close, with all it held";
        EXPECT_FALSE (thread.add ([] (const std::atomic<bool>&) {})) << "nothing is queued once closed";
    } // the destructor finds it closed and returns at once

    EXPECT_FALSE (stuckReleased);
    latch.set_value(); // only now, after the owner has gone
    EXPECT_TRUE (eventually ([&] { return stuckReleased.load(); })) << "the job ended and let go of what it held";
    EXPECT_TRUE (sawClosing) << "it could see that its owner had closed";
    EXPECT_FALSE (queuedRan);
}

TEST (JobThread, AJobThatWatchesClosingLetsTheThreadEnd)
{
    std::atomic<bool> started { false };
    vl::JobThread thread ("watching");
    thread.add ([&started] (const std::atomic<bool>& closing) {
        started = true;
        while (! closing.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    ASSERT_TRUE (eventually ([&] { return started.load(); }));
    EXPECT_TRUE (thread.close (vl::JobThread::closeWait));
    EXPECT_EQ (thread.pending(), 0);
}

} // namespace
