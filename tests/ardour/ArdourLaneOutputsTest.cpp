// Lanes on outputs of their own in Ardour 7, headless, as LV2 and VST3: the track that takes all of
// VIRL's outputs still gives the master bus the same main output, and a lane sent away plays on its
// own pair and leaves the main output.
#include "ArdourFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

using namespace virltest;

constexpr int sampleRate = 48000;    // session.lua's sessions
constexpr double exportSeconds = 4.0; // eight beats at Ardour's 120 BPM

struct Stereo
{
    std::vector<float> left, right;
};

double largestDifference (const Stereo& a, const Stereo& b)
{
    if (a.left.empty() || a.left.size() != b.left.size() || a.right.size() != b.right.size())
        return std::numeric_limits<double>::infinity();
    double most = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
        most = std::max ({ most, (double) std::abs (a.left[i] - b.left[i]), (double) std::abs (a.right[i] - b.right[i]) });
    return most;
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const auto v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

// How much of part's waveform whole holds where it holds the most of it, part 0..maxLag samples
// late in whole: the correlation coefficient's size, near 1 when whole is mostly part, near 0 when
// part is not in it. The master chain delays and filters what it passes, hence the lags.
double strongestCorrelation (const std::vector<float>& whole, const std::vector<float>& part, int maxLag)
{
    const auto energy = [] (const std::vector<float>& x, size_t from, size_t to) {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        return sum;
    };
    const auto n = std::min (whole.size(), part.size()) - (size_t) maxLag;
    const auto partEnergy = energy (part, 0, n);
    double strongest = 0.0;
    for (size_t lag = 0; lag <= (size_t) maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += (double) whole[i + lag] * part[i];
        const auto scale = std::sqrt (energy (whole, lag, lag + n) * partEnergy);
        if (scale > 0.0)
            strongest = std::max (strongest, std::abs (sum) / scale);
    }
    return strongest;
}

class ArdourLaneOutputs : public ArdourFormat
{
protected:
    // The master bus of the session after the given steps, from a run of its own: every run opens
    // the same saved session, so what VIRL plays is the same sample for sample.
    Stereo exported (const std::string& steps, const std::string& name)
    {
        const auto wav = home->dir.file (name + ".wav");
        const auto result = run (session, GetParam(), steps, wav, exportSeconds);
        if (! steps.empty() && steps.find ("lane-outputs") != std::string::npos)
            EXPECT_EQ (result.first ("outputs"), (std::vector<std::string> { "outputs", "18" }))
                << "the track should take VIRL's main output and its eight lane outputs";
        return { readWavChannel (wav, 0), readWavChannel (wav, 1) };
    }

    const std::string session = "lanes";
};

TEST_P (ArdourLaneOutputs, TheMainOutputStaysAndAKickSentAwayPlaysOnItsOwnPair)
{
    const auto& format = GetParam();
    ASSERT_TRUE (run (session, format, "new,wait,save").done());

    // As every project has it: the track keeps two outputs (strict I/O), VIRL's main output.
    const auto twoOutputs = exported ("open,export", "two-outputs");
    ASSERT_GT (rms (twoOutputs.left), 0.05) << "the groove should play";
    // The track taking every output, all of them on the master bus as Ardour connects them.
    const auto allOutputs = exported ("open,lane-outputs,export", "all-outputs");
    EXPECT_EQ (largestDifference (twoOutputs, allOutputs), 0.0)
        << "with no lane sent away the master bus should get exactly what it got from the main output alone";

    // KICK sent to outputs 3-4, as VIRL's window saves it with the project.
    const auto xml = savedVirlXml (sessionDir (session), format);
    ASSERT_TRUE (xml.has_value()) << "no saved VIRL state in the session";
    ASSERT_TRUE (replaceSavedVirlXml (sessionDir (session), format, vh::withXmlAttribute (*xml, "utgangar", "1,0,0,0,0,0,0,0")));
    ASSERT_EQ (vh::xmlAttribute (savedVirlXml (sessionDir (session), format).value_or (""), "utgangar"), "1,0,0,0,0,0,0,0");

    const auto kick = exported ("open,lane-outputs,master-takes:1,export", "kick-pair");
    const auto main = exported ("open,lane-outputs,master-takes:0,export", "main-pair");
    const auto rest = exported ("open,lane-outputs,master-takes:2+3+4+5+6+7+8,export", "other-pairs");

    // Outputs 3-4: the kick on every beat.
    const auto onsets = kickOnsetSeconds (kick.left, sampleRate);
    ASSERT_EQ (onsets.size(), 8u) << "one kick per beat on outputs 3-4";
    for (size_t beat = 0; beat < onsets.size(); ++beat)
        EXPECT_NEAR (onsets[beat], 0.5 * (double) beat, 0.01) << "beat " << beat;
    EXPECT_GT (strongestCorrelation (twoOutputs.left, kick.left, 1024), 0.5)
        << "the kick was a large part of the main output before it was sent away";

    // The main output: the rest of the groove, without the kick.
    EXPECT_GT (rms (main.left), 0.05) << "the other lanes should still play in the main output";
    EXPECT_LT (strongestCorrelation (main.left, kick.left, 1024), 0.1) << "the kick should have left the main output";

    // Nothing anywhere else.
    EXPECT_EQ (rms (rest.left) + rms (rest.right), 0.0) << "outputs 5-18 should be silent";

    // The track left with two outputs. Ardour switches a VST3's unused output buses off, and VIRL
    // keeps a lane whose output is off in the main mix; LV2 ports are always connected, so there
    // the kick plays on outputs that lead nowhere.
    const auto strict = exported ("open,export", "two-outputs-kick-away");
    if (format == "VST3")
        EXPECT_EQ (largestDifference (strict, twoOutputs), 0.0) << "the kick should have stayed in the main output";
    else
        EXPECT_EQ (largestDifference (strict, main), 0.0) << "the main output should be the same without the kick";
}

// Ardour names the outputs after what they carry: as LV2 by the port names, as VST3 by the output
// buses (Main, KICK … SPÖKE), whose channels it numbers itself.
TEST_P (ArdourLaneOutputs, NamesEachOutputAfterWhatItCarries)
{
    const auto& format = GetParam();
    ASSERT_TRUE (run (session, format, "new,wait,save").done());
    const auto result = run (session, format, "open,port-names");
    const std::vector<std::string> buses { "Main", "KICK", "BAS", "KLICK", "TICK", "RÖST", "TON", "LUFT", "SPÖKE" };
    std::vector<std::string> names { "output-names" }, groups { "output-groups" };
    for (int port = 0; port < 18; ++port)
    {
        names.push_back (buses[(size_t) port / 2] + (port % 2 == 0 ? " L" : " R"));
        groups.push_back (buses[(size_t) port / 2]);
    }
    if (format == "LV2")
        EXPECT_EQ (result.first ("output-names"), names) << result.output;
    else
        EXPECT_EQ (result.first ("output-groups"), groups) << result.output;
}

INSTANTIATE_TEST_SUITE_P (Ardour, ArdourLaneOutputs, testing::Values ("LV2", "VST3"), formatName);

} // namespace
