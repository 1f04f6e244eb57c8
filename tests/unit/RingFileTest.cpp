// The shared ring in other programs' hands: truncated, shrunk by a byte, replaced by a foreign or
// short file, removed or turned into a FIFO while an instance reads it, it never faults. It counts as
// a silent ring until a whole one is there again, which is then read, wherever it came from.
#include "TestSupport.h"

#include "family/HomeFolder.h"
#include "family/RingFile.h"
#include "family/RingWriter.h"
#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Clicks and noise bursts a chopper always finds chips in, at level.
std::vector<float> beats (int frames, float level)
{
    std::vector<float> x ((size_t) frames, 0.0f);
    juce::Random random (3);
    const int step = 6000;
    for (int start = 0; start < frames; start += step)
        for (int i = 0; i < step && start + i < frames; ++i)
            x[(size_t) (start + i)] =
                (random.nextFloat() * 2.0f - 1.0f) * level * std::exp (-(float) i / 48000.0f * 50.0f);
    return x;
}

constexpr int liveFrames = 96000;

// The last channel: a file shrunk by a byte lacks only its last page.
constexpr int channel = 3;

// A whole ring whose last channel a sibling is writing right now.
std::vector<std::byte> liveRing (float level)
{
    std::vector<std::byte> image (gv::ringFileBytes);
    gv::stampRing (image);
    const auto audio = beats (liveFrames, level);
    gv::RingWriter (image, channel).write (audio, audio, gv::ringNowMs());
    return image;
}

bool writeAll (const fs::path& path, const std::vector<std::byte>& bytes, int flags)
{
    const int fd = ::open (path.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    ::close (fd);
    return written;
}

// Where the file lies, as a sibling's writes land: the instance keeps the file it has open.
bool writeInPlace (const fs::path& path, const std::vector<std::byte>& bytes)
{
    return writeAll (path, bytes, O_WRONLY);
}

// Written aside and moved over the old one, as a sync tool or another version replaces a file.
bool replaceWith (const fs::path& path, const std::vector<std::byte>& bytes)
{
    auto aside = path;
    aside += ".aside";
    std::error_code error;
    return writeAll (aside, bytes, O_WRONLY | O_CREAT | O_TRUNC) && (fs::rename (aside, path, error), ! error);
}

struct Damage
{
    const char* name;
    std::function<bool (const fs::path&)> apply;
};

const Damage damages[] = {
    { "TruncatedToNothing", [] (const fs::path& p) { return ::truncate (p.c_str(), 0) == 0; } },
    { "ShrunkByOneByte",
      [] (const fs::path& p) { return ::truncate (p.c_str(), (off_t) gv::ringFileBytes - 1) == 0; } },
    { "ReplacedByAForeignFile",
      [] (const fs::path& p) {
          return replaceWith (p, std::vector<std::byte> (gv::ringFileBytes, std::byte { 0x5a }));
      } },
    { "ReplacedByAShortFile", [] (const fs::path& p) { return replaceWith (p, std::vector<std::byte> (1000)); } },
    { "Removed", [] (const fs::path& p) { return fs::remove (p); } },
    { "ReplacedByAFifo", [] (const fs::path& p) { return fs::remove (p) && ::mkfifo (p.c_str(), 0600) == 0; } },
};

// A home folder of the test's own, so the instance maps its own ring.
class PrivateHome
{
public:
    PrivateHome()
    {
        const auto* previous = std::getenv ("HOME");
        had = previous != nullptr;
        saved = had ? previous : "";
        ::setenv ("HOME", folder.c_str(), 1);
        fs::create_directories (folder);
    }
    ~PrivateHome()
    {
        if (had)
            ::setenv ("HOME", saved.c_str(), 1);
        else
            ::unsetenv ("HOME");
        std::error_code error;
        fs::remove_all (folder, error);
    }
    fs::path ring() const { return gv::ringFilePath (folder); }

    const fs::path folder = fs::temp_directory_path()
        / ("virl-home-" + std::to_string (::getpid()) + "-"
           + ::testing::UnitTest::GetInstance()->current_test_info()->name());

private:
    bool had = false;
    std::string saved;
};

void setParam (VirlProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

class RingInOtherHands : public testing::TestWithParam<Damage>
{
protected:
    PrivateHome home;
};

TEST_P (RingInOtherHands, IsSilentUntilAWholeRingIsThereAgain)
{
    auto ring = gv::RingFile::open (home.ring());
    ASSERT_NE (ring, nullptr);
    std::vector<float> left (gv::ringReadFrames), right (gv::ringReadFrames);

    ASSERT_TRUE (writeInPlace (home.ring(), liveRing (0.5f)));
    EXPECT_TRUE (ring->isLive (channel, gv::ringNowMs()));
    ASSERT_EQ (ring->readLive (channel, gv::ringNowMs(), left, right), (size_t) liveFrames);
    EXPECT_EQ (left[0], beats (liveFrames, 0.5f)[0]);

    ASSERT_TRUE (GetParam().apply (home.ring()));
    EXPECT_FALSE (ring->isLive (channel, gv::ringNowMs()));
    EXPECT_EQ (ring->readLive (channel, gv::ringNowMs(), left, right), 0u);

    // Whole again, as another file: that one is read.
    std::error_code error;
    fs::remove (home.ring(), error);
    ASSERT_TRUE (replaceWith (home.ring(), liveRing (0.25f)));
    EXPECT_TRUE (ring->isLive (channel, gv::ringNowMs()));
    ASSERT_EQ (ring->readLive (channel, gv::ringNowMs(), left, right), (size_t) liveFrames);
    EXPECT_EQ (left[0], beats (liveFrames, 0.25f)[0]);
}

// Through an instance with its ghost lane on the ring, in real time: the timer queues the refresh
// on the pool. It has no audio of its own to fall back on, so only the ring can change the ghost box.
TEST_P (RingInOtherHands, AnInstanceReadingItInRealTimeGoesOn)
{
    VirlProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    setParam (processor, "spokekalla", 1.0f); // VALMA
    setParam (processor, "ringlakanal", 4.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::uint32 now = 9000;
    const auto refreshChanges = [&] (bool expected) {
        processor.processBlock (buffer, midi); // audio since the last refresh, too little to cut
        processor.getEngine().playing.store (true);
        const auto before = processor.currentBankCopy();
        processor.backgroundTick (now += 9000);
        for (int waited = 0; waited < (expected ? 5000 : 300); waited += 5)
        {
            if (processor.currentBankCopy() != before)
                return true;
            juce::Thread::sleep (5);
        }
        return processor.currentBankCopy() != before;
    };

    ASSERT_TRUE (writeInPlace (home.ring(), liveRing (0.5f)));
    EXPECT_TRUE (processor.isRingLive());
    EXPECT_TRUE (refreshChanges (true)) << "the live ring is cut";

    ASSERT_TRUE (GetParam().apply (home.ring()));
    EXPECT_FALSE (processor.isRingLive());
    EXPECT_FALSE (refreshChanges (false)) << "a ring that is not whole is silent";

    std::error_code error;
    fs::remove (home.ring(), error);
    ASSERT_TRUE (replaceWith (home.ring(), liveRing (0.5f)));
    EXPECT_TRUE (processor.isRingLive());
    EXPECT_TRUE (refreshChanges (true)) << "the whole ring moved in is read";
}

// The same offline, where the refresh runs inside the render, every eight seconds of audio. Every
// lane is silent, so again only the ring can change the ghost box.
TEST_P (RingInOtherHands, AnOfflineRenderReadingItGoesOn)
{
    VirlProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 512);
    setParam (processor, "spokekalla", 1.0f);
    setParam (processor, "ringlakanal", 4.0f);
    setParam (processor, "skiva", 0.0f);
    for (int lane = 0; lane < 8; ++lane)
        setParam (processor, vl::lid (lane, "tyst"), 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Nine seconds hold one refresh each: the first comes after eight.
    const auto renderNineSeconds = [&] {
        const auto before = processor.currentBankCopy();
        for (int done = 0; done < 9 * 48000; done += 512)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
        }
        return processor.currentBankCopy()->boxes[vl::ghostBox] != before->boxes[vl::ghostBox];
    };

    ASSERT_TRUE (writeInPlace (home.ring(), liveRing (0.5f)));
    EXPECT_TRUE (renderNineSeconds()) << "the live ring is cut";

    ASSERT_TRUE (GetParam().apply (home.ring()));
    EXPECT_FALSE (renderNineSeconds()) << "a ring that is not whole is silent";

    std::error_code error;
    fs::remove (home.ring(), error);
    ASSERT_TRUE (replaceWith (home.ring(), liveRing (0.5f)));
    EXPECT_TRUE (renderNineSeconds()) << "the whole ring moved in is read";
}

INSTANTIATE_TEST_SUITE_P (Ring, RingInOtherHands, testing::ValuesIn (damages),
                          [] (const auto& info) { return std::string (info.param.name); });

// A home folder the host was started without: the family's files go below an absolute folder or
// nowhere, never into the folder the host runs in.
struct HomeCase
{
    const char* name;
    const char* home; // null: unset
    bool taken;       // used as it is
};

class HomeVariable : public testing::TestWithParam<HomeCase>
{
};

TEST_P (HomeVariable, GivesAnAbsoluteFolderOrNone)
{
    const auto home = gv::homeFolderFrom (GetParam().home);
    EXPECT_TRUE (home.empty() || home.is_absolute()) << home;
    if (GetParam().taken)
        EXPECT_EQ (home, fs::path (GetParam().home));
    else
        EXPECT_NE (home, fs::path (GetParam().home != nullptr ? GetParam().home : ""));
}

INSTANTIATE_TEST_SUITE_P (Ring, HomeVariable,
                          testing::Values (HomeCase { "Absolute", "/home/somebody", true },
                                           HomeCase { "Unset", nullptr, false }, HomeCase { "Empty", "", false },
                                           HomeCase { "Dot", ".", false }, HomeCase { "Relative", "music", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (HomeVariable, AnEmptyHomePutsNoRingIntoTheHostsFolder)
{
    const auto folder = fs::temp_directory_path() / ("virl-cwd-" + std::to_string (::getpid()));
    fs::create_directories (folder);
    const auto previous = fs::current_path();
    const auto* variable = std::getenv ("HOME");
    const std::string saved = variable != nullptr ? variable : "";
    fs::current_path (folder);
    ::setenv ("HOME", "", 1);
    {
        VirlProcessor processor;
        EXPECT_FALSE (fs::exists (folder / ".config"));
    }
    ::setenv ("HOME", saved.c_str(), 1);
    fs::current_path (previous);
    fs::remove_all (folder);
}

} // namespace
