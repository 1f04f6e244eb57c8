// Whatever way a host reports its transport, VIRL plays at the host's tempo and stops when the host
// stops: a position every block with a beat, only on changes (jalv, Ardour), or without a beat.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace
{

using namespace virltest;

// The left channel of a 24-bit stereo WAV as written by the render tool (44-byte header).
std::vector<float> leftChannel (const std::string& bytes)
{
    std::vector<float> left;
    for (size_t at = 44; at + 6 <= bytes.size(); at += 6)
    {
        std::int32_t v =
            (std::uint8_t) bytes[at] | ((std::uint8_t) bytes[at + 1] << 8) | ((std::int8_t) bytes[at + 2] << 16);
        left.push_back ((float) v / 8388608.0f);
    }
    return left;
}

// Times (s) of the kick's attacks: a 10 ms block that jumps well above a quiet one before it.
std::vector<double> attacks (const std::vector<float>& x, double rate)
{
    constexpr size_t block = 480; // 10 ms: half a period of the kick's lowest tone, so no block falls between peaks
    std::vector<double> times;
    float previous = 1.0f;
    for (size_t start = 0; start + block <= x.size(); start += block)
    {
        float peak = 0.0f;
        for (size_t i = start; i < start + block; ++i)
            peak = std::max (peak, std::abs (x[i]));
        if (peak > 0.35f && previous < 0.3f)
            times.push_back ((double) start / rate);
        previous = peak;
    }
    return times;
}

std::string kickOnly()
{
    std::string sets;
    for (int lane = 1; lane < 8; ++lane)
        sets += " --set l" + std::to_string (lane) + "_tyst=1";
    return sets + " --set skiva=0";
}

struct Style
{
    const char* name;
};

class TransportStyle : public testing::TestWithParam<Style>
{
};

TEST_P (TransportStyle, KickFollowsTheHostTempoAndStop)
{
    TempDir dir;
    const auto wav = dir.file ("kick.wav");
    const auto [status, output] = runCommand (render (std::string ("--seconds 8 --tempo 100 --stop 6 --transport ")
                                                      + GetParam().name + kickOnly() + " -o '" + wav + "'"));
    ASSERT_EQ (status, 0) << output;
    const auto times = attacks (leftChannel (readBytes (wav)), 48000.0);
    ASSERT_GE (times.size(), 8u) << GetParam().name;
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR (times[i] - times[i - 1], 0.6, 0.015) << GetParam().name << ": a beat at 100 BPM, attack " << i;
    EXPECT_LT (times.back(), 6.0) << "nothing new starts after the host stops";
}

INSTANTIATE_TEST_SUITE_P (Hosts, TransportStyle,
                          testing::Values (Style { "every" }, Style { "change" }, Style { "nobeat" }, Style { "jalv" },
                                           Style { "qtractor" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TransportStyle, NoPositionAtAllFreeRunsAt124)
{
    TempDir dir;
    const auto wav = dir.file ("free.wav");
    const auto [status, output] =
        runCommand (render ("--seconds 6 --tempo 90 --transport none" + kickOnly() + " -o '" + wav + "'"));
    ASSERT_EQ (status, 0) << output;
    const auto times = attacks (leftChannel (readBytes (wav)), 48000.0);
    ASSERT_GE (times.size(), 6u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR (times[i] - times[i - 1], 60.0 / 124.0, 0.015);
}

// A host beyond 40..300 BPM that plays steadily is not a host that jumps: VIRL plays at the held
// tempo (40 or 300) without relocating on every block, whatever the block size, and stays audible.
struct ExtremeTempo
{
    double bpm;
    int block;
    const char* style;
};

class BeyondTheTempoRange : public testing::TestWithParam<ExtremeTempo>
{
};

float rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const auto v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0f : (float) std::sqrt (sum / (double) x.size());
}

TEST_P (BeyondTheTempoRange, PlaysAtTheHeldTempoWithoutRelocating)
{
    const auto c = GetParam();
    const double held = std::clamp (c.bpm, 40.0, 300.0);
    const std::string common = "--seconds 16 --tempo " + std::to_string (c.bpm) + " --block " + std::to_string (c.block)
        + " --transport " + c.style;
    TempDir dir;

    const auto mix = dir.file ("mix.wav");
    auto [status, output] = runCommand (render (common + " -o '" + mix + "'"));
    ASSERT_EQ (status, 0) << output;
    EXPECT_GT (20.0f * std::log10 (rms (leftChannel (readBytes (mix)))), -30.0f) << "the whole groove is heard";

    const auto kick = dir.file ("kick.wav");
    std::tie (status, output) = runCommand (render (common + kickOnly() + " --set k_langd=0 -o '" + kick + "'"));
    ASSERT_EQ (status, 0) << output;
    const auto times = attacks (leftChannel (readBytes (kick)), 48000.0);
    ASSERT_GE (times.size(), 8u);
    // A relocation restarts the count of sixteenths: the beat would stumble or fall silent.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR (times[i] - times[i - 1], 60.0 / held, 0.015) << "attack " << i;
}

INSTANTIATE_TEST_SUITE_P (Hosts, BeyondTheTempoRange,
                          testing::Values (ExtremeTempo { 20.0, 128, "every" }, ExtremeTempo { 20.0, 8192, "every" },
                                           ExtremeTempo { 450.0, 1024, "every" },
                                           ExtremeTempo { 450.0, 8192, "nobeat" }, ExtremeTempo { 999.0, 128, "every" },
                                           ExtremeTempo { 999.0, 512, "every" }, ExtremeTempo { 999.0, 8192, "jalv" },
                                           ExtremeTempo { 999.0, 2048, "change" }),
                          [] (const auto& info) {
                              return std::to_string ((int) info.param.bpm) + "bpm_" + std::to_string (info.param.block)
                                  + "_" + info.param.style;
                          });

} // namespace

namespace
{

// Sample-exact kick onsets: the first sample above 0.05 after at least 10 ms below it, where the
// next 5 ms reach 0.2. The file starts as if silence came before it.
std::vector<double> onsets (const std::vector<float>& x, double rate)
{
    std::vector<double> times;
    int quiet = 480;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float v = std::abs (x[i]);
        if (v >= 0.05f && quiet >= 480)
        {
            float peak = 0.0f;
            for (size_t k = i; k < std::min (x.size(), i + 240); ++k)
                peak = std::max (peak, std::abs (x[k]));
            if (peak > 0.2f)
                times.push_back ((double) i / rate);
        }
        quiet = v < 0.05f ? quiet + 1 : 0;
    }
    return times;
}

// Where playback starts, jumps or loops to a bar line, the kick of that downbeat sounds at once.
class Downbeat : public testing::TestWithParam<Style>
{
};

TEST_P (Downbeat, SoundsAtEveryStartJumpAndLoop)
{
    const double bar = 4.0 * 60.0 / 124.0;
    const double latency = 64.0 / 48000.0;
    std::string loop;
    std::vector<double> lines; // where bar lines are heard
    // Bars 100..104 looped five times, then a jump to bar 8 and a stop and restart at bar 20.
    for (int pass = 0; pass < 5; ++pass)
    {
        for (int b = 0; b < 4; ++b)
            lines.push_back ((pass * 4 + b) * bar);
        if (pass > 0)
            loop += " --jump " + std::to_string (pass * 4 * bar) + ":100";
    }
    const double jumpAt = 20 * bar;
    loop += " --jump " + std::to_string (jumpAt) + ":8";
    lines.push_back (jumpAt);
    lines.push_back (jumpAt + bar);
    TempDir dir;
    const auto wav = dir.file ("downbeats.wav");
    const auto [status, output] =
        runCommand (render ("--seconds " + std::to_string (jumpAt + 2.5 * bar) + " --tempo 124 --start 100 --transport "
                            + GetParam().name + loop + kickOnly() + " --set k_langd=0 -o '" + wav + "'"));
    ASSERT_EQ (status, 0) << output;
    const auto heard = onsets (leftChannel (readBytes (wav)), 48000.0);
    for (const double line : lines)
    {
        const auto near = std::find_if (heard.begin(), heard.end(),
                                        [&] (double t) { return std::abs (t - (line + latency)) < 0.003; });
        EXPECT_NE (near, heard.end()) << GetParam().name << ": no kick within 3 ms of the bar line at " << line << " s";
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts, Downbeat,
                          testing::Values (Style { "every" }, Style { "change" }, Style { "nobeat" }, Style { "jalv" }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
