// The 100 ms timer's duties: radio source changes by bars, ghost refreshes every 8 s of playback.
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include "family/RingLayout.h"
#include "family/RingWriter.h"
#include "plugin/VirlProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

// Clicks and noise bursts: material the chopper always finds chips in.
std::vector<float> beats (int frames, double rate)
{
    std::vector<float> x ((size_t) frames, 0.0f);
    juce::Random random (3);
    // Bursts start every eighth of a second, 6000 frames at 48 kHz, each a noise hit decaying as
    // exp(-50 t); seed 3 makes the material the same on every run.
    const int step = (int) (rate * 0.125);
    for (int start = 0; start < frames; start += step)
        for (int i = 0; i < step && start + i < frames; ++i)
            x[(size_t) (start + i)] =
                (random.nextFloat() * 2.0f - 1.0f) * 0.7f * std::exp (-(float) i / (float) rate * 50.0f);
    return x;
}

// Waits for the pool without running the message loop, so the processor's own 100 ms timer stays
// quiet and only the ticks a test makes count.
template <typename Condition>
bool waitFor (Condition done, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds; waited += 5)
    {
        if (done())
            return true;
        juce::Thread::sleep (5);
    }
    // One last check after the time is up, so a condition met during the final sleep still counts.
    return done();
}

void setParam (VirlProcessor& p, const char* id, float value)
{
    auto* param = p.parameters().getParameter (id);
    // The parameter takes a normalized 0..1 value, so the plain value is converted first.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct RadioFixture : testing::Test
{
    RadioFixture()
    {
        dir.createDirectory();
        const auto file = dir.getChildFile ("loop.wav");
        const auto samples = beats (48000, 48000.0);
        juce::AudioBuffer<float> audio (1, (int) samples.size());
        audio.copyFrom (0, 0, samples.data(), (int) samples.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        // Resetting the writer flushes and closes the WAV before the library reads it.
        writer.reset();

        const auto addition = virltest::addAndWait (processor, juce::StringArray (file.getFullPathName()));
        // value_or turns an empty result into a default LibraryAddition, which fails the count
        // instead of throwing.
        EXPECT_EQ (addition.value_or (VirlProcessor::LibraryAddition {}).added, 1);
        // Waits out the chop that adding starts, so later ticks count only the chops they start
        // themselves.
        EXPECT_TRUE (waitFor ([&] { return processor.radioJobsPending() == 0; })) << "the first chop after adding";
        setParam (processor, "radio", 1.0f);
        setParam (processor, "radiotakt", 2.0f); // 16 bars
        // Radio ticks do nothing while stopped, as NothingWhileStopped shows.
        processor.getEngine().playing.store (true);
    }
    ~RadioFixture() override { dir.deleteRecursively(); }

    // One tick at bar b; true when it queued a radio chop.
    bool tickAtBar (juce::int64 b)
    {
        processor.getEngine().bar.store (b);
        const int before = processor.radioChopsStarted();
        // The tick time is fixed; only the bar stored on the engine changes between calls.
        processor.backgroundTick (1000);
        // Counted, not seen pending: a chop of a small file may be over before anyone looks.
        const bool queued = processor.radioChopsStarted() > before;
        waitFor ([&] { return processor.radioJobsPending() == 0; });
        return queued;
    }

    juce::File dir = juce::File::createTempFile ("radio");
    VirlProcessor processor;
};

TEST_F (RadioFixture, ChangesSourceEveryRadiotaktBarsFromTheFirstBarSeen)
{
    // 10 is the first bar seen, so the first change comes 16 bars later at 26, then at 42; bar 5
    // lies behind 42, so counting restarts there and the next change comes at 21.
    const std::vector<std::pair<juce::int64, bool>> ticks {
        { 10, false }, { 11, false }, { 25, false }, { 26, true },
        { 30, false }, { 41, false }, { 42, true },  { 5, false }, // the host went back: count again from here
        { 20, false }, { 21, true },
    };
    for (const auto& [bar, changes] : ticks)
        EXPECT_EQ (tickAtBar (bar), changes) << "bar " << bar;
}

TEST_F (RadioFixture, NothingWhileStopped)
{
    processor.getEngine().playing.store (false);
    EXPECT_FALSE (tickAtBar (10));
    EXPECT_FALSE (tickAtBar (200));
}

struct GhostFixture : testing::Test
{
    GhostFixture()
    {
        processor.prepareToPlay (48000.0, 512);
        processor.getEngine().playing.store (true);
    }

    void recordOwnOutput (int frames)
    {
        // The recorder gets the beats on the left channel and their negation on the right, and the
        // ghost refresh cuts from that recorded output.
        for (const float x : beats (frames, 48000.0))
            processor.getEngine().recorder.write (x, -x);
    }

    bool ghostBoxChanged (const std::shared_ptr<const vl::Bank>& before)
    {
        // Pointer comparison: a refresh installs a new bank, so the pointer differs.
        return processor.currentBankCopy() != before;
    }

    VirlProcessor processor;
};

TEST_F (GhostFixture, RefreshesEveryEightSecondsOfPlaybackOnly)
{
    recordOwnOutput (48000);
    struct Tick
    {
        juce::uint32 now;
        bool playing;
        bool audioSince; // the host ran a block since the tick before
        bool refreshes;
    };
    // 16999 is 7999 ms after 9000, under 8 s; 17001 is 8001 ms after it. 40000 is stopped; 40100
    // plays again and refreshes; 50000 and 900000 had no block since, and 900100 follows a block.
    const std::vector<Tick> ticks { { 9000, true, true, true },
                                    { 16999, true, true, false },
                                    { 17001, true, true, true },
                                    { 40000, false, true, false },
                                    { 40100, true, true, true },
                                    // a host that stopped calling the plug-in: nothing new to cut
                                    { 50000, true, false, false },
                                    { 900000, true, false, false },
                                    { 900100, true, true, true } };
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (const auto& t : ticks)
    {
        if (t.audioSince)
            processor.processBlock (buffer, midi);
        processor.getEngine().playing.store (t.playing);
        const auto before = processor.currentBankCopy();
        processor.backgroundTick (t.now);
        // Expected changes get 5 s; expected quiet only 300 ms, so the negative cases stay short.
        const bool changed = waitFor ([&] { return ghostBoxChanged (before); }, t.refreshes ? 5000 : 300);
        EXPECT_EQ (changed, t.refreshes) << "tick at " << t.now;
    }
}

TEST_F (GhostFixture, TooLittleOwnAudioLeavesTheGhostBoxAlone)
{
    // 4095 frames is one short of the 4096 a refresh needs; one more frame below brings it to
    // exactly 4096.
    recordOwnOutput (4095);
    auto before = processor.currentBankCopy();
    // Called directly and checked right away, so the refresh finishes before the call returns.
    processor.refreshSpoke (1234);
    EXPECT_EQ (processor.currentBankCopy(), before) << "4095 frames";

    recordOwnOutput (1);
    processor.refreshSpoke (1234);
    EXPECT_NE (processor.currentBankCopy(), before) << "4096 frames";
    EXPECT_GT (processor.currentBankCopy()->boxes[vl::ghostBox].size(), 0u);
}

TEST (GhostRing, BothSourcesTakeTurnsWhileTheRingIsLive)
{
    // A private home folder: the processor maps its own ring file there.
    const auto home = juce::File::createTempFile ("home");
    home.createDirectory();
    const auto* previousHome = std::getenv ("HOME");
    // The value is copied, because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        VirlProcessor processor; // no prepareToPlay: its own output is empty, only the ring has audio
        setParam (processor, "spokekalla", 2.0f);
        setParam (processor, "ringlakanal", 2.0f);

        // Maps the ring file at the path derived from the temporary HOME, read-write, so the test
        // can write audio into it.
        juce::MemoryMappedFile mapped (juce::File (gv::ringFilePath (home.getFullPathName().toStdString()).string()),
                                       juce::MemoryMappedFile::readWrite, false);
        ASSERT_NE (mapped.getData(), nullptr);
        gv::RingWriter writer ({ static_cast<std::byte*> (mapped.getData()), gv::ringFileBytes }, 1);
        // A writer over an invalid region would write nothing, so the test stops here.
        ASSERT_TRUE (writer.isValid());
        const auto tone = beats (96000, 48000.0);
        // Two seconds of beats on both channels, stamped with the current ring time so isRingLive
        // reports it live.
        writer.write (tone, tone, gv::ringNowMs());
        EXPECT_TRUE (processor.isRingLive());

        std::vector<bool> changed;
        for (int refresh = 0; refresh < 4; ++refresh)
        {
            const auto before = processor.currentBankCopy();
            processor.refreshSpoke (1234);
            // The processor's own output is empty, so an own-output turn leaves the bank alone and
            // a ring turn replaces it.
            changed.push_back (processor.currentBankCopy() != before);
        }
        // Ring, own, ring, own, starting wherever the process-wide turn stands.
        EXPECT_NE (changed[0], changed[1]);
        EXPECT_EQ (changed[0], changed[2]);
        EXPECT_EQ (changed[1], changed[3]);
    }

    ::setenv ("HOME", savedHome.c_str(), 1);
    home.deleteRecursively();
}

} // namespace

namespace
{
// Two bars of sixteenths at 120 BPM, every second one 0.16 of a sixteenth late, louder on the beats.
juce::File swungLoop (const juce::File& dir)
{
    // A sixteenth at 120 BPM lasts 0.125 s, 6000 frames, so 32 steps fill 192000 frames.
    const double rate = 48000.0, sixteenth = rate * 0.125;
    juce::AudioBuffer<float> audio (1, (int) (sixteenth * 32));
    audio.clear();
    juce::Random random (4);
    for (int step = 0; step < 32; ++step)
    {
        // Odd steps start 0.16 of a sixteenth late: step 1 begins at 1.16 × 6000 = 6960.
        const int start = (int) ((step + (step % 2 == 1 ? 0.16 : 0.0)) * sixteenth);
        const float level = step % 4 == 0 ? 0.9f : 0.45f;
        // Each hit lasts up to 2000 frames, decaying with a 300-frame time constant.
        for (int i = 0; i < 2000 && start + i < audio.getNumSamples(); ++i)
            audio.setSample (0, start + i, level * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 300.0f));
    }
    const auto file = dir.getChildFile ("swing.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer is destroyed as the function returns, which flushes the file before the caller
    // reads it.
    return file;
}

TEST (Egen, ALoopBecomesTheCustomGrooveAndIsSaved)
{
    const auto dir = juce::File::createTempFile ("egen");
    dir.createDirectory();
    VirlProcessor processor;

    std::optional<bool> taken;
    processor.extractGrooveFrom (swungLoop (dir), [&] (bool ok) { taken = ok; });
    // The callback arrives through the message loop, so the test pumps messages for up to 10 s.
    for (int waited = 0; waited < 10000 && ! taken; waited += 10)
        virltest::pumpMessages (10);
    ASSERT_TRUE (taken.has_value());
    EXPECT_TRUE (*taken);
    EXPECT_TRUE (processor.hasCustomGroove());
    // Step 1 was written 0.16 late, so the extracted groove should show about that much, give or
    // take 0.04.
    EXPECT_NEAR (processor.getEngine().liveCustomGroove()[1], 0.16f, 0.04f) << "the swing of step 1";

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // The saved state carries the custom groove in its "egen" attribute.
    EXPECT_TRUE (xml->getStringAttribute ("egen").startsWith ("192."));

    // Noise has no pulse: the groove stays.
    const auto noise = dir.getChildFile ("noise.wav");
    {
        juce::AudioBuffer<float> audio (1, 96000);
        juce::Random random (1);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, random.nextFloat() * 0.5f - 0.25f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (noise.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    // A snapshot of the groove, so the failed extraction can be shown to change nothing.
    const auto before = processor.getEngine().liveCustomGroove();
    taken.reset();
    processor.extractGrooveFrom (noise, [&] (bool ok) { taken = ok; });
    for (int waited = 0; waited < 10000 && ! taken; waited += 10)
        virltest::pumpMessages (10);
    ASSERT_TRUE (taken.has_value());
    EXPECT_FALSE (*taken);
    EXPECT_EQ (processor.getEngine().liveCustomGroove(), before);
    dir.deleteRecursively();
}
} // namespace
