// VIRL in Ardour 7, headless, as LV2 and VST3: the controls Ardour shows, how it automates a switch, where the groove lands against other tracks, and what a bypassed project saves.
#include "ArdourFixture.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace
{

using namespace virltest;

constexpr int sampleRate = 48000; // session.lua's sessions

// One control as session.lua's "controls" step prints it.
struct Control
{
    bool isProperty = false;
    double value = 0.0, lower = 0.0, upper = 0.0, normal = 0.0;
    bool toggled = false, integerStep = false, discrete = false;
};

std::map<std::string, Control> controlsByLabel (const ArdourRun& run)
{
    std::map<std::string, Control> out;
    for (const auto& f : run.lines)
        if (f.size() == 10 && f[0] == "control")
            out[f[2]] = { f[1] == "property", std::stod (f[3]), std::stod (f[4]), std::stod (f[5]),
                          std::stod (f[6]),   f[7] == "true",   f[8] == "true",   f[9] == "true" };
    return out;
}

// The values a fresh instance holds, from its own saved state through the LV2 binary.
std::map<std::string, double> freshValues()
{
    vh::World world;
    std::string error;
    auto instance = makeInstance (world, error);
    EXPECT_NE (instance, nullptr) << error;
    std::map<std::string, double> values;
    if (instance == nullptr)
        return values;
    const auto xml = stateXml (instance->saveState (error).value_or ("")).value_or ("");
    for (const auto& p : expectedParameters())
        if (const auto v = savedParameter (xml, p.id))
            values[p.id] = *v;
    return values;
}

std::optional<size_t> firstSound (const std::vector<float>& x)
{
    const auto at = std::find_if (x.begin(), x.end(), [] (float v) { return std::abs (v) > 1.0e-3f; });
    return at == x.end() ? std::nullopt : std::optional<size_t> ((size_t) (at - x.begin()));
}

class ArdourLv2 : public ArdourFixture
{
};

TEST_F (ArdourLv2, PropertiesAreTypedAndRangedAsDeclared)
{
    const auto result = run ("controls", "LV2", "new,controls");
    ASSERT_TRUE (result.done());
    EXPECT_EQ (result.first ("latency"), (std::vector<std::string> { "latency", "64" }));

    const auto controls = controlsByLabel (result);
    const auto expected = expectedParameters();
    EXPECT_EQ (std::count_if (controls.begin(), controls.end(), [] (const auto& c) { return c.second.isProperty; }),
               (long) expected.size());
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        const auto it = controls.find (e.label);
        ASSERT_NE (it, controls.end()) << e.label << " is not among Ardour's controls";
        const auto& c = it->second;
        EXPECT_TRUE (c.isProperty);
        EXPECT_NEAR (c.lower, e.minimum, 1.0e-5);
        EXPECT_NEAR (c.upper, e.maximum, 1.0e-5);
        EXPECT_NEAR (c.normal, e.defaultValue, 1.0e-5);
        // Switches are drawn as toggles and automate in steps; choices move in whole numbers.
        EXPECT_EQ (c.toggled, e.type == vh::ValueType::boolValue);
        EXPECT_EQ (c.discrete, e.type == vh::ValueType::boolValue);
        EXPECT_EQ (c.integerStep, e.type == vh::ValueType::intValue);
    }
    // Not checked here: the property values. Ardour 7.3's property controls report only what the
    // host itself set (PluginPropertyControl::get_value returns its own last value) and take no
    // patch:Set from the plug-in into them; the values the plug-in announces are checked through
    // lilv in the host tests (ParameterAnnouncementTest).
}

class ArdourVst3 : public ArdourFixture
{
};

TEST_F (ArdourVst3, ParametersShowThePlugInsValues)
{
    needVst3();
    const auto result = run ("controls", "VST3", "new,controls");
    ASSERT_TRUE (result.done());
    EXPECT_EQ (result.first ("latency"), (std::vector<std::string> { "latency", "64" }));

    const auto controls = controlsByLabel (result);
    const auto held = freshValues();
    for (const auto& e : expectedParameters())
    {
        SCOPED_TRACE (e.id);
        const auto it = controls.find (e.label);
        ASSERT_NE (it, controls.end()) << e.label << " is not among Ardour's controls";
        const auto& c = it->second;
        ASSERT_EQ (held.count (e.id), 1u);
        // VST3 parameters are 0..1 in Ardour; every VIRL range is linear.
        const auto normalised = [&] (double v) { return (v - e.minimum) / (e.maximum - e.minimum); };
        EXPECT_NEAR (c.value, normalised (held.at (e.id)), 1.0e-4)
            << "Ardour shows another value than the plug-in holds";
        EXPECT_NEAR (c.normal, normalised (e.defaultValue), 1.0e-4);
        EXPECT_EQ (c.toggled, e.type == vh::ValueType::boolValue);
        EXPECT_EQ (c.discrete, e.type == vh::ValueType::boolValue);
    }
}

class Automation : public ArdourFormat
{
};

// The issue this guards against: a 0 -> 1 ramp on KICK tyst muted the kick part-way through.
TEST_P (Automation, ASwitchChangesAtItsPointNotAlongARamp)
{
    const auto wav = home->dir.file ("toggle.wav");
    const auto result = run ("toggle", GetParam(), "new,kick-alone,toggle-automation,export", wav, 8.0);
    ASSERT_TRUE (result.done());
    EXPECT_EQ (result.first ("tyst-at-3.875"), (std::vector<std::string> { "tyst-at-3.875", "0.0" }))
        << "half-way between its points the switch should still be off";

    const auto onsets = kickOnsetSeconds (readWavChannel (wav, 0), sampleRate);
    const auto count = [&] (double from, double to) {
        return std::count_if (onsets.begin(), onsets.end(), [&] (double t) { return t >= from && t < to; });
    };
    EXPECT_GE (count (0.0, 2.0), 2) << "KICK should play before the automation starts";
    EXPECT_GE (count (3.9, 5.75), 2) << "KICK should still play after the middle of the ramp a slider would make";
    EXPECT_EQ (count (5.8, 8.0), 0) << "KICK should be silent once the switch is on";
}

class Latency : public ArdourFormat
{
};

// Where VIRL's groove lands in Ardour against tracks without latency: the host either makes up
// for the 64 samples VIRL reports (offset 0) or hands a plug-in that follows the transport the
// timeline's own position (offset 64). Anything else would be a fault in VIRL's timing.
TEST_P (Latency, GrooveOffsetAgainstOtherTracks)
{
    const auto wav = home->dir.file ("kick.wav");
    const auto result = run ("latency", GetParam(), "new,kick-alone,export", wav, 1.0);
    ASSERT_TRUE (result.done());
    const auto inArdour = firstSound (readWavChannel (wav, 0));
    ASSERT_TRUE (inArdour.has_value()) << "the export is silent";

    // The same start through the render tool, which hands the plug-in the timeline's position
    // sample for sample: where VIRL itself puts its first kick.
    TempDir dir;
    const auto reference = dir.file ("reference.wav");
    std::string mutes;
    for (int lane = 1; lane < 8; ++lane)
        mutes += " --set l" + std::to_string (lane) + "_tyst=1";
    const auto [status, output] =
        runCommand (render ("--seconds 1 --tempo 120 --set skiva=0" + mutes + " -o '" + reference + "'"));
    ASSERT_EQ (status, 0) << output;
    const auto own = firstSound (readWavChannel (reference, 0));
    ASSERT_TRUE (own.has_value());

    constexpr long reportedLatency = 64;
    const long offset = (long) *inArdour - ((long) *own - reportedLatency);
    std::printf ("virl: in Ardour (%s) the groove sounds %ld samples (%.2f ms) after other tracks; first kick at "
                 "sample %zu there, %zu in the render tool\n",
                 GetParam().c_str(), offset, 1000.0 * (double) offset / sampleRate, *inArdour, *own);
    RecordProperty ("offsetSamples", (int) offset);
    // One sample either way is the host's rounding of its musical position (Ardour's VST3 path
    // hands over a position that lands the first kick one sample later than its LV2 path).
    const bool madeUpFor = std::abs (offset) <= 1, notMadeUpFor = std::abs (offset - reportedLatency) <= 1;
    EXPECT_TRUE (madeUpFor || notMadeUpFor) << offset << " samples is neither 0 nor the reported latency";
}

// A project is saved with the plug-in bypassed or deactivated, reopened and saved again: both saves
// hold the roll the project had, never the one of a brand-new instance.
struct ReloadCase
{
    std::string format, action;
};

void PrintTo (const ReloadCase& c, std::ostream* out) { *out << c.format << " " << c.action; }

class Reload : public ArdourFixture, public testing::WithParamInterface<ReloadCase>
{
protected:
    void SetUp() override
    {
        ArdourFixture::SetUp();
        if (! IsSkipped() && GetParam().format == "VST3")
            needVst3();
    }
};

TEST_P (Reload, KeepsTheRoll)
{
    const auto& [format, action] = GetParam();
    const auto session = "reload";
    ASSERT_TRUE (run (session, format, "new,wait,save").done());
    const auto first = savedVirlXml (sessionDir (session), format);
    ASSERT_TRUE (first.has_value()) << "no saved VIRL state in the session";

    // The project's groove differs from what a new instance would make, as after NÄSTA.
    const auto project = withDistinctRoll (*first);
    ASSERT_TRUE (replaceSavedVirlXml (sessionDir (session), format, project));
    ASSERT_EQ (savedVirlXml (sessionDir (session), format), project);

    ASSERT_TRUE (run (session, format, "open," + action + ",wait,save").done());
    const auto afterAction = savedVirlXml (sessionDir (session), format).value_or ("none");
    EXPECT_EQ (rulleOf (afterAction), rulleOf (project)) << action << ", then save";
    EXPECT_EQ (afterAction, project) << "the saved document changed otherwise";

    ASSERT_TRUE (run (session, format, "open,wait,save").done());
    const auto reopened = savedVirlXml (sessionDir (session), format).value_or ("none");
    EXPECT_EQ (rulleOf (reopened), rulleOf (project)) << "reopened while " << action << "d, then saved";
    EXPECT_EQ (reopened, project);
}

INSTANTIATE_TEST_SUITE_P (Ardour, Automation, testing::Values ("LV2", "VST3"), formatName);
INSTANTIATE_TEST_SUITE_P (Ardour, Latency, testing::Values ("LV2", "VST3"), formatName);
INSTANTIATE_TEST_SUITE_P (Ardour, Reload,
                          testing::Values (ReloadCase { "LV2", "bypass" }, ReloadCase { "LV2", "deactivate" },
                                           ReloadCase { "VST3", "bypass" }, ReloadCase { "VST3", "deactivate" }),
                          [] (const auto& info) { return info.param.format + "_" + info.param.action; });

} // namespace
