// GULD's length through the LV2 binary, whose client prepares the plug-in only once: a length set
// while audio runs, and one a restored project brings, decide what the process holds.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace
{

using namespace virltest;

double endRssMib (const std::string& output)
{
    std::smatch match;
    return std::regex_search (output, match, std::regex ("rss-end-mib ([0-9.]+)")) ? std::stod (match[1].str()) : -1.0;
}

struct LengthCase
{
    const char* name;
    int index;    // guldmin: 0 = 5, 1 = 10, 2 = 20 minutes
    bool restored; // from a saved project, else set two seconds into playing
    bool longRing; // 20 minutes: the ring is held; else at most 5 minutes of it
};

class GuldLengthInAHost : public testing::TestWithParam<LengthCase>
{
};

TEST_P (GuldLengthInAHost, DecidesTheMemoryHeld)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory makes the resident size meaningless";
#endif
    const auto& c = GetParam();
    TempDir dir;
    std::string how = " --set guldmin=" + std::to_string (c.index) + "@2";
    if (c.restored)
    {
        const auto state = dir.file ("project.ttl");
        const auto [status, output] =
            runCommand (render ("--seconds 1 --set guldmin=" + std::to_string (c.index) + " --save-state '" + state + "' -o /dev/null"));
        ASSERT_EQ (status, 0) << output;
        how = " --restore-state '" + state + "'";
    }
    // Eight seconds as a host plays them: the length is at most a second's work behind.
    const auto [status, output] = runCommand (render ("--realtime --seconds 8 --memory" + how + " -o /dev/null"));
    ASSERT_EQ (status, 0) << output;
    const auto rss = endRssMib (output);
    ASSERT_GT (rss, 0.0) << output;
    // Five minutes of 16-bit stereo at 48 kHz take 55 MiB, twenty 220 MiB.
    if (c.longRing)
        EXPECT_GE (rss, 240.0 / 1.048576) << "20 minutes asked for, " << rss << " MiB held";
    else
        EXPECT_LE (rss, 130.0 / 1.048576) << "5 minutes asked for, " << rss << " MiB held";
    std::printf ("%s: %.1f MiB\n", c.name, rss);
}

INSTANTIATE_TEST_SUITE_P (Hosts, GuldLengthInAHost,
                          testing::Values (LengthCase { "fiveWhilePlaying", 0, false, false },
                                           LengthCase { "twentyWhilePlaying", 2, false, true },
                                           LengthCase { "twentyRestored", 2, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
