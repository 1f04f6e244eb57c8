/*
 * Imports sound into a VirlProcessor in two ways. chopIntoBank cuts one file into a new bank, and
 * addAndWait adds named files or walked folders to the library, chopping the first new one. Each
 * test gets a fresh temporary folder and processor, with drum-loop files written there in several
 * formats. Broken, missing, unsupported and special files must leave the bank as it was and be
 * counted as unreadable. The remaining tests exercise the pure merge of imported chips into boxes
 * and the naming of a source from its path.
 */
#include "AudioFixtures.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include "material/Factory.h"
#include "material/MergeImport.h"
#include "plugin/VirlProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using virltest::drumLoop;
using virltest::writeAudio;

// The temporary name is turned into a folder in the constructor and removed with everything in it
// when the test ends.
struct ImportFixture : testing::Test
{
    ~ImportFixture() override { dir.deleteRecursively(); }

    // EXPECT rather than ASSERT: a failed write still returns the file, so the test's own checks
    // report the failure.
    juce::File fixture (const juce::String& name, juce::AudioFormat& format, int channels = 2, double rate = 44100.0,
                        double seconds = 2.0, int bits = 16)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (writeAudio (format, file, drumLoop (channels, rate, seconds), rate, bits)) << name;
        return file;
    }

    juce::File dir = juce::File::createTempFile ("import");
    VirlProcessor processor;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    ImportFixture() { dir.createDirectory(); }
};

// before is taken afresh each pass, so every format, including mono 24-bit WAV, must replace the
// bank and rename the source after the file.
TEST_F (ImportFixture, EveryReadableFormatBringsChips)
{
    struct Case
    {
        const char* name;
        juce::AudioFormat* format;
        int channels;
        int bits;
    };
    for (const auto& c :
         { Case { "loop.wav", &wav, 2, 24 }, Case { "loop.aiff", &aiff, 2, 16 }, Case { "loop.flac", &flac, 2, 16 },
           Case { "loop.ogg", &ogg, 2, 16 }, Case { "mono.wav", &wav, 1, 16 } })
    {
        const auto before = processor.currentBankCopy();
        const auto file = fixture (c.name, *c.format, c.channels, 44100.0, 2.0, c.bits);
        processor.chopIntoBank (file, vl::importMaxChips, vl::importMaxSeconds);
        EXPECT_NE (processor.currentBankCopy(), before) << c.name;
        EXPECT_EQ (processor.getSourceName(), file.getFileNameWithoutExtension()) << c.name;
    }
}

TEST_F (ImportFixture, OnlyTheFirstSecondsAreRead)
{
    // Sound only after 1.5 s: a one-second limit reads nothing but silence.
    auto audio = drumLoop (2, 48000.0, 3.0);
    // AudioBuffer::clear (start, count) silences all channels. 72000 frames at 48 kHz is 1.5 s, so
    // a 1.0 s limit sees only silence and the bank must stay the same object.
    audio.clear (0, 72000);
    const auto file = dir.getChildFile ("late.wav");
    ASSERT_TRUE (writeAudio (wav, file, audio, 48000.0, 16));
    const auto before = processor.currentBankCopy();
    processor.chopIntoBank (file, vl::importMaxChips, 1.0f);
    EXPECT_EQ (processor.currentBankCopy(), before);
    processor.chopIntoBank (file, vl::importMaxChips, 3.0f);
    EXPECT_NE (processor.currentBankCopy(), before);
}

// Builds a deterministic pile of bad input: WAV bytes under an .mp3 name, an empty file, a file
// cut after 60 bytes, header plus 200 bytes, and 300 mutants. Each mutant has 1..16 random bytes
// overwritten within the first 256 + 64·i bytes, so early ones hit the header and later ones reach
// deeper. Every third is also truncated, and the names alternate .wav/.aif. Two files hold only a
// format's magic.
TEST_F (ImportFixture, UnreadableFilesChangeNothing)
{
    const auto good = fixture ("good.wav", wav);
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);

    std::vector<juce::File> bad;
    const auto add = [&] (const char* name, const void* data, size_t size) {
        auto f = dir.getChildFile (name);
        f.replaceWithData (data, size);
        bad.push_back (f);
    };
    add ("song.mp3", bytes.getData(), bytes.getSize());
    add ("empty.wav", "", 0);
    add ("truncated.wav", bytes.getData(), 60);
    add ("tiny.wav", bytes.getData(), 44 + 200);
    juce::Random random (99);
    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock mutated (bytes);
        auto* data = static_cast<char*> (mutated.getData());
        for (int k = 0; k < 1 + i % 16; ++k)
            data[random.nextInt ((int) std::min<size_t> (mutated.getSize(), 256 + (size_t) i * 64))] =
                (char) random.nextInt (256);
        if (i % 3 == 0)
            mutated.setSize ((size_t) random.nextInt ((int) mutated.getSize()));
        add (("mutated" + juce::String (i) + (i % 2 == 0 ? ".wav" : ".aif")).toRawUTF8(), mutated.getData(),
             mutated.getSize());
    }
    add ("nothing.flac", "fLaC", 4);
    add ("nothing.ogg", "OggS", 4);

    const auto factory = processor.currentBankCopy();
    // Six files must leave the bank untouched: the four named first plus the magic-only FLAC and
    // Ogg (back and the one before it). Mutants may still decode partly, so they are only required
    // not to crash and to leave some bank.
    for (const auto& f : { bad[0], bad[1], bad[2], bad[3], bad.back(), bad[bad.size() - 2] })
    {
        processor.chopIntoBank (f, vl::importMaxChips, vl::importMaxSeconds);
        EXPECT_EQ (processor.currentBankCopy(), factory) << f.getFileName();
    }
    for (const auto& f : bad)
        processor.chopIntoBank (f, vl::importMaxChips, vl::importMaxSeconds); // must not crash
    EXPECT_NE (processor.currentBankCopy(), nullptr);
}

// One file, one folder walked down to pack/kicks, and one relative name. Only the relative name
// counts as unreadable, so the text and image files met in the walk are skipped without being
// counted. The library keeps the order in which files were given.
TEST_F (ImportFixture, LibraryTakesFilesAndFoldersOnce)
{
    const auto sub = dir.getChildFile ("pack/kicks");
    sub.createDirectory();
    const auto a = fixture ("a.wav", wav);
    const auto b = sub.getChildFile ("b.flac");
    ASSERT_TRUE (writeAudio (flac, b, drumLoop (2, 44100.0, 1.0), 44100.0, 16));
    sub.getChildFile ("notes.txt").replaceWithText ("not audio");
    sub.getChildFile ("cover.jpg").replaceWithText ("not audio either");

    juce::StringArray chosen;
    chosen.add (a.getFullPathName());
    chosen.add (dir.getChildFile ("pack").getFullPathName());
    chosen.add ("relative.wav");
    const auto first = virltest::addAndWait (processor, chosen);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->added, 2);
    EXPECT_EQ (first->unreadable, 1) << "a name that is no absolute path is answered, not taken";
    const auto library = processor.getLibrary();
    ASSERT_EQ (library.size(), 2);
    EXPECT_EQ (library[0], a.getFullPathName());
    EXPECT_EQ (library[1], b.getFullPathName());
    const auto again = virltest::addAndWait (processor, juce::StringArray (a.getFullPathName()));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->added, 0) << "duplicates are merged";

    // The first new file is chopped at once on the pool.
    EXPECT_EQ (processor.getSourceName(), "a");

    // Clearing the library also resets the unreadable count shown in the status line.
    processor.clearLibrary();
    EXPECT_TRUE (processor.getLibrary().isEmpty());
    EXPECT_EQ (processor.unreadableCount(), 0);
}

TEST_F (ImportFixture, Mp3IsReadLikeTheOtherFormats)
{
    const juce::File mp3 (juce::String (VIRL_TEST_FIXTURES) + "/drum-loop.mp3");
    ASSERT_TRUE (mp3.existsAsFile());
    const auto before = processor.currentBankCopy();
    // The MP3 fixture must be cut like the other formats, and its name minus extension becomes the
    // source.
    EXPECT_EQ (processor.chopIntoBank (mp3, vl::importMaxChips, vl::importMaxSeconds), VirlProcessor::ChopOutcome::cut);
    EXPECT_NE (processor.currentBankCopy(), before);
    EXPECT_EQ (processor.getSourceName(), "drum-loop");

    const auto copy = dir.getChildFile ("loops/Loop.MP3");
    copy.getParentDirectory().createDirectory();
    ASSERT_TRUE (mp3.copyFileTo (copy));
    // Walking the folder must find Loop.MP3 despite the upper-case extension.
    const auto addition = virltest::addAndWait (processor, juce::StringArray (dir.getFullPathName()));
    ASSERT_TRUE (addition.has_value());
    EXPECT_EQ (addition->added, 1) << "found in a folder whatever the case of its extension";
}

// Whatever the user chose or dropped is either taken or answered: never silently ignored.
TEST_F (ImportFixture, FilesThatCannotBeReadAreAnswered)
{
    const auto good = fixture ("good.wav", wav);
    const auto text = dir.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    const auto damaged = dir.getChildFile ("damaged.flac");
    // Starts with the FLAC magic but cannot be decoded. It is taken by its extension, then found
    // unreadable when chopped, so it counts both as added and as unreadable.
    damaged.replaceWithData ("fLaC\0\0\0\x22garbage", 16);
    const auto missing = dir.getChildFile ("gone.wav");

    struct Case
    {
        const char* what;
        juce::StringArray paths;
        int added, unreadable;
    };
    const std::vector<Case> cases {
        { "an unsupported file", { text.getFullPathName() }, 0, 1 },
        { "a damaged file, found when it is chopped", { damaged.getFullPathName() }, 1, 1 },
        { "a missing file", { missing.getFullPathName() }, 0, 1 },
        { "a good file beside them", { good.getFullPathName(), text.getFullPathName() }, 1, 1 },
    };
    for (const auto& c : cases)
    {
        // The library is cleared before each case so that its counts stand alone.
        processor.clearLibrary();
        const auto addition = virltest::addAndWait (processor, c.paths);
        ASSERT_TRUE (addition.has_value()) << c.what;
        EXPECT_EQ (addition->added, c.added) << c.what;
        EXPECT_EQ (addition->unreadable, c.unreadable) << c.what;
        EXPECT_EQ (processor.unreadableCount(), c.unreadable) << c.what << ": the status line counts them";
    }
}

// Where a sound file should be, something that is no file: reading a FIFO waits for a writer that
// never comes, a device never ends. None of them is ever opened: each counts as unreadable, chopped
// from the library or met in a dropped folder, and the plug-in goes on.
struct NotAFile
{
    const char* name;
    const char* fileName;
    std::function<bool (const juce::File&)> make;
};

// Reuses ImportFixture's folder and processor, with one kind of special file per parameter.
class NotAFileInTheLibrary : public ImportFixture, public testing::WithParamInterface<NotAFile>
{
};

TEST_P (NotAFileInTheLibrary, IsUnreadableAndNeverOpened)
{
    const auto folder = dir.getChildFile ("dropped");
    ASSERT_TRUE (folder.createDirectory());
    const auto special = folder.getChildFile (GetParam().fileName);
    ASSERT_TRUE (GetParam().make (special)) << GetParam().name;
    const auto good = folder.getChildFile ("a good one.wav");
    ASSERT_TRUE (writeAudio (wav, good, drumLoop (2, 44100.0, 2.0), 44100.0, 16));

    // The radio's turn.
    const auto before = processor.currentBankCopy();
    // Chopping the special file directly must return unreadable at once, not block, and must keep
    // the bank.
    EXPECT_EQ (processor.chopIntoBank (special, vl::importMaxChips, vl::importMaxSeconds),
               VirlProcessor::ChopOutcome::unreadable);
    EXPECT_EQ (processor.currentBankCopy(), before);

    // Named on its own, and met in a dropped folder beside a good file.
    const auto named = virltest::addAndWait (processor, juce::StringArray (special.getFullPathName()));
    ASSERT_TRUE (named.has_value()) << "the walk came back";
    EXPECT_EQ (named->added, 0);
    EXPECT_EQ (named->unreadable, 1);
    processor.clearLibrary();
    // In a walk, the special file has an audio extension, so unlike notes.txt it counts as
    // unreadable. Only the good file joins the library and gets chopped.
    const auto walked = virltest::addAndWait (processor, juce::StringArray (folder.getFullPathName()));
    ASSERT_TRUE (walked.has_value()) << "the walk came back";
    EXPECT_EQ (walked->added, 1);
    EXPECT_EQ (walked->unreadable, 1);
    EXPECT_EQ (processor.getLibrary(), juce::StringArray (good.getFullPathName()));
    EXPECT_EQ (processor.getSourceName(), "a good one") << "the good file beside it was chopped";
}

// Two FIFOs named as WAV and MP3, a link to /dev/zero named as MP3, and a bound UNIX socket named
// as FLAC. Opening any of these would hang the test.
INSTANTIATE_TEST_SUITE_P (
    Files, NotAFileInTheLibrary,
    testing::Values (
        NotAFile { "Fifo", "loop.wav",
                   [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        NotAFile { "FifoAsMp3", "song.mp3",
                   [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        // An MP3 reader would look for frames in the endless zeros for ever.
        NotAFile { "DeviceThroughALink", "endless.mp3",
                   [] (const juce::File& f) { return ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; } },
        NotAFile { "Socket", "talk.flac",
                   [] (const juce::File& f) {
                       // Zero-initialised, so the copied path keeps a terminating zero. The length
                       // check below leaves room for it, and a path too long returns false, which
                       // fails the ASSERT.
                       sockaddr_un address {};
                       address.sun_family = AF_UNIX;
                       const auto path = f.getFullPathName().toStdString();
                       if (path.size() >= sizeof address.sun_path)
                           return false;
                       std::copy (path.begin(), path.end(), address.sun_path);
                       const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
                       const bool bound = fd >= 0 && ::bind (fd, (const sockaddr*) &address, sizeof address) == 0;
                       if (fd >= 0)
                           ::close (fd); // the socket's name stays in the folder
                       return bound;
                   } }),
    [] (const auto& info) { return std::string (info.param.name); });

// A minimal chip with 100 frames of 0.1 per channel and only box and brightness set, enough for
// mergeImported to place and sort it.
std::shared_ptr<const vl::Virl> chip (int box, float brightness)
{
    auto v = std::make_shared<vl::Virl>();
    v->box = box;
    v->brightness = brightness;
    v->left.assign (100, 0.1f);
    v->right.assign (100, 0.1f);
    return v;
}

TEST (MergeImport, BoxesFollowTheBudgetAndTheFactoryRule)
{
    const auto factory = vl::factory::build (vl::factory::defaultSeed);
    gv::Rng rng (5);

    // Three KLICK chips replace factory chips (budget 12); the box stays factory material.
    auto bank = vl::deriveBank (factory.get());
    vl::mergeImported (*bank, { chip (0, 0.1f), chip (0, 0.2f), chip (0, 0.3f) }, rng);
    EXPECT_EQ (bank->boxes[0].size(), 48u);
    EXPECT_TRUE (bank->factory[0]);

    // Ten TICK chips push the factory out: exactly those ten, sorted by brightness.
    std::vector<std::shared_ptr<const vl::Virl>> ticks;
    for (int i = 0; i < 10; ++i)
        ticks.push_back (chip (1, 0.9f - 0.05f * (float) i));
    bank = vl::deriveBank (factory.get());
    vl::mergeImported (*bank, ticks, rng);
    ASSERT_EQ (bank->boxes[1].size(), 10u);
    EXPECT_FALSE (bank->factory[1]);
    for (size_t i = 1; i < 10; ++i)
        EXPECT_LE (bank->boxes[1][i - 1]->brightness, bank->boxes[1][i]->brightness);

    // A box of 400 only swaps.
    vl::Bank full;
    for (int i = 0; i < 400; ++i)
        full.boxes[2].push_back (chip (2, 0.5f));
    std::vector<std::shared_ptr<const vl::Virl>> many;
    for (int i = 0; i < 120; ++i)
        many.push_back (chip (2, 0.4f));
    vl::mergeImported (full, many, rng);
    EXPECT_EQ (full.boxes[2].size(), 400u);
    EXPECT_TRUE (full.boxes[5].empty()) << "the ghost box is never touched";
}

TEST (MergeImport, SourceNames)
{
    // Only the directory and the last extension are removed. A name that starts with a dot, or
    // that has no dot, stays whole, and a bare file name works without a directory.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "/music/Dub Chord.wav", "Dub Chord" },
        { "/a/b/.hidden", ".hidden" },
        { "/a/b/loop.take2.flac", "loop.take2" },
        { "/a/noext", "noext" },
        { "plain.ogg", "plain" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ (vl::sourceNameOf (path), name) << path;
}

} // namespace
