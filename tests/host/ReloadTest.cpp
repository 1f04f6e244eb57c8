// A project reload: the host restores the saved state right after instantiating, while the
// constructor's preset variant may still be waiting. The saved patterns must come back unchanged.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace virltest;

TEST (Reload, RestoredPatternsSurviveThePendingPresetVariant)
{
    TempDir dir;
    const auto original = dir.file ("original.ttl");
    auto [status, output] = runCommand (render ("--seconds 2 --save-state '" + original + "'"));
    ASSERT_EQ (status, 0) << output;

    const auto xml = stateXml (readBytes (original));
    ASSERT_TRUE (xml.has_value());
    const auto crafted = withDistinctRoll (*xml);
    const auto saved = dir.file ("saved.ttl");
    writeText (saved, withStateXml (readBytes (original), crafted).value_or (""));

    for (const int delayMs : { 0, 30, 100 })
    {
        const auto again = dir.file ("again" + std::to_string (delayMs) + ".ttl");
        std::tie (status, output) =
            runCommand (render ("--seconds 0.5 --realtime --restore-state '" + saved + "' --restore-delay-ms "
                                + std::to_string (delayMs) + " --save-state '" + again + "'"));
        ASSERT_EQ (status, 0) << output;
        EXPECT_EQ (stateXml (readBytes (again)).value_or ("none"), crafted)
            << "restore " << delayMs << " ms after instantiation";
    }
}

// The orders in which hosts really save: before any block, while deactivated (a bypass in some
// hosts), right after loading a project. Every save holds the roll the instance holds or is about
// to play, never the one of a brand-new instance.
enum class Order
{
    neverActivated,
    activatedNoBlock,
    zeroFrameBlock,
    deactivated,
    oneBlock,
    played
};

struct OrderCase
{
    const char* name;
    Order order;
};

// Brings a fresh or restored instance into the order's situation, then saves it.
std::string saveAfter (vh::Instance& instance, Order order)
{
    std::string error;
    if (order != Order::neverActivated)
        instance.activate();
    if (order == Order::zeroFrameBlock)
        EXPECT_TRUE (instance.run (0, {}, error)) << error;
    if (order == Order::deactivated)
    {
        EXPECT_TRUE (instance.run (512, {}, error)) << error;
        instance.deactivate();
    }
    if (order == Order::oneBlock)
        EXPECT_TRUE (instance.run (512, {}, error)) << error;
    if (order == Order::played)
        for (int block = 0; block < 94; ++block) // a second
            EXPECT_TRUE (instance.run (512, {}, error)) << error;
    const auto state = instance.saveState (error);
    EXPECT_TRUE (state.has_value()) << error;
    return stateXml (state.value_or ("")).value_or ("none");
}

class SaveOrder : public testing::TestWithParam<OrderCase>
{
};

TEST_P (SaveOrder, RestoredProjectSavesAsItWasLoaded)
{
    vh::World world;
    std::string error;
    auto source = makeInstance (world, error);
    ASSERT_NE (source, nullptr) << error;
    for (int block = 0; block < 200; ++block)
        ASSERT_TRUE (source->run (512, {}, error)) << error;
    const auto turtle = source->saveState (error);
    ASSERT_TRUE (turtle.has_value()) << error;
    const auto crafted = withDistinctRoll (stateXml (*turtle).value_or (""));
    const auto project = withStateXml (*turtle, crafted).value_or ("");

    auto loaded = makeInstance (world, error, 4096, false); // restored between instantiation and activation
    ASSERT_NE (loaded, nullptr) << error;
    ASSERT_TRUE (loaded->restoreState (project, error)) << error;
    EXPECT_EQ (saveAfter (*loaded, GetParam().order), crafted) << GetParam().name;
}

TEST_P (SaveOrder, FreshInstanceSavesTheRollItPlays)
{
    vh::World world;
    std::string error;
    auto fresh = makeInstance (world, error, 4096, false);
    ASSERT_NE (fresh, nullptr) << error;
    const auto saved = rulleOf (saveAfter (*fresh, GetParam().order));

    // What it plays once it has run long enough for its preset's variant to land.
    fresh->activate();
    for (int block = 0; block < 94; ++block)
        ASSERT_TRUE (fresh->run (512, {}, error)) << error;
    const auto played = fresh->saveState (error);
    ASSERT_TRUE (played.has_value()) << error;
    EXPECT_EQ (saved, rulleOf (stateXml (*played).value_or (""))) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (Hosts, SaveOrder,
                          testing::Values (OrderCase { "neverActivated", Order::neverActivated },
                                           OrderCase { "activatedNoBlock", Order::activatedNoBlock },
                                           OrderCase { "zeroFrameBlock", Order::zeroFrameBlock },
                                           OrderCase { "deactivated", Order::deactivated },
                                           OrderCase { "oneBlock", Order::oneBlock },
                                           OrderCase { "played", Order::played }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Save, then load that into an instance whose own preset variant is still waiting, then save again:
// the second document is the first.
TEST (Reload, SaveRestoreSaveWhileAPresetVariantWaits)
{
    vh::World world;
    std::string error;
    auto first = makeInstance (world, error, 4096, false);
    ASSERT_NE (first, nullptr) << error;
    const auto saved = first->saveState (error);
    ASSERT_TRUE (saved.has_value()) << error;

    auto second = makeInstance (world, error, 4096, false);
    ASSERT_NE (second, nullptr) << error;
    ASSERT_TRUE (second->restoreState (*saved, error)) << error;
    second->activate();
    ASSERT_TRUE (second->run (256, {}, error)) << error;
    const auto again = second->saveState (error);
    ASSERT_TRUE (again.has_value()) << error;
    EXPECT_EQ (stateXml (*again), stateXml (*saved));
}

} // namespace
