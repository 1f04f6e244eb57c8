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

// The seed of the press-th NÄSTA: a mix of both, so neighbouring seeds and counts share nothing.
uint32_t nextSeedOf (uint32_t seed, int press)
{
    uint32_t x = seed * 0x9e3779b9u + (uint32_t) press * 0x85ebca6bu + 0x632be5abu;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return x ^ (x >> 16);
}

/** The instance's own state with the key that presses NÄSTA once per seed. Its roll stays out, as
    with the lanes' outputs, so a preset's variant still waiting lands first and the presses after it. */
std::optional<std::string> withNextPressed (vh::Instance& instance, const Options& o, const Setup& setup)
{
    std::string error, seeds;
    for (int press = 0; press < setup.next; ++press)
        seeds += (press > 0 ? "," : "") + std::to_string (nextSeedOf (setup.nextSeed, press));
    const auto state = instance.saveState (error);
    auto xml = state ? vh::stateXml (*state, o.uri) : std::nullopt;
    if (xml)
        xml = vh::withXmlAttribute (vh::withXmlAttribute (*xml, "rulle", ""), "nasta", seeds);
    auto pressed = xml ? vh::withStateXml (*state, o.uri, *xml) : std::nullopt;
    if (! pressed)
        fail ("the plug-in's state cannot carry NÄSTA" + (error.empty() ? "" : ": " + error));
    return pressed;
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
    const bool setUpFirst = ! setup.restoreText.empty() || setup.preset || setup.lanesAway || setup.next > 0;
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
    if (setup.next > 0)
    {
        const auto pressed = withNextPressed (*instance, o, setup);
        if (! pressed || ! restore (*instance, *pressed, "NÄSTA"))
            return nullptr;
    }
    instance->activate();
    return instance;
}

} // namespace vr
