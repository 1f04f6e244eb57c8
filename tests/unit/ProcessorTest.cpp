/*
 * Tests the processor's host side: cutting a block into chunks with their beat positions, turning
 * whatever the host's play head reports into a tempo, position and playing state, and the
 * processor's handling of blocks, MIDI, parameters and bus layouts. resolveTransport keeps a
 * HostTransport across calls, so several tests feed it message sequences and check how earlier
 * messages shape later results. The fixture attaches a scripted play head before preparing; each
 * run builds a fresh buffer and clears the MIDI afterwards. The fallbacks seen here are 124 BPM
 * and the last ppq passed in.
 */
#include "TestSupport.h"

#include "plugin/Chunking.h"
#include "plugin/HostTransport.h"
#include "plugin/VirlProcessor.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

// 600 frames cut at 256 give two full chunks and 88 left from frame 512; at 120 BPM and 48 kHz a
// beat is 24000 frames, so each chunk's ppq is the block's start plus its offset over 24000.
TEST (Chunking, BlockOf600FramesIsCutAt256)
{
    struct Chunk
    {
        int start, frames;
        double ppq;
    };
    std::vector<Chunk> chunks;
    vl::forEachChunk (600, 256, 10.0, 120.0, 48000.0, [&] (int start, int frames, double ppq) {
        chunks.push_back ({ start, frames, ppq });
    });
    ASSERT_EQ (chunks.size(), 3u);
    EXPECT_EQ (chunks[0].frames, 256);
    EXPECT_EQ (chunks[1].frames, 256);
    EXPECT_EQ (chunks[2].frames, 88);
    EXPECT_EQ (chunks[2].start, 512);
    EXPECT_DOUBLE_EQ (chunks[0].ppq, 10.0);
    EXPECT_NEAR (chunks[1].ppq, 10.0 + 256.0 / 24000.0, 1.0e-12); // 0.010667
    EXPECT_NEAR (chunks[2].ppq, 10.0 + 512.0 / 24000.0, 1.0e-12); // 0.021333
}

// An empty Optional leaves that field unset in the position, which resolveTransport must handle.
Position at (juce::Optional<double> bpm, juce::Optional<double> ppq, bool playing)
{
    Position p;
    p.setBpm (bpm);
    p.setPpqPosition (ppq);
    p.setIsPlaying (playing);
    return p;
}

struct TransportCase
{
    const char* what;
    // Empty means no play head at all, which differs from a position whose fields are all unset.
    juce::Optional<Position> position;
    double expectBpm;
    double expectPpq;
    bool expectPlaying;
};

class Transport : public testing::TestWithParam<TransportCase>
{
};

TEST_P (Transport, FollowsTheHostOrFreeRuns)
{
    const auto& c = GetParam();
    vl::HostTransport host;
    // 3.5 is the last ppq passed in, so cases whose host position is refused expect 3.5, and 124
    // is the tempo used when the host gives none or a non-finite one.
    const auto t = vl::resolveTransport (c.position, host, 3.5, 48000.0, 512);
    EXPECT_DOUBLE_EQ (t.bpm, c.expectBpm) << c.what;
    EXPECT_DOUBLE_EQ (t.ppq, c.expectPpq) << c.what;
    EXPECT_EQ (t.playing, c.expectPlaying) << c.what;
}

Position withSamples (double bpm, juce::int64 samples)
{
    auto p = at (bpm, {}, true);
    p.setTimeInSamples (samples);
    return p;
}

Position withBar (double bpm, juce::int64 barCount, int num, int den)
{
    auto p = at (bpm, {}, true);
    p.setBarCount (barCount);
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { num, den });
    return p;
}

// Tempo is held to 40..300 BPM, and a missing beat is derived: 96000 frames at 120 BPM is 96000 /
// 24000 = 4 beats, bar 3 in 4/4 is 12 beats, and bar 2 in 6/8 is 2 bars of 6 eighths, 6 quarter
// beats.
INSTANTIATE_TEST_SUITE_P (
    Processor, Transport,
    testing::Values (TransportCase { "no play head", {}, 124.0, 3.5, true },
                     TransportCase { "neither tempo nor position", Position {}, 124.0, 3.5, true },
                     TransportCase { "tempo and position", at (128.0, 16.0, true), 128.0, 16.0, true },
                     TransportCase { "stopped host", at (128.0, 16.0, false), 128.0, 16.0, false },
                     TransportCase { "too slow", at (20.0, 0.0, true), 40.0, 0.0, true },
                     TransportCase { "too fast", at (400.0, 0.0, true), 300.0, 0.0, true },
                     TransportCase { "position without tempo", at ({}, 8.0, false), 124.0, 8.0, false },
                     TransportCase { "tempo without position", at (90.0, {}, true), 90.0, 3.5, true },
                     TransportCase { "non-finite tempo", at (std::numeric_limits<double>::quiet_NaN(), 4.0, true),
                                     124.0, 4.0, true },
                     TransportCase { "absurd position", at (120.0, 1.0e300, true), 120.0, 3.5, true },
                     TransportCase { "frame but no beat", withSamples (120.0, 96000), 120.0, 4.0, true },
                     TransportCase { "bar but no beat", withBar (120.0, 3, 4, 4), 120.0, 12.0, true },
                     TransportCase { "bar in 6/8", withBar (120.0, 2, 6, 8), 120.0, 6.0, true }),
    virltest::named (&TransportCase::what));

TEST (Transport, BlocksWithoutPositionCarryTheHostsLastTransportOn)
{
    vl::HostTransport host;
    auto t = vl::resolveTransport (at (100.0, 0.0, true), host, 0.0, 48000.0, 512);
    EXPECT_DOUBLE_EQ (t.bpm, 100.0);

    // A block with no position keeps the last message's tempo and playing state, while ppq comes
    // from the value passed in, here 7.25.
    t = vl::resolveTransport ({}, host, 7.25, 48000.0, 512);
    EXPECT_DOUBLE_EQ (t.bpm, 100.0);
    EXPECT_DOUBLE_EQ (t.ppq, 7.25);
    EXPECT_TRUE (t.playing);

    vl::resolveTransport (at (100.0, 9.0, false), host, 7.25, 48000.0, 512);
    t = vl::resolveTransport ({}, host, 9.0, 48000.0, 512);
    EXPECT_FALSE (t.playing) << "a stopped host stays stopped between its messages";
}

// Beyond 40..300 BPM the engine runs on its own clock at the held tempo: a steady host (judged by
// its own tempo) leaves that clock alone, a start or a jump sets it to the host's position.
TEST (Transport, BeyondTheRangeOnlyStartsAndJumpsMoveTheEngine)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 512;
    // At 999 BPM the host moves 512 * 999 / 60 / 48000 = 0.1776 beats a block, while the engine,
    // held to 300, moves 0.0533.
    const double hostStep = frames * 999.0 / 60.0 / rate;
    const double engineStep = frames * 300.0 / 60.0 / rate;
    vl::HostTransport host;
    double lastPpq = 0.0;
    double hostPpq = 8.0;

    auto t = vl::resolveTransport (at (999.0, hostPpq, true), host, lastPpq, rate, frames);
    EXPECT_DOUBLE_EQ (t.ppq, 8.0) << "a start takes the host's position";
    EXPECT_DOUBLE_EQ (t.bpm, 300.0);
    for (int block = 0; block < 20; ++block)
    {
        lastPpq = t.ppq + engineStep;
        hostPpq += hostStep;
        const bool silent = block % 3 == 1; // hosts that send only changes skip blocks
        t = vl::resolveTransport (silent ? juce::Optional<Position> {} : at (999.0, hostPpq, true), host, lastPpq, rate,
                                  frames);
        // A message that moved by the host's own step counts as steady, so the engine keeps its
        // own ppq, also across the skipped blocks.
        EXPECT_DOUBLE_EQ (t.ppq, lastPpq) << "steady at block " << block;
    }

    t = vl::resolveTransport (at (999.0, 64.0, true), host, t.ppq + engineStep, rate, frames);
    EXPECT_DOUBLE_EQ (t.ppq, 64.0) << "a jump moves the engine to the host";

    // A stopped message, then a playing one at 80, counts as a start.
    t = vl::resolveTransport (at (999.0, 64.0 + hostStep, false), host, t.ppq + engineStep, rate, frames);
    t = vl::resolveTransport (at (999.0, 80.0, true), host, t.ppq, rate, frames);
    EXPECT_DOUBLE_EQ (t.ppq, 80.0) << "playing again starts from the host";

    t = vl::resolveTransport (at (120.0, 96.0, true), host, t.ppq + engineStep, rate, frames);
    EXPECT_DOUBLE_EQ (t.ppq, 96.0) << "within the range the host's position rules";
}

// Qtractor puts the whole beat within the bar, counted from 1, into time:beat, beside a frame that
// is right. Taken as the position it stands still for a beat and falls back at every bar; the frame
// is followed instead as soon as that shows. A host whose beat counts from the start keeps it, even
// where its frame tells another story (a tempo map).
Position hostMessage (double bpm, juce::int64 frame, juce::int64 bar, double beat)
{
    auto p = at (bpm, beat, true);
    p.setTimeInSamples (frame);
    p.setBarCount (bar);
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    return p;
}

TEST (Transport, ABeatCountedWithinTheBarGivesWayToTheFrame)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 256;
    vl::HostTransport qtractor;
    // 120 BPM: 24000 frames a beat. Beat 1 of bar 0 at frame 0, still "beat 1" two blocks on.
    auto t = vl::resolveTransport (hostMessage (120.0, 0, 0, 1.0), qtractor, 0.0, rate, frames);
    // Frame 512 with the beat still at 1 shows the beat standing still, so the frame is followed:
    // 512 / 24000 beats.
    t = vl::resolveTransport (hostMessage (120.0, 512, 0, 1.0), qtractor, 0.0, rate, frames);
    EXPECT_NEAR (t.ppq, 512.0 / 24000.0, 1.0e-9) << "the beat stood still while the frame moved on";
    // Frame 120000 is 120000 / 24000 = 5 beats, matching bar 1 at 4 beats plus beat 2 counted from
    // 1.
    t = vl::resolveTransport (hostMessage (120.0, 120000, 1, 2.0), qtractor, 0.0, rate, frames);
    EXPECT_NEAR (t.ppq, 5.0, 1.0e-9) << "bar 1, beat 2 is five beats in";

    vl::HostTransport outsideItsBar;
    // Bar 1 starts at beat 4, so a beat of 1 cannot be counted from the start; the frame's 96000 /
    // 24000 = 4 is taken.
    t = vl::resolveTransport (hostMessage (120.0, 96000, 1, 1.0), outsideItsBar, 0.0, rate, frames);
    EXPECT_NEAR (t.ppq, 4.0, 1.0e-9) << "beat 1 cannot lie in bar 1";

    vl::HostTransport counting;
    // Bar 2 starts at beat 8 and 8.5 lies past it, so the beat is taken as counted from the start
    // although frame 0 disagrees.
    t = vl::resolveTransport (hostMessage (120.0, 0, 2, 8.5), counting, 0.0, rate, frames);
    EXPECT_DOUBLE_EQ (t.ppq, 8.5);
    t = vl::resolveTransport (hostMessage (120.0, 512, 2, 8.5 + 512.0 / 24000.0), counting, 0.0, rate, frames);
    EXPECT_DOUBLE_EQ (t.ppq, 8.5 + 512.0 / 24000.0) << "a beat that runs is the position, whatever the frame";
}

struct ProcessorFixture : testing::Test
{
    ProcessorFixture()
    {
        // The head and the rate are set before prepareToPlay, so every block in these tests reads
        // its position from the script.
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    void run (int frames, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, frames);
        processor.processBlock (buffer, midi);
        // Clearing after each block keeps the processor's output notes from coming back as input
        // to the next one.
        midi.clear();
    }

    VirlProcessor processor;
    virltest::ScriptedPlayHead head;
    juce::MidiBuffer midi;
};

TEST_F (ProcessorFixture, LastPositionAdvancesByTheBlock)
{
    head.position = at (120.0, 10.0, true);
    // 600 frames at 120 BPM advance 600 / 24000 = 0.025 beats, so the last ppq is the position at
    // the block's end.
    run (600);
    EXPECT_NEAR (processor.getLastPpq(), 10.025, 1.0e-12);

    // jalv and Ardour send nothing between transport changes: keep going at the host's tempo.
    head.position = {};
    run (4800);
    // 4800 more frames at the held 120 BPM add 0.2 beats.
    EXPECT_NEAR (processor.getLastPpq(), 10.225, 1.0e-12);
    EXPECT_DOUBLE_EQ (processor.getEngine().bpm.load(), 120.0);
}

TEST_F (ProcessorFixture, FreeRunsAt124WithoutAPlayHead)
{
    processor.setPlayHead (nullptr);
    // 48000 frames is one second, so at 124 BPM the position moves 124 / 60 = 2.0667 beats.
    run (48000);
    EXPECT_NEAR (processor.getLastPpq(), 124.0 / 60.0, 1.0e-9);
    EXPECT_TRUE (processor.getEngine().playing.load());
}

TEST_F (ProcessorFixture, ZeroFramesChangeNothing)
{
    head.position = at (120.0, 10.0, true);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // A zero-frame block leaves position and note untouched even with a play head and a note-on
    // present.
    run (0);
    EXPECT_EQ (processor.getLastPpq(), 0.0);
    EXPECT_EQ (processor.getEngine().midiNote.load(), -1);
}

TEST_F (ProcessorFixture, HeldNotesSetTheLowestNote)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 1);
    // A note-off on channel 1 releases the 60 pressed on channel 2, so held notes are matched by
    // number alone and 64 remains.
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 2);
    run (64);
    EXPECT_EQ (processor.getEngine().midiNote.load(), 64);

    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 0);
    run (64);
    EXPECT_EQ (processor.getEngine().midiNote.load(), 50);

    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 0), 0); // velocity 0 releases
    run (64);
    EXPECT_EQ (processor.getEngine().midiNote.load(), 64);

    midi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), 0);
    // Controller 123 and all-sound-off each drop every held note, leaving -1.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 5);
    run (64);
    EXPECT_EQ (processor.getEngine().midiNote.load(), -1);

    midi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::allSoundOff (1), 5);
    run (64);
    EXPECT_EQ (processor.getEngine().midiNote.load(), -1);
}

// The buffer carries the groove's notes out; what came in is never echoed with them.
TEST_F (ProcessorFixture, InputNotesAreNotEchoed)
{
    // Checked with 64 frames and with an empty block, each carrying a note-on for 64.
    for (const int n : { 64, 0 })
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        juce::AudioBuffer<float> buffer (2, n);
        processor.processBlock (buffer, midi);
        for (const auto m : midi)
            EXPECT_FALSE (m.getMessage().isNoteOn() && m.getMessage().getNoteNumber() == 64) << n << " frames";
    }
}

TEST_F (ProcessorFixture, HostSetParameterReachesTheNextBlocksSnapshot)
{
    auto* level = processor.parameters().getParameter ("l3_niva");
    level->setValueNotifyingHost (level->convertTo0to1 (0.11f));
    run (32);
    // A host change through the parameter object reaches the snapshot the next block hands the
    // engine.
    EXPECT_FLOAT_EQ (processor.lastEngineParams().lanes[3].niva, 0.11f);
}

TEST (Processor, HostFacingProperties)
{
    VirlProcessor processor;
    EXPECT_EQ (processor.getName(), "VIRL");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // The program number is taken as a preset index, while the program hosts see stays 0.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "hosts list no programs";
    EXPECT_EQ (processor.getCurrentPreset(), 5) << "a program an LV2 state chooses is that preset";
    EXPECT_EQ (processor.getLatencySamples(), 64);
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi()) << "the groove goes out as MIDI";
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    // 18 outputs are the stereo main bus plus a stereo pair for each of eight lanes.
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 18) << "the main output and a stereo output per lane";

    auto layout = processor.getBusesLayout();
    for (const auto& [set, ok] :
         { std::pair { juce::AudioChannelSet::stereo(), true }, std::pair { juce::AudioChannelSet::mono(), true },
           std::pair { juce::AudioChannelSet::quadraphonic(), false } })
    {
        // Only the main bus changes: stereo and mono are accepted, quadraphonic refused.
        layout.outputBuses.getReference (0) = set;
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), ok);
    }
}

} // namespace

namespace
{
// Two instances start alike (no message loop runs, so no variant arrives), so the mono one must
// carry exactly the average of what the stereo one plays.
TEST (Processor, MonoOutputCarriesTheAverage)
{
    VirlProcessor stereo, mono;
    for (auto* p : { &stereo, &mono })
        p->prepareToPlay (48000.0, 4096);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    // Uneven sizes, one at the prepared maximum of 4096, so blocks of many lengths are compared.
    for (const int n : { 512, 4096, 3000, 2049, 77 })
    {
        juce::AudioBuffer<float> two (2, n), one (1, n);
        midi.clear();
        stereo.processBlock (two, midi);
        midi.clear(); // what went out of one instance never goes into the other
        mono.processBlock (one, midi);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_FLOAT_EQ (one.getSample (0, i), (two.getSample (0, i) + two.getSample (1, i)) * 0.5f)
                << n << " frames, frame " << i;
            loudest = std::max (loudest, std::abs (one.getSample (0, i)));
        }
    }
    EXPECT_GT (loudest, 0.01f) << "the comparison must be about sound, not silence";
}
} // namespace

namespace
{
TEST (Processor, ABlockBeforePrepareIsHarmless)
{
    VirlProcessor processor;
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    // A block before any prepareToPlay must still leave only finite samples in the buffer.
    processor.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}
} // namespace
