// The recorder's long ring is committed off the audio thread: after the first second the thread
// that writes it never stops in the kernel for a fresh page, and a ring is only promised when
// the system can back it.
#include "TestSupport.h"

#include "family/GuldRecorder.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace
{

long minorFaultsOfThisThread()
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST (RecorderMemory, AudioThreadNeverFaultsOnTheRingAfterTheFirstSecond)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers fault in their own shadow memory on every thread";
#endif
    VirlProcessor processor;
    processor.prepareToPlay (48000.0, 512); // ten minutes: 115 MB of ring
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 94; ++block)
        processor.processBlock (buffer, midi);

    // In a host the first second brings ten timer ticks; here they are called.
    const auto& recorder = processor.getEngine().recorder;
    for (int tick = 0; tick < 10; ++tick)
        processor.backgroundTick (juce::Time::getMillisecondCounter());
    ASSERT_TRUE (recorder.fullySupplied());

    const long before = minorFaultsOfThisThread();
    const int blocks = (int) (48000.0 * 600.0 / 512.0) + 1; // ten more minutes: the ring wraps
    for (int block = 0; block < blocks; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (minorFaultsOfThisThread() - before, 0);
    EXPECT_GT (recorder.writePos(), recorder.capacity()) << "the whole ring was written";
}

struct MemoryCase
{
    const char* name;
    std::uint64_t available;
    std::uint64_t frames;
};

class RecorderSizing : public testing::TestWithParam<MemoryCase>
{
};

TEST_P (RecorderSizing, PromisesOnlyWhatTheSystemCanBack)
{
    gv::GuldRecorder recorder;
    recorder.prepare (10, 48000.0, GetParam().available);
    EXPECT_EQ (recorder.capacity(), GetParam().frames);
}

constexpr std::uint64_t tenMinutes = 28'800'000, twoMinutes = 5'760'000; // 115 MB and 23 MB of ring
constexpr std::uint64_t mb = 1'000'000;

INSTANTIATE_TEST_SUITE_P (Memory, RecorderSizing,
                          testing::Values (MemoryCase { "unknown", 0, tenMinutes },
                                           MemoryCase { "plenty", 8000 * mb, tenMinutes },
                                           MemoryCase { "twiceTheRing", 2 * 4 * tenMinutes, tenMinutes },
                                           MemoryCase { "justShort", 2 * 4 * tenMinutes - 1, twoMinutes },
                                           MemoryCase { "little", 20 * mb, twoMinutes }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RecorderMemory, BringsOneSegmentAtOnceAndTheRestAPieceAtATime)
{
    gv::GuldRecorder recorder;
    recorder.prepare (10, 48000.0, 0);
    EXPECT_EQ (recorder.memoryHeld(), std::size_t { 1 } << 20) << "enough for the first five seconds";
    EXPECT_FALSE (recorder.fullySupplied());
    int calls = 1;
    while (recorder.supply())
        ++calls;
    EXPECT_TRUE (recorder.fullySupplied());
    EXPECT_EQ (calls, 4) << "110 more segments of 1 MiB, 32 a call";
    EXPECT_EQ (recorder.memoryHeld(), std::size_t { 111 } << 20);
}

} // namespace
