// What a host hears of the parameters through the LV2 binary: every value the plug-in holds, typed as declared, after instantiation, a restore and a patch:Get, with nothing allocated on the audio thread.
#include "AudioThreadAudit.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace virltest;

using Announcement = std::map<std::string, vh::ParameterSet>; // by parameter id

// The patch:Set values of the last block by parameter id; one announced twice fails the test.
Announcement announced (const vh::Instance& instance)
{
    Announcement out;
    for (const auto& set : instance.outputEvents().parameters)
    {
        const auto* p = instance.description().findParameter (set.uri);
        EXPECT_NE (p, nullptr) << set.uri << " is no parameter";
        if (p != nullptr)
            EXPECT_TRUE (out.emplace (p->id, set).second) << p->id << " twice in one block";
    }
    EXPECT_EQ (instance.outputEvents().otherPatchSets, 0) << "a patch:Set without a numeric value";
    return out;
}

// The values the plug-in holds, as its own saved state has them.
std::map<std::string, double> heldValues (vh::Instance& instance)
{
    std::string error;
    const auto turtle = instance.saveState (error);
    EXPECT_TRUE (turtle.has_value()) << error;
    const auto xml = stateXml (turtle.value_or ("")).value_or ("");
    std::map<std::string, double> values;
    for (const auto& p : instance.description().parameters)
        if (const auto v = savedParameter (xml, p.id))
            values[p.id] = *v;
    return values;
}

// Every parameter once, in the type its range declares, with the value the plug-in holds.
void expectEveryHeldValue (vh::Instance& instance, const Announcement& got)
{
    const auto held = heldValues (instance);
    const auto& parameters = instance.description().parameters;
    ASSERT_EQ (parameters.size(), 126u);
    EXPECT_EQ (got.size(), parameters.size());
    for (const auto& p : parameters)
    {
        SCOPED_TRACE (p.id);
        const auto it = got.find (p.id);
        if (it == got.end())
        {
            ADD_FAILURE() << "not announced";
            continue;
        }
        ASSERT_TRUE (p.type.has_value()) << p.range;
        EXPECT_EQ (it->second.type, *p.type);
        ASSERT_EQ (held.count (p.id), 1u);
        EXPECT_NEAR (it->second.value, held.at (p.id), 1.0e-5);
    }
}

// Heap and lock calls of the plug-in's run() in one block. Every block takes JUCE's callback lock
// once, so locks are compared with a block that announces nothing.
struct BlockAudit
{
    int allocations = 0, frees = 0, locks = 0;
};

struct RunAudit : vh::RunObserver
{
    void beforeRun() override { audit.emplace(); }
    void afterRun() override
    {
        result = { audit->allocations(), audit->frees(), audit->locks() };
        audit.reset();
    }
    std::optional<AudioThreadAudit> audit;
    BlockAudit result;
};

BlockAudit auditedRun (vh::Instance& instance, const vh::BlockEvents& events, uint32_t frames = 512)
{
    std::string error;
    RunAudit observer;
    instance.setRunObserver (&observer);
    EXPECT_TRUE (instance.run (frames, events, error)) << error;
    instance.setRunObserver (nullptr);
    return observer.result;
}

void expectRealtimeSafe (const BlockAudit& block, const BlockAudit& quiet)
{
    EXPECT_EQ (block.allocations, 0);
    EXPECT_EQ (block.frees, 0);
    EXPECT_EQ (block.locks, quiet.locks) << "announcing took a lock a quiet block does not take";
}

std::unique_ptr<vh::Instance> started (vh::World& world, vh::InstanceOptions options = {})
{
    std::string error;
    if (world.findPlugin (pluginUri) == nullptr && ! world.load (bundleDir, error))
        ADD_FAILURE() << error;
    auto instance = vh::Instance::create (world, pluginUri, options, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// An instance in a host that ignores rsz:minimumSize and gives its atom ports 2 kB.
std::unique_ptr<vh::Instance> startedWithSmallBuffer (vh::World& world)
{
    vh::InstanceOptions options;
    options.atomCapacity = 2048;
    options.honourMinimumSize = false;
    return started (world, options);
}

vh::ParameterSet setOf (const vh::Instance& instance, const std::string& id, float value)
{
    const auto* p = instance.description().findParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return { 0, p == nullptr ? id : p->uri, value,
             p == nullptr ? vh::ValueType::floatValue : p->type.value_or (vh::ValueType::floatValue) };
}

TEST (Announcement, AudioThreadAuditSeesThePlugInsOwnCalls)
{
    // The audit stands in for malloc in the whole process; were the plug-in's calls to bypass it,
    // every "no allocation" below would prove nothing.
    vh::World world;
    AudioThreadAudit audit;
    auto instance = started (world);
    ASSERT_NE (instance, nullptr);
    EXPECT_GT (audit.allocations(), 1000) << "constructing the plug-in allocates plenty";
}

TEST (Announcement, TheFirstBlockTellsEveryValueTheNextNone)
{
    vh::World world;
    auto instance = started (world);
    ASSERT_NE (instance, nullptr);
    const auto first = auditedRun (*instance, {});
    expectEveryHeldValue (*instance, announced (*instance));

    const auto quiet = auditedRun (*instance, {});
    EXPECT_TRUE (announced (*instance).empty()) << "values go out once, not every block";
    expectRealtimeSafe (first, quiet);
}

TEST (Announcement, ARestoreIsFollowedByEveryRestoredValue)
{
    vh::World world;
    std::string error;
    auto source = started (world);
    ASSERT_NE (source, nullptr);
    const std::vector<std::pair<std::string, float>> chosen { { "tonart", 3 },    { "l0_tyst", 1 }, { "svang", 0.4f },
                                                              { "k_ton", 61.5f }, { "l7_lada", 5 }, { "foljmidi", 0 } };
    vh::BlockEvents sets;
    for (const auto& [id, value] : chosen)
        sets.parameters.push_back (setOf (*source, id, value));
    ASSERT_TRUE (source->run (512, sets, error)) << error;
    const auto project = source->saveState (error);
    ASSERT_TRUE (project.has_value()) << error;

    auto target = started (world);
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->run (512, {}, error)) << error;
    const auto quiet = auditedRun (*target, {});
    ASSERT_TRUE (target->restoreState (*project, error)) << error;
    const auto restored = auditedRun (*target, {});

    const auto got = announced (*target);
    expectEveryHeldValue (*target, got);
    for (const auto& [id, value] : chosen)
        if (got.count (id) == 1)
            EXPECT_NEAR (got.at (id).value, value, 1.0e-4) << id << " should be the restored value";
    expectRealtimeSafe (restored, quiet);
}

// A host's patch:Get, and which parameters the plug-in answers it with.
struct GetCase
{
    const char* name;
    enum class Subject
    {
        none,
        plugin,
        other
    } subject;
    const char* property; // a parameter id, "nosuch", or nullptr for all
    enum class Answer
    {
        all,
        one,
        none
    } answer;
};

void PrintTo (const GetCase& c, std::ostream* out) { *out << c.name; }

class PatchGet : public testing::TestWithParam<GetCase>
{
};

TEST_P (PatchGet, IsAnsweredWithTheValuesAsked)
{
    const auto& c = GetParam();
    vh::World world;
    std::string error;
    auto instance = started (world);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->run (512, {}, error)) << error;
    const auto quiet = auditedRun (*instance, {});

    vh::PatchGet get;
    if (c.subject == GetCase::Subject::plugin)
        get.subject = pluginUri;
    if (c.subject == GetCase::Subject::other)
        get.subject = "urn:virl-test:another-plugin";
    if (c.property != nullptr)
        get.property = pluginUri + ":" + c.property;
    vh::BlockEvents events;
    events.gets.push_back (get);
    const auto answered = auditedRun (*instance, events);
    const auto got = announced (*instance);

    switch (c.answer)
    {
        case GetCase::Answer::all: expectEveryHeldValue (*instance, got); break;
        case GetCase::Answer::one:
            ASSERT_EQ (got.size(), 1u);
            EXPECT_EQ (got.begin()->first, c.property);
            EXPECT_NEAR (got.begin()->second.value, heldValues (*instance).at (c.property), 1.0e-5);
            break;
        case GetCase::Answer::none: EXPECT_TRUE (got.empty()); break;
    }
    expectRealtimeSafe (answered, quiet);
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, PatchGet,
    testing::Values (GetCase { "noSubjectAsArdourAsks", GetCase::Subject::none, nullptr, GetCase::Answer::all },
                     GetCase { "thePlugInAsSubject", GetCase::Subject::plugin, nullptr, GetCase::Answer::all },
                     GetCase { "anotherSubject", GetCase::Subject::other, nullptr, GetCase::Answer::none },
                     GetCase { "oneProperty", GetCase::Subject::none, "l3_niva", GetCase::Answer::one },
                     GetCase { "oneSwitch", GetCase::Subject::plugin, "l5_frys", GetCase::Answer::one },
                     GetCase { "anUnknownProperty", GetCase::Subject::none, "nosuch", GetCase::Answer::none },
                     GetCase { "aPropertyOfAnotherSubject", GetCase::Subject::other, "l3_niva",
                               GetCase::Answer::none }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Announcement, HostValuesOfEveryTypeAreTakenAndNotEchoed)
{
    vh::World world;
    std::string error;
    auto instance = started (world);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->run (512, {}, error)) << error;

    // Typed as Ardour sends them: Int for choices, Bool for switches, Float for the rest.
    const std::vector<std::pair<std::string, float>> sent { { "tonart", 4 },  { "l2_frys", 1 }, { "glid", 0.6f },
                                                            { "l5_lada", 6 }, { "radio", 1 },   { "l1_ton", -7 } };
    vh::BlockEvents sets;
    for (const auto& [id, value] : sent)
        sets.parameters.push_back (setOf (*instance, id, value));
    ASSERT_TRUE (instance->run (512, sets, error)) << error;
    EXPECT_TRUE (announced (*instance).empty()) << "the host's own values come back to it";

    vh::BlockEvents ask;
    ask.gets.emplace_back();
    ASSERT_TRUE (instance->run (512, ask, error)) << error;
    const auto got = announced (*instance);
    for (const auto& [id, value] : sent)
    {
        ASSERT_EQ (got.count (id), 1u) << id;
        EXPECT_NEAR (got.at (id).value, value, 1.0e-5) << id;
    }
}

TEST (Announcement, ValuesThatDoNotFitGoOutInTheNextBlocks)
{
    // A host that ignores rsz:minimumSize and gives 2 kB: a third of the values fit into one block.
    vh::World world;
    std::string error;
    auto instance = startedWithSmallBuffer (world);
    ASSERT_NE (instance, nullptr);

    Announcement all;
    int blocks = 0;
    for (; blocks < 20 && all.size() < 126; ++blocks)
    {
        ASSERT_TRUE (instance->run (256, {}, error)) << error;
        const auto got = announced (*instance);
        EXPECT_LE (got.size(), 2048u / 72u);
        for (const auto& [id, set] : got)
            EXPECT_TRUE (all.emplace (id, set).second) << id << " announced twice";
    }
    EXPECT_GE (blocks, 4);
    expectEveryHeldValue (*instance, all);
}

TEST (Announcement, AHostAskingEveryBlockIntoASmallBufferHearsEveryValue)
{
    // patch:Get in every block into 2 kB: each block has room for a fifth of the values, and each
    // asks for all of them again. Starting every block from the first parameter, the last ones
    // would never be heard.
    vh::World world;
    std::string error;
    auto instance = startedWithSmallBuffer (world);
    ASSERT_NE (instance, nullptr);

    vh::BlockEvents ask;
    ask.gets.emplace_back();
    std::map<std::string, int> heard;
    int blocks = 0;
    for (; blocks < 40 && heard.size() < 126; ++blocks)
    {
        ASSERT_TRUE (instance->run (256, ask, error)) << error;
        for (const auto& [id, set] : announced (*instance))
            ++heard[id];
    }
    EXPECT_EQ (heard.size(), 126u);
    EXPECT_LE (blocks, 2 * (126 / (2048 / 72) + 1)) << "the values should come round in a few blocks";
}

struct HostValueCase
{
    const char* id;
    float sent;
    vh::ValueType type;
    bool answered; // whether the plug-in holds something else than what was sent
};

TEST (Announcement, HostValuesThePlugInCannotHoldAreAnsweredWithTheHeldOne)
{
    const std::vector<HostValueCase> cases {
        { "ut", -3.05f, vh::ValueType::floatValue, true },      // between two of its 0.1 dB steps
        { "ut", 40.0f, vh::ValueType::floatValue, true },       // above its range
        { "svang", -1.0f, vh::ValueType::floatValue, true },    // below its range
        { "k_ton", 50.04f, vh::ValueType::floatValue, true },   // between steps
        { "l2_frys", 0.7f, vh::ValueType::floatValue, true },   // a fraction for a switch
        { "tonart", 20.0f, vh::ValueType::intValue, true },     // past the last choice
        { "l3_steg", 40.0f, vh::ValueType::floatValue, true },  // a pattern longer than any
        { "glid", 0.6f, vh::ValueType::floatValue, false },     // held as sent
        { "ut", -3.0f, vh::ValueType::floatValue, false },      // on a step
        { "l5_lada", 6.0f, vh::ValueType::intValue, false },    // a choice as an Int
        { "l2_tyst", 1.0f, vh::ValueType::boolValue, false },   // a switch as a Bool
    };

    vh::World world;
    std::string error;
    auto instance = started (world);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->run (512, {}, error)) << error;
    // Applying any host value passes through the framework's parameter listeners, which take
    // their own locks: an answer may add nothing to what a value held as sent costs.
    const auto plainSet = [&] (float value) {
        vh::BlockEvents events;
        events.parameters.push_back (setOf (*instance, "glid", value));
        return auditedRun (*instance, events);
    };
    plainSet (0.25f);
    const auto quiet = plainSet (0.3f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + std::to_string (c.sent));
        auto set = setOf (*instance, c.id, c.sent);
        set.type = c.type;
        vh::BlockEvents events;
        events.parameters.push_back (set);
        const auto block = auditedRun (*instance, events);
        const auto got = announced (*instance);
        if (! c.answered)
        {
            EXPECT_TRUE (got.empty());
            continue;
        }
        ASSERT_EQ (got.count (c.id), 1u) << "the host would keep showing a value the plug-in does not hold";
        const auto held = heldValues (*instance).at (c.id);
        EXPECT_NEAR (got.at (c.id).value, held, 1.0e-5);
        EXPECT_GT (std::abs (held - c.sent), 1.0e-4);
        expectRealtimeSafe (block, quiet);
    }
}

} // namespace
