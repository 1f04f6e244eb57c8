/*
 * Exports what a recorder captured to WAV and MIDI files and checks the files written. A fixture
 * fills a gv::GuldRecorder with stereo frames and hit events, then sets a request's folder and
 * fixed time stamp. The tests cover ring wrap-around, names that stay distinct within one second
 * and across racing threads, and refusal to keep a file a size limit cut short. They also cover
 * WAV header checks, MIDI tick placement and how the output folder is found.
 */
#include "TestSupport.h"

#include "family/ExportFile.h"
#include "family/GuldExport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

namespace
{

struct ExportFixture : testing::Test
{
    ExportFixture()
    {
        recorder.prepare (1, 48000.0);
        virltest::supplyRecorder (recorder);
        // At 120 BPM and 48000 Hz a quarter is 24000 frames; the MIDI placement test depends on
        // this.
        recorder.bpm.store (120.0);
        request.folder = folder.getFile();
        // A fixed time stamp gives predictable file names. juce::Time counts months from zero, so
        // the month in the expected names is one more than the argument here.
        request.when = juce::Time (2026, 11, 10, 0, 6, 37);
    }

    // Deletes the export folder and everything written into it, so no test sees another's files.
    ~ExportFixture() override { request.folder.deleteRecursively(); }

    // Left gets +value and right −value, so a swapped channel order would show up.
    void writeFrames (int n, float value = 0.5f)
    {
        for (int i = 0; i < n; ++i)
            recorder.write (value, -value);
    }

    std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes the stream, and returns null when the file is not a readable WAV.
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

    // The lane-to-name callback passed to exportMidi. fromUTF8 keeps RÖST and SPÖKE intact.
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
    // Start 10 and end 11 select exactly one frame.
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
    // The 1e-4 tolerance is well above the rounding of a 24-bit sample.
    EXPECT_NEAR (audio.getSample (0, 0), 0.5f, 1.0e-4f);
    EXPECT_NEAR (audio.getSample (1, 0), -0.5f, 1.0e-4f);
}

TEST_F (ExportFixture, WavKeepsOnlyWhatTheRingStillHolds)
{
    const auto capacity = (int) recorder.capacity();
    // Writes 5000 frames beyond capacity, so the oldest part of the range from 0 has already been
    // overwritten.
    writeFrames (capacity + 5000);
    request.start = 0;
    request.end = recorder.writePos();
    const auto file = gv::exportWav (recorder, request);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readWav (file)->lengthInSamples, capacity);

    // An empty range (start equal to end) gives an empty juce::File, with nothing written.
    request.start = request.end = 100;
    EXPECT_EQ (gv::exportWav (recorder, request), juce::File());
}

// Two exports within one second are two files: the first keeps the name the user expects, the
// next ones add " (2)", " (3)"; neither replaces the other, and a MIDI file has names of its own.
TEST_F (ExportFixture, ExportsWithinOneSecondEachKeepAFileOfTheirOwn)
{
    writeFrames (100);
    recorder.addEvent (0, 36, 100, 1);
    writeFrames (100);
    const char* names[] = { "VIRL GULD 2026-12-10 00.06.37.wav", "VIRL GULD 2026-12-10 00.06.37 (2).wav",
                            "VIRL GULD 2026-12-10 00.06.37 (3).wav" };
    for (int k = 0; k < 3; ++k)
    {
        // Each export gets a different end, so the lengths tell the three files apart.
        request.end = (std::uint64_t) (50 + 10 * k);
        const auto file = gv::exportWav (recorder, request);
        EXPECT_EQ (file.getFileName(), names[k]);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (readWav (request.folder.getChildFile (names[k]))->lengthInSamples, 50 + 10 * k)
            << "each file keeps what it was given";

    request.end = 200;
    // MIDI files number their names separately, starting without a suffix even though WAVs with
    // the same stamp exist.
    EXPECT_EQ (gv::exportMidi (recorder, request, name).getFileName(), "VIRL GULD 2026-12-10 00.06.37.mid");
    EXPECT_EQ (gv::exportMidi (recorder, request, name).getFileName(), "VIRL GULD 2026-12-10 00.06.37 (2).mid");
}

// A full disk during an export (here a file size limit, bytes counted from the size of the whole
// file): a file is saved only when all of it fits. The header is written last, at the start, where
// it fits even when the data's last bytes did not.
struct SpaceLeft
{
    const char* what;
    bool midi;
    std::int64_t limit; // bytes, added to the whole file's size
    bool saved;
};

class FreeSpace : public ExportFixture, public testing::WithParamInterface<SpaceLeft>
{
};

TEST_P (FreeSpace, AnExportIsSavedOnlyWhenAllOfItFits)
{
    const auto& c = GetParam();
    // 24000 frames and then one hit per lane, 2000 frames apart, make 40000 frames in total.
    writeFrames (24000);
    for (int lane = 0; lane < 8; ++lane)
    {
        recorder.addEvent (lane, 40 + lane, 100, 2);
        writeFrames (2000);
    }
    request.start = 0;
    request.end = 40000;
    const auto exportNow = [&] { return c.midi ? gv::exportMidi (recorder, request, name) : gv::exportWav (recorder, request); };

    const auto whole = exportNow();
    ASSERT_TRUE (whole.existsAsFile());
    const auto size = whole.getSize();
    if (! c.midi)
        EXPECT_EQ (size, 104 + 40000 * 6) << "a 104-byte header and six bytes a frame";
    // The first export's contents are kept, to show later that the limited export left it
    // unchanged.
    const auto earlier = whole.loadFileAsString();

    juce::File file;
    {
        // The limit is scoped so only the second export runs under it. For "one byte short" it
        // allows 240103 bytes.
        const virltest::FileSizeLimit limit ((rlim_t) (size + c.limit));
        file = exportNow();
    }
    EXPECT_EQ (file.existsAsFile(), c.saved) << c.what;
    // A saved export leaves two files and a refused one leaves only the first.
    EXPECT_EQ (request.folder.getNumberOfChildFiles (juce::File::findFiles), c.saved ? 2 : 1)
        << c.what << ": no partial or temporary file left behind";
    EXPECT_EQ (whole.loadFileAsString(), earlier) << c.what << ": the earlier export is untouched";
    if (c.saved)
        EXPECT_EQ (file.getSize(), size) << c.what;
}

// "the header only" allows 240104 − 240000 = 104 bytes, exactly the WAV header with no data.
INSTANTIATE_TEST_SUITE_P (
    Limits, FreeSpace,
    testing::Values (SpaceLeft { "WAV, the header only", false, -240000, false },
                     SpaceLeft { "WAV, a header's size short", false, -104, false },
                     SpaceLeft { "WAV, one frame short", false, -6, false },
                     SpaceLeft { "WAV, one byte short", false, -1, false },
                     SpaceLeft { "WAV, exactly enough", false, 0, true },
                     SpaceLeft { "WAV, a byte to spare", false, 1, true },
                     SpaceLeft { "MIDI, one track short", true, -20, false },
                     SpaceLeft { "MIDI, one byte short", true, -1, false },
                     SpaceLeft { "MIDI, exactly enough", true, 0, true }),
    [] (const auto& info) {
        // Names come from the index because the case descriptions contain spaces and commas.
        return std::string (info.param.midi ? "Midi" : "Wav") + "_" + std::to_string (info.index);
    });

// At the oldest hit, the writer fills its slot before it counts the hit it writes.
TEST_F (ExportFixture, TheOldestHitsSlotBeingRewrittenIsLeftOut)
{
    writeFrames (1000);
    // eventSlots + 10 hits wrap the event ring, so the oldest surviving slot is the next one to be
    // written.
    for (int k = 0; k < (int) gv::GuldRecorder::eventSlots + 10; ++k)
        recorder.addEvent (k % 7, 40, 100, 1); // lanes 0..6 only
    // The next hit half written into the oldest hit's slot: lane 7, position still the old one's.
    auto& slot = const_cast<gv::HitEvent&> (recorder.events()[(size_t) (recorder.eventCount() % gv::GuldRecorder::eventSlots)]);
    slot.lane = 7;
    request.start = 0;
    // One past writePos, so every written frame is inside the range.
    request.end = recorder.writePos() + 1;
    const auto file = gv::exportMidi (recorder, request, name);
    ASSERT_TRUE (file.existsAsFile());
    const auto midi = readMidi (file);
    int spoke = 0;
    // Track 0 holds tempo, and lane n is track n + 1, so track 8 is SPÖKE.
    for (int i = 0; i < midi.getTrack (8)->getNumEvents(); ++i)
        spoke += midi.getTrack (8)->getEventPointer (i)->message.isNoteOn();
    EXPECT_EQ (spoke, 0) << "a hit on SPÖKE, which never played";
}

struct HeaderCase
{
    const char* what;
    std::function<juce::MemoryBlock()> bytes;
    std::uint64_t dataBytes;
    bool whole;
};

// The header checks read what a damaged or foreign file says, not only what JUCE writes.
TEST (ExportFile, AWavIsWholeOnlyWhenItsHeaderDeclaresWhatItHolds)
{
    // Builds a minimal RIFF or RF64 file: the size field, "WAVE", an optional ds64 chunk and a
    // data chunk declaring dataSize. The data chunk actually holds only dataHeld zero bytes.
    const auto wav = [] (const char* riff, std::uint32_t riffSize, std::uint32_t dataSize, int dataHeld,
                         bool withDs64 = false, std::uint64_t ds64Data = 0) {
        juce::MemoryOutputStream out;
        out.write (riff, 4);
        out.writeInt ((int) riffSize);
        out.write ("WAVE", 4);
        if (withDs64)
        {
            out.write ("ds64", 4);
            out.writeInt (28);
            // When the 32-bit size is 0xffffffff, ds64 carries the real RIFF size: 4 for "WAVE",
            // 36 for the ds64 chunk, 8 for the data header, plus the data.
            out.writeInt64 ((juce::int64) (riffSize == 0xffffffffu ? 4 + 36 + 8 + ds64Data : riffSize));
            out.writeInt64 ((juce::int64) ds64Data);
            out.writeRepeatedByte (0, 12);
        }
        out.write ("data", 4);
        out.writeInt ((int) dataSize);
        out.writeRepeatedByte (0, (size_t) dataHeld);
        return out.getMemoryBlock();
    };
    // In "whole", the RIFF size is 4 + 8 + 60: "WAVE", the data header and 60 bytes. Each other
    // case breaks one part: bytes held, declared size, RIFF sum, or the file kind.
    const std::vector<HeaderCase> cases {
        { "whole", [&] { return wav ("RIFF", 4 + 8 + 60, 60, 60); }, 60, true },
        { "data cut short", [&] { return wav ("RIFF", 4 + 8 + 60, 60, 54); }, 60, false },
        { "a header that claims less", [&] { return wav ("RIFF", 4 + 8 + 54, 54, 60); }, 60, false },
        { "a RIFF size that does not add up", [&] { return wav ("RIFF", 4 + 8 + 70, 60, 60); }, 60, false },
        { "past 4 GB, sizes in ds64", [&] { return wav ("RF64", 0xffffffffu, 0xffffffffu, 60, true, 60); }, 60, true },
        { "not a WAV", [] { return juce::MemoryBlock ("MThd\0\0\0\6", 8); }, 0, false },
    };
    const juce::TemporaryFile file;
    for (const auto& c : cases)
    {
        const auto block = c.bytes();
        file.getFile().replaceWithData (block.getData(), block.getSize());
        // The second argument is the data size the caller expects; a header declaring a different
        // size also fails.
        EXPECT_EQ (gv::wavIsWhole (file.getFile().getFullPathName().toStdString(), c.dataBytes), c.whole) << c.what;
    }
}

// Two instances exporting within the same second race for one name: each file keeps a name of its
// own, and none is lost or replaced.
TEST (ExportFile, ExportsRacingForOneNameEachKeepTheirFile)
{
    const juce::TemporaryFile folder { "race" };
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto dir = folder.getFile().getFullPathName().toStdString();
    // 4 threads × 25 moves each, 100 files competing for one name.
    constexpr int writers = 4, each = 25;
    std::vector<std::vector<std::string>> kept (writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w] {
            for (int k = 0; k < each; ++k)
            {
                const auto written = folder.getFile().getChildFile ("aside-" + juce::String (w) + "-" + juce::String (k));
                // Each aside file's text is unique, so a file replaced by another writer would
                // show the wrong text.
                written.replaceWithText (juce::String (w * 1000 + k));
                kept[(size_t) w].push_back (gv::moveToFreshName (written.getFullPathName().toStdString(), dir,
                                                                 "VIRL GULD 2026-12-10 00.06.37", ".wav"));
            }
        });
    for (auto& t : threads)
        t.join();

    std::set<std::string> names;
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < each; ++k)
        {
            const auto& name = kept[(size_t) w][(size_t) k];
            ASSERT_FALSE (name.empty());
            names.insert (name);
            EXPECT_EQ (juce::File (name).loadFileAsString(), juce::String (w * 1000 + k)) << name;
        }
    // 100 distinct names and exactly 100 files: nothing lost, nothing overwritten, and no aside
    // file left behind.
    EXPECT_EQ (names.size(), (size_t) (writers * each));
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), writers * each);
    folder.getFile().deleteRecursively();
}

TEST_F (ExportFixture, MidiPlacesAndLengthensNotesOnA960TickGrid)
{
    writeFrames (24000);
    // 24000 frames is one quarter, 960 ticks at this tick resolution.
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
    // A tempo track plus one track per lane.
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
    // The channel is the lane plus one.
    EXPECT_EQ (on.getChannel(), 1);
    EXPECT_DOUBLE_EQ (on.getTimeStamp(), 960.0);
    // A sixteenth is 240 ticks; the note lasts 216, nine tenths of it.
    EXPECT_DOUBLE_EQ (kick->getEventPointer (2)->message.getTimeStamp() - on.getTimeStamp(), 216.0);

    const auto* bas = midi.getTrack (2);
    const auto& basOn = bas->getEventPointer (1)->message;
    EXPECT_EQ (basOn.getChannel(), 2);
    // The recorded velocity of 200 is capped to 127.
    EXPECT_EQ (basOn.getVelocity(), 127);
    // Four sixteenths are 960 ticks; 864 is nine tenths.
    EXPECT_DOUBLE_EQ (bas->getEventPointer (2)->message.getTimeStamp() - basOn.getTimeStamp(), 864.0);
    // Track 5 is lane 4, whose name needs UTF-8.
    EXPECT_EQ (midi.getTrack (5)->getEventPointer (0)->message.getTextFromTextMetaEvent(),
               juce::String::fromUTF8 ("RÖST"));
}

TEST_F (ExportFixture, NoHitsNoMidiFile)
{
    writeFrames (100);
    recorder.addEvent (3, 60, 90, 1);
    writeFrames (100);
    // The hit is at frame 100, so a range from 150 to 200 holds none; no file is written and the
    // folder stays empty.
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
    // HOME is saved and restored, because guldFolder reads it and later tests share the process.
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
        // guldFolder's result lies two levels below the music folder, as the next test shows.
        EXPECT_EQ (gv::guldFolder ("VIRL").getParentDirectory().getParentDirectory(),
                   home.getFile().getChildFile (c.expected))
            << c.line << (c.made ? " (made)" : " (never made)");
        // guldFolder must not create the named music folder when it is missing.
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
    // Only the file name is shown, never its folder path.
    EXPECT_EQ (gv::savedMessage (juce::File ("/x/VIRL GULD a.wav")), "Sparad: VIRL GULD a.wav");
}

} // namespace
