// RINGLAN: file location and creation, header stamps, liveness, the reader's slot order and a writer round trip.
#include "family/RingLayout.h"
#include "family/RingWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Reads one 8-byte header word of a channel block, where blocks lie ringChannelBytes apart; memcpy
// avoids an unaligned or type-punned read from the byte vector.
std::uint64_t load64 (const std::vector<std::byte>& file, int channel, std::size_t offset)
{
    std::uint64_t v = 0;
    std::memcpy (&v, file.data() + static_cast<std::size_t> (channel) * gv::ringChannelBytes + offset, sizeof v);
    return v;
}

// Writes raw header words without any stamping check, so tests can plant foreign magics, versions
// and counters.
void store64 (std::vector<std::byte>& file, int channel, std::size_t offset, std::uint64_t v)
{
    std::memcpy (file.data() + static_cast<std::size_t> (channel) * gv::ringChannelBytes + offset, &v, sizeof v);
}

// The frame with absolute index i carries i in its left sample and −i in its right one.
void fillSlotsWithIndices (std::vector<std::byte>& file, int channel, std::uint64_t framesWritten)
{
    // Audio slots begin right after the channel's header.
    auto* audio = file.data() + static_cast<std::size_t> (channel) * gv::ringChannelBytes + gv::ringHeaderBytes;
    // Only the last ringSlots frames can still be in the ring. Worked example: with 1,000,000
    // written and 960,000 slots, frames 40,000 to 999,999 are filled, frame i going to slot i %
    // 960,000.
    const auto first = framesWritten > gv::ringSlots ? framesWritten - gv::ringSlots : 0;
    for (auto i = first; i < framesWritten; ++i)
    {
        const float frame[2] = { static_cast<float> (i), -static_cast<float> (i) };
        std::memcpy (audio + (i % gv::ringSlots) * gv::ringFrameBytes, frame, sizeof frame);
    }
    // The frame counter is set after the slots, and the reader decides from it which slots hold
    // the newest frames.
    store64 (file, channel, gv::ringFramesWrittenOffset, framesWritten);
}

// A zeroed full-size file with all four channel headers stamped.
std::vector<std::byte> stampedRing()
{
    std::vector<std::byte> file (gv::ringFileBytes);
    gv::stampRing (file);
    return file;
}

std::vector<std::byte> readWhole (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    // The buffer is sized from the file on disk, so a wrong-sized file shows up in the size check
    // rather than in a short read.
    std::vector<std::byte> bytes (fs::file_size (path));
    in.read (reinterpret_cast<char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return bytes;
}

TEST (RingLayout, SizesAreTheSharedFormat)
{
    EXPECT_EQ (gv::ringChannelBytes, 7'680'064u);
    // Four channel blocks of 7,680,064 bytes make 30,720,256.
    EXPECT_EQ (gv::ringFileBytes, 30'720'256u);
    EXPECT_EQ (gv::ringChannelBytes % 8, 0u); // every block's counters stay 8-byte aligned
}

TEST (RingLayout, ChannelParameterRoundsAndClamps)
{
    // The parameter counts channels from 1 and the result from 0. Halves round to the nearest
    // channel (2.4 gives 1, 2.6 gives 2), values outside 1 to 4 clamp, and NaN gives channel 0.
    const std::pair<float, int> cases[] = { { 1.0f, 0 }, { 4.0f, 3 }, { 2.4f, 1 },  { 2.6f, 2 },
                                            { 0.0f, 0 }, { 9.0f, 3 }, { -3.0f, 0 }, { NAN, 0 } };
    for (auto [value, channel] : cases)
        EXPECT_EQ (gv::ringChannelFor (value), channel) << value;
}

TEST (RingLayout, UnusableBytesAreRejectedEverywhere)
{
    std::vector<std::byte> thousand (1000);
    std::vector<std::byte> oneShort (gv::ringFileBytes - 1);
    std::vector<float> left (16), right (16);
    // Both a small buffer and one only a byte short must be rejected by every entry point, with
    // nothing stamped and nothing read.
    for (auto* bytes : { &thousand, &oneShort })
    {
        const std::span<std::byte> file (*bytes);
        EXPECT_FALSE (gv::isRingFile (file));
        EXPECT_EQ (gv::stampRing (file), 0);
        EXPECT_FALSE (gv::isChannelStamped (file, 0));
        EXPECT_EQ (gv::readRingChannel (file, 0, left, right), 0u);
    }
    // An empty span is not a ring either.
    EXPECT_FALSE (gv::isRingFile ({}));

    // A mapping that is not 8-byte aligned cannot hold the atomic counters.
    std::vector<std::byte> larger (gv::ringFileBytes + 8);
    // A vector's allocation is aligned for any standard type, so offset 8 keeps 8-byte alignment
    // and offset 4 breaks it.
    EXPECT_FALSE (gv::isRingFile (std::span<const std::byte> (larger).subspan (4, gv::ringFileBytes)));
    EXPECT_TRUE (gv::isRingFile (std::span<const std::byte> (larger).subspan (8, gv::ringFileBytes)));
}

TEST (RingLayout, StampingAZeroedFileGivesFourNeverWrittenChannels)
{
    std::vector<std::byte> file (gv::ringFileBytes);
    // stampRing returns how many blocks it stamped: four on a zeroed file, none once all carry the
    // magic.
    EXPECT_EQ (gv::stampRing (file), 4);
    for (int c = 0; c < gv::ringChannels; ++c)
    {
        // "RGLN" from the most significant byte is "NLGR" in file order, then version 1.
        const auto* header = file.data() + static_cast<std::size_t> (c) * gv::ringChannelBytes;
        EXPECT_EQ (std::memcmp (header, "NLGR\x01\0\0\0", 8), 0) << c;
        EXPECT_TRUE (gv::isChannelStamped (file, c));
        // A freshly stamped channel has written no frames and has a last-write time of 0.
        EXPECT_EQ (gv::ringFramesWritten (file, c), 0u);
        EXPECT_EQ (gv::ringLastWriteMs (file, c), 0);
    }
    EXPECT_EQ (gv::stampRing (file), 0); // idempotent
}

TEST (RingLayout, OnlyTheBlockWithAForeignMagicIsRestamped)
{
    auto file = stampedRing();
    for (int c = 0; c < gv::ringChannels; ++c)
    {
        // Distinct counters per block, plus a reserved byte, show afterwards which blocks were
        // rewritten.
        store64 (file, c, gv::ringFramesWrittenOffset, 1000u + static_cast<unsigned> (c));
        store64 (file, c, gv::ringLastWriteOffset, 5000u + static_cast<unsigned> (c));
        file[static_cast<std::size_t> (c) * gv::ringChannelBytes + 30] = std::byte { 0x5a }; // reserved
    }
    // The low 32 bits carry the magic and the high 32 bits the version; block 1 keeps the magic
    // under version 7, while block 2 gets a wholly foreign word.
    store64 (file, 1, gv::ringMagicOffset, gv::ringMagic | (std::uint64_t { 7 } << 32)); // another version
    store64 (file, 2, gv::ringMagicOffset, 0x1122334455667788u);

    EXPECT_FALSE (gv::isChannelStamped (file, 2));
    EXPECT_EQ (gv::ringFramesWritten (file, 2), 0u); // a foreign block is not read
    // Only block 2 counts as foreign, so exactly one block is restamped.
    EXPECT_EQ (gv::stampRing (file), 1);

    for (int c = 0; c < gv::ringChannels; ++c)
    {
        const bool restamped = c == 2;
        // The restamped block's counters go back to 0, while the others, including version 7, keep
        // theirs.
        EXPECT_EQ (gv::ringFramesWritten (file, c), restamped ? 0u : 1000u + static_cast<unsigned> (c)) << c;
        EXPECT_EQ (gv::ringLastWriteMs (file, c), restamped ? 0 : 5000 + c) << c;
        // Restamping leaves the reserved byte alone, even in the restamped block.
        EXPECT_EQ (file[static_cast<std::size_t> (c) * gv::ringChannelBytes + 30], std::byte { 0x5a }) << c;
    }
    EXPECT_EQ (load64 (file, 1, 0) >> 32, 7u); // a valid magic keeps whatever version it has
    EXPECT_EQ (load64 (file, 2, 0) >> 32, 1u);
}

TEST (RingLayout, LivenessIsAThreeSecondWindow)
{
    auto file = stampedRing();
    constexpr std::int64_t now = 1'700'000'000'000;
    // A last-write time of 0 is never live.
    EXPECT_FALSE (gv::isRingChannelLive (file, 0, now)); // never written

    struct Case
    {
        std::int64_t age;
        bool live;
    };
    // The window is half-open: 2999 ms old is live and 3000 ms is not.
    for (auto [age, live] :
         { Case { 0, true }, Case { 2900, true }, Case { 2999, true }, Case { 3000, false }, Case { 60'000, false } })
    {
        // The last-write time is stored as now minus the age.
        store64 (file, 3, gv::ringLastWriteOffset, static_cast<std::uint64_t> (now - age));
        EXPECT_EQ (gv::isRingChannelLive (file, 3, now), live) << age << " ms old";
    }
    // Index 4 is past the last channel and is rejected.
    EXPECT_FALSE (gv::isRingChannelLive (file, 4, now)); // no fifth channel
}

class RingReader : public ::testing::Test
{
protected:
    // The -1 prefill makes any frame the reader did not overwrite fail the index check.
    std::vector<std::byte> file = stampedRing();
    std::vector<float> left = std::vector<float> (gv::ringReadFrames, -1.0f);
    std::vector<float> right = std::vector<float> (gv::ringReadFrames, -1.0f);

    // Every frame read, oldest first, must be the one with the next absolute index.
    void expectIndices (std::size_t n, std::uint64_t firstIndex)
    {
        for (std::size_t j = 0; j < n; ++j)
        {
            const auto expected = static_cast<float> (firstIndex + j);
            // The check stops at the first mismatch, so a wrong read gives one message instead of
            // up to 912,000.
            if (left[j] != expected || right[j] != -expected)
            {
                ADD_FAILURE() << "frame " << j << " holds " << left[j] << ", expected " << expected;
                return;
            }
        }
    }
};

TEST_F (RingReader, AWrappedChannelGivesTheNewest912000FramesInOrder)
{
    fillSlotsWithIndices (file, 1, 1'000'000);
    // The buffers hold ringReadFrames, fewer than the 960,000 slots, so only the newest 912,000 of
    // the 960,000 surviving frames come back, starting at 1,000,000 - 912,000 = 88,000.
    ASSERT_EQ (gv::readRingChannel (file, 1, left, right), 912'000u);
    expectIndices (912'000, 88'000); // slots 88,000 … 959,999 then 0 … 39,999
    // Index 871,999 is frame 959,999 from the last slot, and the next entry is frame 960,000 from
    // slot 0, so the wrap point is joined in order.
    EXPECT_EQ (left[871'999], 959'999.0f);
    EXPECT_EQ (left[872'000], 960'000.0f);
}

TEST_F (RingReader, AYoungChannelGivesAllItHas)
{
    fillSlotsWithIndices (file, 0, 500);
    // With fewer frames written than slots, the read starts at slot 0.
    ASSERT_EQ (gv::readRingChannel (file, 0, left, right), 500u);
    expectIndices (500, 0);
    EXPECT_EQ (gv::readRingChannel (file, 2, left, right), 0u); // nothing written there
}

TEST_F (RingReader, ShortBuffersTakeOnlyTheNewestFrames)
{
    fillSlotsWithIndices (file, 3, 2'000'000);
    // A 100-frame left buffer limits the read to 100 frames even though the right buffer is full
    // size; the newest 100 of 2,000,000 start at 1,999,900.
    ASSERT_EQ (gv::readRingChannel (file, 3, std::span (left).first (100), right), 100u);
    expectIndices (100, 1'999'900);
}

TEST_F (RingReader, AWriterThatWrapsRoundTripsThroughTheReader)
{
    gv::RingWriter writer (file, 2);
    ASSERT_TRUE (writer.isValid());

    // 1,000,000 frames in uneven blocks, as a host's block sizes would come.
    std::uint64_t index = 0;
    std::vector<float> l, r;
    // Block sizes run 1, 8, 57, 400, 2801, 19608, 17213 and so on, all at most 30,011, so writes
    // land unevenly across the wrap.
    for (std::size_t block = 1; index < 1'000'000; block = block * 7 % 30'011 + 1)
    {
        // The last block is cut so that exactly 1,000,000 frames go in.
        const auto n = std::min<std::uint64_t> (block, 1'000'000 - index);
        l.resize (n);
        r.resize (n);
        for (std::size_t j = 0; j < n; ++j, ++index)
        {
            l[j] = static_cast<float> (index);
            r[j] = -static_cast<float> (index);
        }
        writer.write (l, r, 1234);
    }

    EXPECT_EQ (gv::ringFramesWritten (file, 2), 1'000'000u);
    EXPECT_EQ (gv::ringLastWriteMs (file, 2), 1234);
    // 2000 ms after the last write, the channel is still inside the 3-second window.
    EXPECT_TRUE (gv::isRingChannelLive (file, 2, 1234 + 2000));
    ASSERT_EQ (gv::readRingChannel (file, 2, left, right), 912'000u);
    expectIndices (912'000, 88'000);
    for (int c : { 0, 1, 3 })
        EXPECT_EQ (gv::ringFramesWritten (file, c), 0u) << "the writer stays in its channel";

    // A second writer on the same channel carries on from the counter.
    gv::RingWriter restarted (file, 2);
    const float one[] = { 1'000'000.0f }, minusOne[] = { -1'000'000.0f };
    restarted.write (one, minusOne, 2000);
    ASSERT_EQ (gv::readRingChannel (file, 2, left, right), 912'000u);
    expectIndices (912'000, 88'001);
}

TEST (RingWriterSetup, WritesNothingWithoutAStampedChannel)
{
    std::vector<std::byte> unstamped (gv::ringFileBytes);
    const float frame[] = { 1.0f };
    // Channel 0 is unstamped, and channel 7 does not exist; neither writer is valid, and their
    // writes must leave every byte zero.
    for (int channel : { 0, 7 })
    {
        gv::RingWriter writer (unstamped, channel);
        EXPECT_FALSE (writer.isValid());
        writer.write (frame, frame, 99);
    }
    EXPECT_EQ (std::count (unstamped.begin(), unstamped.end(), std::byte { 0 }), static_cast<long> (gv::ringFileBytes));
}

// Whatever a damaged or hostile file holds, the reader stays inside the bytes and the buffers.
TEST (RingFuzz, AnyHeadersAndSizesAreReadSafely)
{
    // A fixed seed makes every failing round reproducible.
    std::mt19937_64 random (20240611);
    auto file = stampedRing();
    std::vector<float> left (4096), right (4096);

    for (int round = 0; round < 4000; ++round)
    {
        // Every header word of every block is overwritten with random bits in each round.
        for (int c = 0; c < gv::ringChannels; ++c)
            for (std::size_t offset = 0; offset < gv::ringHeaderBytes; offset += 8)
                store64 (file, c, offset, random());
        // Random headers almost never carry the magic, so every other round plants it, with a
        // random version, in one random block to reach the counter-reading paths.
        if (round % 2 == 0) // half of the blocks keep a valid magic so the counters are used
            store64 (file, static_cast<int> (random() % 4), 0, gv::ringMagic | (random() << 32));

        // Every fifth round uses a random size from 0 to ringFileBytes + 63; the min keeps the
        // span within the vector.
        const auto size = round % 5 == 0 ? random() % (gv::ringFileBytes + 64) : gv::ringFileBytes;
        const std::span<const std::byte> bytes (file.data(), std::min<std::size_t> (size, file.size()));
        // Channels run from -1 to 4, so the values -1 and 4 lie out of range.
        const int channel = static_cast<int> (random() % 6) - 1;
        // The buffer length runs from 0 to 4096, including empty buffers.
        const auto n = random() % (left.size() + 1);

        const auto read = gv::readRingChannel (bytes, channel, std::span (left).first (n), std::span (right).first (n));
        // The read must never report more frames than the buffers hold.
        ASSERT_LE (read, n);
        (void) gv::isRingChannelLive (bytes, channel, static_cast<std::int64_t> (random()));
    }
}

// A private home folder per test, removed afterwards.
class RingFile : public ::testing::Test
{
protected:
    // The process id and the test name keep parallel or repeated runs out of each other's folders.
    fs::path home = fs::temp_directory_path()
        / ("virl-ring-" + std::to_string (::getpid()) + "-"
           + ::testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override { fs::create_directories (home); }
    void TearDown() override { fs::remove_all (home); }

    // Writes a user-dirs file under the home's .config folder for the path lookup to parse.
    void writeUserDirs (const std::string& text)
    {
        fs::create_directories (home / ".config");
        std::ofstream (home / ".config" / "user-dirs.dirs") << text;
    }
};

TEST_F (RingFile, PathIsBelowTheConfigFolder)
{
    EXPECT_EQ (gv::ringFilePath (home), home / ".config/Trevlor/Ringlan/ringlan.ring");

    // XDG_CONFIG_HOME here names a folder that does not exist, so the default .config path is
    // kept.
    writeUserDirs ("XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_CONFIG_HOME=\"$HOME/nowhere\"\n");
    EXPECT_EQ (gv::ringFilePath (home), home / ".config/Trevlor/Ringlan/ringlan.ring") << "a missing folder is ignored";

    fs::create_directories (home / "cfg");
    // A comment line and whitespace around the key, the equals sign and the value are accepted,
    // and $HOME expands to the home folder.
    writeUserDirs ("# comment\n  XDG_CONFIG_HOME = \"$HOME/cfg\"  \n");
    EXPECT_EQ (gv::ringFilePath (home), home / "cfg/Trevlor/Ringlan/ringlan.ring");
}

TEST_F (RingFile, AMissingOrWrongSizedFileBecomesAZeroedFullOne)
{
    const auto path = gv::ringFilePath (home);
    for (std::size_t oldSize : { std::size_t { 0 }, std::size_t { 1000 } })
    {
        // With oldSize 0 the file is absent, and with 1000 it exists at the wrong size; both must
        // end full size and all zero.
        if (oldSize > 0)
            std::ofstream (path, std::ios::binary) << std::string (oldSize, 'x');
        ASSERT_TRUE (gv::prepareRingFile (path)) << oldSize;
        const auto bytes = readWhole (path);
        ASSERT_EQ (bytes.size(), gv::ringFileBytes);
        EXPECT_EQ (std::count (bytes.begin(), bytes.end(), std::byte { 0 }), static_cast<long> (gv::ringFileBytes));
        fs::remove (path);
    }
    // After each pass removes the ring, the folder must be empty.
    EXPECT_EQ (std::distance (fs::directory_iterator (path.parent_path()), {}), 0) << "no temporary file is left";
}

TEST_F (RingFile, AFullSizedFileIsKeptAsItIs)
{
    const auto path = gv::ringFilePath (home);
    ASSERT_TRUE (gv::prepareRingFile (path));
    {
        std::fstream f (path, std::ios::binary | std::ios::in | std::ios::out);
        // A byte written into a full-size file must survive the next prepare, showing that the
        // file was not recreated.
        f.seekp (12345);
        f.put ('q');
    }
    ASSERT_TRUE (gv::prepareRingFile (path));
    EXPECT_EQ (readWhole (path)[12345], std::byte { 'q' });
}

TEST_F (RingFile, AnUnwritableFolderGivesNoFile)
{
    const auto blocked = home / "blocked";
    // A regular file sits where a parent folder is needed, so the ring cannot be created.
    std::ofstream (blocked) << "a file where the folder should be";
    EXPECT_FALSE (gv::prepareRingFile (blocked / "ringlan.ring"));
}

} // namespace
