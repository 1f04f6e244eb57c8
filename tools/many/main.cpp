// virl-many: many instances of the plug-in in one process, as a large project or a live set holds
// them. Each plays a preset of its own with SPÖKE-KÄLLA on both sources, so each also reads the
// shared ring, and they run block by block in turn, as a host's audio thread runs its tracks.
// Prints the thread CPU time spent inside their run calls and the process's memory, so
// benchmarks/many-instances.sh can weigh N instances against one.
//
//   virl-many [--bundle DIR] [--instances N] [--seconds S] [--block N]
#include "host/Render.h"
#include "host/World.h"
#include "render/Measure.h"
#include "render/Presets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct Options
{
    std::string bundle;
    int instances = 8;
    double seconds = 60.0;
    uint32_t block = 256;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr)
            return false;
        if (arg == "--bundle")
            o.bundle = value;
        else if (arg == "--instances")
            o.instances = std::atoi (value);
        else if (arg == "--seconds")
            o.seconds = std::atof (value);
        else if (arg == "--block")
            o.block = (uint32_t) std::atoi (value);
        else
            return false;
        ++i;
    }
    return o.instances >= 1 && o.instances <= 64 && o.seconds > 0.0 && o.block >= 1 && o.block <= 8192;
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "virl-many: %s\n", message.c_str());
    return 1;
}

} // namespace

int main (int argc, char** argv)
{
    Options o;
    if (! parse (argc, argv, o))
        return std::fprintf (stderr, "usage: virl-many [--bundle DIR] [--instances 1..64] [--seconds S] [--block N]\n"), 2;

    std::string error;
    vh::World world;
    if (! world.load (o.bundle, error))
        return fail (error);
    const auto description = world.describe (VIRL_LV2URI, error);
    const auto* source = description ? description->findParameter ("spokekalla") : nullptr;
    if (source == nullptr)
        return fail (error.empty() ? "the plug-in has no spokekalla parameter" : error);
    const double rate = 48000.0;
    const double before = vr::residentMib();

    std::vector<std::unique_ptr<vh::Instance>> instances;
    std::vector<vr::RunClock> clocks ((size_t) o.instances);
    for (int i = 0; i < o.instances; ++i)
    {
        vh::InstanceOptions options;
        options.sampleRate = rate;
        options.maxBlockLength = o.block;
        options.nominalBlockLength = o.block;
        options.activate = false;
        auto instance = vh::Instance::create (world, VIRL_LV2URI, options, error);
        // Presets a few families apart, so the instances play different material.
        if (instance == nullptr || ! instance->restoreState (vr::presetState (VIRL_LV2URI, (i * 9) % 64), error))
            return fail (error);
        instance->activate();
        instance->setFreeWheeling (true); // every duty inside run, where it is counted
        instance->setRunObserver (&clocks[(size_t) i]);
        instances.push_back (std::move (instance));
    }
    const double loaded = vr::residentMib();

    // One block at a time for every instance in turn, each told where the transport is.
    const auto frames = (int64_t) (o.seconds * rate);
    const double tempo = 124.0, framesPerBar = 4.0 * 60.0 / tempo * rate;
    const auto discard = [] (const float* const*, int, uint32_t) {};
    for (int64_t done = 0; done < frames; done += o.block)
        for (size_t i = 0; i < instances.size(); ++i)
        {
            vh::RenderPlan plan;
            plan.frames = std::min<int64_t> (o.block, frames - done);
            plan.tempo = tempo;
            plan.startBar = (double) done / framesPerBar;
            plan.blocks.size = o.block;
            if (done == 0)
                plan.parameters.push_back ({ 0, source->uri, 2.0f, source->type.value_or (vh::ValueType::floatValue) });
            if (! vh::render (*instances[i], plan, discard, nullptr, error))
                return fail (error);
        }

    double cpu = 0.0, worst = 0.0;
    for (const auto& clock : clocks)
    {
        cpu += clock.total();
        worst = std::max (worst, clock.longest());
    }
    std::printf ("instances %d\n", o.instances);
    std::printf ("audio-seconds %.1f\n", o.seconds);
    std::printf ("run-cpu-seconds %.4f\n", cpu);
    std::printf ("run-cpu-seconds-per-instance %.4f\n", cpu / o.instances);
    std::printf ("run-cpu-worst-ms %.3f\n", worst * 1000.0);
    std::printf ("rss-before-mib %.1f\n", before);
    std::printf ("rss-after-load-mib %.1f\n", loaded);
    std::printf ("rss-end-mib %.1f\n", vr::residentMib());
    std::printf ("rss-per-instance-mib %.1f\n", (vr::residentMib() - before) / o.instances);
    return 0;
}
