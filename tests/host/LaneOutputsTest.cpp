// Lanes on outputs of their own through the LV2 binary: the choice comes with the project, a lane
// sent away leaves the main output and plays on its own pair, and nothing allocates meanwhile.
#include "AudioThreadAudit.h"
#include "HostTestSupport.h"
#include "RunAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{

using namespace virltest;

// One case of the parameterised test below; the instantiation's last lambda turns `what` into the
// gtest case name, so it must be a valid identifier and unique among the cases.
struct Routing
{
    const char* what;
    // Applied by rewriting the "utgangar" attribute in the saved state's XML and restoring it;
    // each position is the pair for lane 0..7 and 0 keeps a lane in the main mix, so
    // "5,0,0,0,0,0,0,0" sends only lane 0 to pair 5.
    const char* utgangar;  // the saved choice, "" for none
    bool othersQuiet;      // every lane but KICK muted, the record off
    // Pair p is output channels 2p and 2p+1, so pair 1 is channels 2 and 3 while channels 0 and 1
    // are the main output; an empty list means every pair must be silent.
    std::vector<int> live; // output pairs (1..8) that must carry sound
};

struct Levels
{
    std::vector<double> rms; // per output channel
    int allocations = 0;
};

// Sets up one instance, runs a first block with the mute settings, restores the routing if one is
// given, lets 300 blocks ring out, then measures 400 audited blocks.
Levels play (const Routing& r)
{
    Levels levels;
    vh::World world;
    std::string error;
    auto instance = makeInstance (world, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << error;
        return levels;
    }
    vh::BlockEvents settings;
    // Sends each value in the type the plug-in declares for it, with float when none is declared,
    // since the host side carries the type with the value.
    const auto setTo = [&] (const std::string& id, float value) {
        const auto* p = instance->description().findParameter (id);
        settings.parameters.push_back ({ 0, p->uri, value, p->type.value_or (vh::ValueType::floatValue) });
    };
    if (r.othersQuiet)
    {
        // Starts at 1, so lane 0 (KICK) is the only lane left sounding.
        for (int lane = 1; lane < 8; ++lane)
            setTo ("l" + std::to_string (lane) + "_tyst", 1.0f);
        setTo ("skiva", 0.0f);
    }
    EXPECT_TRUE (instance->run (512, settings, error)) << error;
    if (*r.utgangar != '\0')
    {
        const auto saved = instance->saveState (error);
        const auto xml = stateXml (saved.value_or (""));
        // The choice reaches the plug-in only through a project restore, the same way a host
        // reloading a session would deliver it.
        const auto project = withStateXml (*saved, vh::withXmlAttribute (xml.value_or (""), "utgangar", r.utgangar));
        EXPECT_TRUE (project && instance->restoreState (*project, error)) << error;
    }

    // What the first block played in the main mix rings out first (the kick lasts up to 3 s).
    for (int b = 0; b < 300; ++b)
        EXPECT_TRUE (instance->run (512, {}, error)) << error;
    // Attached only after setup and ring-out, so the allocations of instantiation, restore and the
    // first blocks are not counted.
    RunAllocations audit;
    instance->setRunObserver (&audit);
    const int channels = instance->numOutputs();
    std::vector<double> sums ((size_t) channels, 0.0);
    constexpr int blocks = 400;
    for (int b = 0; b < blocks; ++b)
    {
        EXPECT_TRUE (instance->run (512, {}, error)) << error;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                sums[(size_t) c] += (double) instance->output (c)[i] * instance->output (c)[i];
    }
    instance->setRunObserver (nullptr);
    for (const auto s : sums)
        levels.rms.push_back (std::sqrt (s / (blocks * 512.0)));
    levels.allocations = audit.allocations;
    return levels;
}

class LaneOutputs : public testing::TestWithParam<Routing>
{
};

TEST_P (LaneOutputs, EachLaneSentAwayPlaysOnItsPairAndNowhereElse)
{
    const auto& r = GetParam();
    const auto levels = play (r);
    // 18 channels: the main pair plus eight lane pairs.
    ASSERT_EQ (levels.rms.size(), 18u);
    for (int pair = 1; pair <= 8; ++pair)
    {
        const bool live = std::find (r.live.begin(), r.live.end(), pair) != r.live.end();
        // For pair 5 this sums channels 10 and 11; a silent pair must be exactly 0, not merely
        // quiet.
        const double level = levels.rms[(size_t) (2 * pair)] + levels.rms[(size_t) (2 * pair + 1)];
        if (live)
            EXPECT_GT (level, 1.0e-3) << "pair " << pair;
        else
            EXPECT_EQ (level, 0.0) << "pair " << pair << " should be silent";
    }
    const double main = levels.rms[0] + levels.rms[1];
    // With only the kick playing and sent away, the main output must be near silent; with all
    // eight lanes away only record noise remains below 0.01; otherwise, including the damaged
    // choice, the lanes must still play in the main mix.
    if (r.othersQuiet && ! r.live.empty())
        EXPECT_LT (main, 1.0e-6) << "the kick left the main output (what remains is the filters' last decay)";
    else if (r.live.size() == 8)
        EXPECT_LT (main, 0.01) << "only the record's noise stays in the main output";
    else
        EXPECT_GT (main, 0.01);
    EXPECT_EQ (levels.allocations, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, LaneOutputs,
    testing::Values (Routing { "none", "", false, {} },
                     Routing { "kickAlone", "1,0,0,0,0,0,0,0", true, { 1 } },
                     Routing { "kickToAnotherPair", "5,0,0,0,0,0,0,0", true, { 5 } },
                     Routing { "every", "1,2,3,4,5,6,7,8", false, { 1, 2, 3, 4, 5, 6, 7, 8 } },
                     Routing { "damagedChoice", "1,2,x", false, {} }),
    [] (const auto& info) { return std::string (info.param.what); });

} // namespace
