// One instance of the plug-in set up as the command line asks: the user's state, a preset, the
// lanes' outputs, then activated, ready to render.
#include "render/Session.h"

#include "render/Numbers.h"
#include "render/Presets.h"

#include "host/StateText.h"

#include <chrono>
#include <thread>

namespace vr
{
namespace
{

// The saved choice of every lane's output: lane k on the k-th pair after the main one.
constexpr const char* everyLaneAway = "1,2,3,4,5,6,7,8";

bool restore (vh::Instance& instance, const std::string& text, const std::string& what)
{
    std::string error;
    if (instance.restoreState (text, error))
        return true;
    return fail (what + ": " + error);
}

/** The lanes' outputs are no parameter but part of the saved project, so they arrive in one: the
    user's, or the fresh instance's own. */
std::optional<std::string> withLanesAway (vh::Instance& instance, const Options& o, const std::string& restored)
{
    std::string error;
    auto state = restored.empty() ? instance.saveState (error) : std::optional<std::string> (restored);
    auto xml = state ? vh::stateXml (*state, o.uri) : std::nullopt;
    // The fresh instance's own roll stays out: restoring it would replace the patterns its first
    // block makes with the ones it held before activation, and the stems would play another groove.
    if (xml && restored.empty())
        xml = vh::withXmlAttribute (*xml, "rulle", "");
    auto project =
        xml ? vh::withStateXml (*state, o.uri, vh::withXmlAttribute (*xml, "utgangar", everyLaneAway)) : std::nullopt;
    if (! project)
        fail ("the plug-in's state has no lanes to send to their outputs" + (error.empty() ? "" : ": " + error));
    return project;
}

} // namespace

std::unique_ptr<vh::Instance> startSession (vh::World& world, const Options& o, const Setup& setup)
{
    vh::InstanceOptions instanceOptions;
    instanceOptions.sampleRate = o.rate;
    instanceOptions.maxBlockLength = o.plan.blocks.longest();
    instanceOptions.nominalBlockLength = o.plan.blocks.mode == vh::BlockSizes::Mode::fixed ? o.plan.blocks.size : 512;
    // A DAW loading a project restores the saved state between instantiation and activation; a
    // preset chosen or outputs set before the first block are heard from the first block.
    const bool setUpFirst = ! setup.restoreText.empty() || setup.preset || setup.lanesAway;
    instanceOptions.activate = ! setUpFirst;
    std::string error;
    auto instance = vh::Instance::create (world, o.uri, instanceOptions, error);
    if (instance == nullptr)
        return fail (error), nullptr;
    if (instance->numOutputs() < 1)
        return fail ("the plug-in has no audio output"), nullptr;
    if (! setUpFirst)
        return instance;

    auto state = setup.restoreText;
    if (setup.lanesAway)
    {
        const auto away = withLanesAway (*instance, o, setup.restoreText);
        if (! away)
            return nullptr;
        state = *away;
    }
    if (! state.empty())
    {
        // JUCE runs its own message thread inside the host; give its timers real time to fire first.
        std::this_thread::sleep_for (std::chrono::milliseconds (o.restoreDelayMs));
        if (! restore (*instance, state,
                       setup.restoreText.empty() ? std::string ("the lanes' outputs") : o.restoreState))
            return nullptr;
    }
    if (setup.preset && ! restore (*instance, presetState (o.uri, *setup.preset), "the preset"))
        return nullptr;
    instance->activate();
    return instance;
}

} // namespace vr
