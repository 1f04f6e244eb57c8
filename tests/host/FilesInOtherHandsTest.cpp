// Through the LV2 binary: files that other programs control never crash or hang the host. A library
// file that never opens (a FIFO) with the radio on, and a shared ring that another program truncates,
// shrinks or replaces while the instance reads it; in real time and offline, the render tool renders,
// closes the instance and exits 0 within its time.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace virltest;
namespace fs = std::filesystem;

// The render tool in a home folder of the test's own, stopped after limitSeconds.
std::pair<int, std::string> renderIn (const std::string& home, int limitSeconds, const std::string& arguments)
{
    return runCommand ("timeout " + std::to_string (limitSeconds) + " env HOME='" + home + "' " + render (arguments));
}

std::string withParam (const std::string& xml, const std::string& id, const std::string& value)
{
    return std::regex_replace (xml, std::regex ("<PARAM id=\"" + id + "\" value=\"[^\"]*\""),
                               "<PARAM id=\"" + id + "\" value=\"" + value + "\"");
}

struct Pace
{
    const char* name;
    std::string arguments;
    int limitSeconds; // the render's own time and a few seconds to load and close
};

class FifoInTheLibrary : public ::testing::TestWithParam<Pace>
{
};

// The radio's turn comes after four bars (7.7 s at 124 BPM) and picks the only file: a FIFO that
// nothing writes. Opening it for reading would wait for ever.
TEST_P (FifoInTheLibrary, RendersAndCloses)
{
    TempDir dir;
    const auto fifo = dir.file ("loop.wav");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto base = dir.file ("base.ttl");
    auto [status, output] = renderIn (dir.path, 60, "--seconds 1 --save-state '" + base + "'");
    ASSERT_EQ (status, 0) << output;
    auto xml = stateXml (readBytes (base)).value_or ("");
    xml = std::regex_replace (xml, std::regex ("bibliotek=\"[^\"]*\""), "bibliotek=\"" + fifo + "\"");
    xml = withParam (withParam (xml, "radio", "1"), "radiotakt", "0");
    const auto project = dir.file ("project.ttl");
    writeText (project, withStateXml (readBytes (base), xml).value_or (""));

    const auto start = std::chrono::steady_clock::now();
    std::tie (status, output) =
        renderIn (dir.path, GetParam().limitSeconds,
                  GetParam().arguments + " --restore-state '" + project + "' -o '" + dir.file ("out.wav") + "'");
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::cout << GetParam().name << ": exit " << status << " after " << seconds << " s\n";
    EXPECT_EQ (status, 0) << output;
    EXPECT_EQ (output.find ("killing thread"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P (Radio, FifoInTheLibrary,
                          ::testing::Values (Pace { "RealTime", "--realtime --seconds 10", 16 },
                                             Pace { "Freewheel", "--seconds 30", 30 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The ring's shared format, as a sibling instrument writes it (no mapping: the test truncates the file).
constexpr std::size_t channelBytes = 7'680'064;
constexpr std::size_t fileBytes = 4 * channelBytes;
constexpr std::uint64_t slots = 960'000;

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}

// Writes the ring's last channel at path as a sibling would: 480 frames of a tone every 10 ms, then
// the counter and the time. The last, because a file shrunk by a byte lacks only its last page.
// Where an instance whose HOME is dir finds the shared ring, with its folder made.
fs::path ringUnder (const TempDir& dir)
{
    const auto ring = fs::path (dir.path) / ".config/Trevlor/Ringlan/ringlan.ring";
    fs::create_directories (ring.parent_path());
    return ring;
}

class Sibling
{
public:
    explicit Sibling (fs::path ring) : path (std::move (ring)) {}

    // A whole, stamped ring written aside and moved in: what a sibling does on finding it damaged.
    bool makeWhole()
    {
        std::vector<char> bytes (fileBytes);
        for (int c = 0; c < 4; ++c)
        {
            const std::uint64_t word = 0x52474C4Eu | (std::uint64_t { 1 } << 32);
            std::memcpy (bytes.data() + c * channelBytes, &word, 8);
        }
        auto aside = path;
        aside += ".sibling";
        const int fd = ::open (aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
        if (fd >= 0)
            ::close (fd);
        std::error_code error;
        fs::remove (path, error);
        return written && (fs::rename (aside, path, error), ! error);
    }

    // The same file made whole again where it lies: grown back to size, its channels stamped afresh.
    bool restoreInPlace()
    {
        std::error_code error;
        fs::resize_file (path, fileBytes, error);
        const int fd = ::open (path.c_str(), O_WRONLY);
        if (error || fd < 0)
            return false;
        bool stamped = true;
        for (int c = 0; c < 4; ++c)
        {
            const std::uint64_t word = 0x52474C4Eu | (std::uint64_t { 1 } << 32);
            stamped = stamped && ::pwrite (fd, &word, 8, (off_t) (c * channelBytes)) == 8;
        }
        ::close (fd);
        return stamped;
    }

    void writeBlock()
    {
        const int fd = ::open (path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        float frames[480 * 2];
        for (int i = 0; i < 480; ++i, ++written)
            frames[2 * i] = frames[2 * i + 1] =
                0.5f * (float) std::sin ((double) written * 0.05) * (i < 120 ? 1.0f : 0.2f);
        const auto block = (off_t) (3 * channelBytes);
        const auto slot = (written - 480) % slots;
        const auto first = std::min<std::uint64_t> (480, slots - slot);
        ::pwrite (fd, frames, first * 8, block + (off_t) (64 + slot * 8));
        if (first < 480)
            ::pwrite (fd, frames + first * 2, (480 - first) * 8, block + 64);
        const std::int64_t stamp = nowMs();
        ::pwrite (fd, &written, 8, block + 8);
        ::pwrite (fd, &stamp, 8, block + 16);
        ::close (fd);
    }

private:
    fs::path path;
    std::uint64_t written = 0;
};

struct Damage
{
    const char* name;
    std::function<bool (const fs::path&)> apply;
};

const Damage damages[] = {
    { "Truncated", [] (const fs::path& p) { return ::truncate (p.c_str(), 0) == 0; } },
    { "ShrunkByOneByte", [] (const fs::path& p) { return ::truncate (p.c_str(), (off_t) fileBytes - 1) == 0; } },
    { "Replaced",
      [] (const fs::path& p) {
          // Another program's file of the same size moved in: nothing in it is the family's.
          auto aside = p;
          aside += ".other";
          std::ofstream { aside };
          std::error_code error;
          fs::resize_file (aside, fileBytes, error);
          if (! error)
              fs::rename (aside, p, error);
          return ! error;
      } },
};

class RingInOtherHands : public ::testing::TestWithParam<Damage>
{
};

// In real time the ghost lane refreshes as the timer starts and every eight seconds after: the one
// at 8 s finds the ring damaged, and a whole one is back before the render ends.
TEST_P (RingInOtherHands, RealTimeRenderGoesOn)
{
    TempDir dir;
    const auto ring = ringUnder (dir);
    Sibling sibling (ring);
    ASSERT_TRUE (sibling.makeWhole());

    std::atomic<bool> rendering { true };
    std::thread other ([&] {
        const auto start = std::chrono::steady_clock::now();
        bool damaged = false, repaired = false;
        while (rendering.load())
        {
            const auto t = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            if (t > 6.0 && ! damaged)
            {
                EXPECT_TRUE (GetParam().apply (ring));
                damaged = true;
            }
            if (t > 10.0 && ! repaired)
            {
                EXPECT_TRUE (sibling.makeWhole());
                repaired = true;
            }
            if (! damaged || repaired)
                sibling.writeBlock();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });
    const auto [status, output] =
        renderIn (dir.path, 20,
                  "--realtime --seconds 12 --set spokekalla=1 --set ringlakanal=4 -o '" + dir.file ("out.wav") + "'");
    rendering = false;
    other.join();
    EXPECT_EQ (status, 0) << output;
}

INSTANTIATE_TEST_SUITE_P (Ghost, RingInOtherHands, ::testing::ValuesIn (damages),
                          [] (const auto& info) { return std::string (info.param.name); });

// Offline the refreshes come every eight seconds of audio, many to a second: the very file the
// instance has open is cut short and grown back, over and over, while a long render reads it.
TEST (RingInOtherHandsOffline, FreewheelRenderGoesOn)
{
    TempDir dir;
    const auto ring = ringUnder (dir);
    Sibling sibling (ring);
    ASSERT_TRUE (sibling.makeWhole());

    std::atomic<bool> rendering { true };
    std::atomic<int> damagesDone { 0 };
    std::thread other ([&] {
        for (std::size_t round = 0; rendering.load(); ++round)
        {
            for (int block = 0; block < 3 && rendering.load(); ++block)
            {
                sibling.writeBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            damages[round % 2].apply (ring); // truncated, or shrunk by a byte, where it lies
            ++damagesDone;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            sibling.restoreInPlace();
        }
    });
    const auto [status, output] = renderIn (
        dir.path, 120, "--seconds 240 --set spokekalla=1 --set ringlakanal=4 -o '" + dir.file ("out.wav") + "'");
    rendering = false;
    other.join();
    EXPECT_EQ (status, 0) << output;
    EXPECT_GT (damagesDone.load(), 3);
}

} // namespace
