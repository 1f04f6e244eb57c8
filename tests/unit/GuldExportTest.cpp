#include "family/GuldExport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

namespace
{

struct ExportFixture : testing::Test
{
    ExportFixture()
    {
        recorder.prepare (1, 48000.0);
        recorder.bpm.store (120.0);
        request.folder = folder.getFile();
        request.when = juce::Time (2026, 11, 10, 0, 6, 37);
    }

    ~ExportFixture() override { request.folder.deleteRecursively(); }

    void writeFrames (int n, float value = 0.5f)
    {
        for (int i = 0; i < n; ++i)
            recorder.write (value, -value);
    }

    std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (file.createInputStream().release(), true));
    }

    juce::MidiFile readMidi (const juce::File& file)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        EXPECT_TRUE (midi.readFrom (in));
        return midi;
    }

    static juce::String name (int lane)
    {
        static const char* names[] = { "KICK", "BAS", "KLICK", "TICK", "RÖST", "TON", "LUFT", "SPÖKE" };
        return juce::String::fromUTF8 (names[lane]);
    }

    gv::GuldRecorder recorder;
    juce::TemporaryFile folder { "guld" };
    gv::ExportRequest request;
};

TEST_F (ExportFixture, WavHoldsTheSelectionIn24Bits)
{
    writeFrames (1000);
    request.start = 10;
    request.end = 11;
    const auto file = gv::exportWav (recorder, request);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), "VIRL GULD 2026-12-10 00.06.37.wav");
    const auto reader = readWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 1);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    juce::AudioBuffer<float> audio (2, 1);
    reader->read (&audio, 0, 1, 0, true, true);
    EXPECT_NEAR (audio.getSample (0, 0), 0.5f, 1.0e-4f);
    EXPECT_NEAR (audio.getSample (1, 0), -0.5f, 1.0e-4f);
}

TEST_F (ExportFixture, WavKeepsOnlyWhatTheRingStillHolds)
{
    const auto capacity = (int) recorder.capacity();
    writeFrames (capacity + 5000);
    request.start = 0;
    request.end = recorder.writePos();
    const auto file = gv::exportWav (recorder, request);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readWav (file)->lengthInSamples, capacity - (int) gv::GuldRecorder::unpublishedFrames)
        << "all but the oldest frames, which the writer may be overwriting";

    request.start = request.end = 100;
    EXPECT_EQ (gv::exportWav (recorder, request), juce::File());
}

TEST_F (ExportFixture, TheSameSecondOverwrites)
{
    writeFrames (100);
    request.end = 50;
    const auto first = gv::exportWav (recorder, request);
    request.end = 80;
    const auto second = gv::exportWav (recorder, request);
    EXPECT_EQ (first, second);
    EXPECT_EQ (readWav (second)->lengthInSamples, 80);
}

// A disk that fills up during an export (here: a file size limit) leaves no partial file under
// the name the user would be shown, and an earlier export of that name keeps its content.
TEST_F (ExportFixture, AFailedExportLeavesNoPartialFile)
{
    writeFrames (48000);
    request.start = 0;
    request.end = 40000;
    const auto earlier = gv::exportWav (recorder, request);
    ASSERT_TRUE (earlier.existsAsFile());
    const auto earlierSize = earlier.getSize();

    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 20000; // bytes: the 120 kB the export needs do not fit
    ::setrlimit (RLIMIT_FSIZE, &small);
    const auto failed = gv::exportWav (recorder, request);
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_EQ (failed, juce::File());
    EXPECT_EQ (earlier.getSize(), earlierSize) << "the earlier export is untouched";
    EXPECT_EQ (request.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left behind";
}

// The writer stores a chunk's frames before it moves writePos, so at the oldest edge of a full ring
// the slots of its next chunk already hold the newest audio while writePos still counts them old.
class OldestEdge : public ExportFixture, public testing::WithParamInterface<int>
{
};

TEST_P (OldestEdge, AWholeRingExportNeverBeginsWithTheWritersNextChunk)
{
    const auto capacity = recorder.capacity();
    // Every frame carries its own position, in whole steps of the 16-bit ring.
    const auto stepOf = [] (std::uint64_t frame) { return (int) (frame % 20000) - 10000; };
    for (std::uint64_t f = 0; f < capacity + 5000; ++f)
        recorder.write ((float) stepOf (f) / 32767.0f, (float) -stepOf (f) / 32767.0f);
    const auto written = recorder.writePos();

    // The audio thread partway into its next chunk: full-scale frames in the slots, writePos as it was.
    auto* slots = const_cast<std::int16_t*> (recorder.audio().data());
    for (int i = 0; i < GetParam(); ++i)
    {
        const auto slot = (size_t) ((written + (std::uint64_t) i) % capacity) * 2;
        slots[slot] = slots[slot + 1] = 32767;
    }

    request.start = 0;
    request.end = written;
    const auto file = gv::exportWav (recorder, request);
    ASSERT_TRUE (file.existsAsFile());
    const auto reader = readWav (file);
    const auto first = written - capacity + gv::GuldRecorder::unpublishedFrames;
    ASSERT_EQ ((std::uint64_t) reader->lengthInSamples, written - first);
    constexpr int block = 65536;
    juce::AudioBuffer<float> audio (2, block);
    int wrong = 0;
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += block)
    {
        const int n = (int) std::min<juce::int64> (block, reader->lengthInSamples - at);
        reader->read (&audio, 0, n, at, true, true);
        for (int i = 0; i < n; ++i)
            wrong += juce::roundToInt (audio.getSample (0, i) * 32767.0f) != stepOf (first + (std::uint64_t) (at + i));
    }
    EXPECT_EQ (wrong, 0) << "frames that are not the ones at their position";
}

INSTANTIATE_TEST_SUITE_P (WriterPartway, OldestEdge, testing::Values (1, 100, 256),
                          [] (const auto& info) { return "frames" + std::to_string (info.param); });

// The same at the oldest hit: the writer fills its slot before it counts the hit it writes.
TEST_F (ExportFixture, TheOldestHitsSlotBeingRewrittenIsLeftOut)
{
    writeFrames (1000);
    for (int k = 0; k < (int) gv::GuldRecorder::eventSlots + 10; ++k)
        recorder.addEvent (k % 7, 40, 100, 1); // lanes 0..6 only
    // The next hit half written into the oldest hit's slot: lane 7, position still the old one's.
    auto& slot = const_cast<gv::HitEvent&> (recorder.events()[(size_t) (recorder.eventCount() % gv::GuldRecorder::eventSlots)]);
    slot.lane = 7;
    request.start = 0;
    request.end = recorder.writePos() + 1;
    const auto file = gv::exportMidi (recorder, request, name);
    ASSERT_TRUE (file.existsAsFile());
    const auto midi = readMidi (file);
    int spoke = 0;
    for (int i = 0; i < midi.getTrack (8)->getNumEvents(); ++i)
        spoke += midi.getTrack (8)->getEventPointer (i)->message.isNoteOn();
    EXPECT_EQ (spoke, 0) << "a hit on SPÖKE, which never played";
}

TEST_F (ExportFixture, MidiPlacesAndLengthensNotesOnA960TickGrid)
{
    writeFrames (24000);
    recorder.addEvent (0, 36, 100, 1); // a sixteenth on KICK, one quarter in at 120 BPM
    writeFrames (10);
    recorder.addEvent (1, 45, 200, 4); // BAS, four sixteenths, velocity capped at 127
    writeFrames (10);
    request.start = 0;
    request.end = recorder.writePos();

    const auto file = gv::exportMidi (recorder, request, name);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.hasFileExtension ("mid"));
    const auto midi = readMidi (file);
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 9);

    const auto* tempo = midi.getTrack (0);
    ASSERT_GE (tempo->getNumEvents(), 2);
    EXPECT_TRUE (tempo->getEventPointer (0)->message.isTempoMetaEvent());
    EXPECT_NEAR (tempo->getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5, 1.0e-9);
    const auto& sig = tempo->getEventPointer (1)->message;
    ASSERT_TRUE (sig.isTimeSignatureMetaEvent());
    EXPECT_EQ (juce::MemoryBlock (sig.getRawData(), (size_t) sig.getRawDataSize()),
               juce::MemoryBlock ("\xff\x58\x04\x04\x02\x01\x60", 7));

    const auto* kick = midi.getTrack (1);
    EXPECT_EQ (kick->getEventPointer (0)->message.getTextFromTextMetaEvent(), "KICK");
    const auto& on = kick->getEventPointer (1)->message;
    EXPECT_TRUE (on.isNoteOn());
    EXPECT_EQ (on.getChannel(), 1);
    EXPECT_DOUBLE_EQ (on.getTimeStamp(), 960.0);
    EXPECT_DOUBLE_EQ (kick->getEventPointer (2)->message.getTimeStamp() - on.getTimeStamp(), 216.0);

    const auto* bas = midi.getTrack (2);
    const auto& basOn = bas->getEventPointer (1)->message;
    EXPECT_EQ (basOn.getChannel(), 2);
    EXPECT_EQ (basOn.getVelocity(), 127);
    EXPECT_DOUBLE_EQ (bas->getEventPointer (2)->message.getTimeStamp() - basOn.getTimeStamp(), 864.0);
    EXPECT_EQ (midi.getTrack (5)->getEventPointer (0)->message.getTextFromTextMetaEvent(),
               juce::String::fromUTF8 ("RÖST"));
}

TEST_F (ExportFixture, NoHitsNoMidiFile)
{
    writeFrames (100);
    recorder.addEvent (3, 60, 90, 1);
    writeFrames (100);
    request.start = 150; // after the hit
    request.end = 200;
    EXPECT_EQ (gv::exportMidi (recorder, request, name), juce::File());
    EXPECT_EQ (request.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

// The music folder named in user-dirs.dirs is used when it exists; one that was never made is not
// created, the home folder's Music is used instead.
TEST (GuldExport, MusicFolderFromTheUsersDirectories)
{
    const juce::TemporaryFile home { "home" };
    ASSERT_TRUE (home.getFile().createDirectory());
    const auto savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    const auto dirs = home.getFile().getChildFile (".config/user-dirs.dirs");
    dirs.getParentDirectory().createDirectory();
    struct Case
    {
        const char* line;
        bool made;
        const char* expected; // relative to home
    };
    for (const auto& c : { Case { "XDG_MUSIC_DIR=\"$HOME/Musik\"", true, "Musik" },
                           Case { "XDG_MUSIC_DIR=\"$HOME/Musik\"", false, "Music" },
                           Case { "XDG_MUSIC_DIR=\"relative\"", false, "Music" } })
    {
        home.getFile().getChildFile ("Musik").deleteRecursively();
        if (c.made)
            home.getFile().getChildFile ("Musik").createDirectory();
        dirs.replaceWithText (juce::String (c.line) + "\n");
        EXPECT_EQ (gv::guldFolder ("VIRL").getParentDirectory().getParentDirectory(),
                   home.getFile().getChildFile (c.expected))
            << c.line << (c.made ? " (made)" : " (never made)");
        EXPECT_EQ (home.getFile().getChildFile ("Musik").isDirectory(), c.made) << "nothing created";
    }
    ::setenv ("HOME", savedHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();
}

TEST (GuldExport, FolderFollowsTheUsersMusicDirectory)
{
    const auto folder = gv::guldFolder ("VIRL");
    EXPECT_EQ (folder.getFileName(), "VIRL GULD");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Trevlor");
    EXPECT_EQ (gv::savedMessage (juce::File ("/x/VIRL GULD a.wav")), "Sparad: VIRL GULD a.wav");
}

} // namespace
