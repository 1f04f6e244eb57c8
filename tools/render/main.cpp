// virl-render: plays an LV2 instrument offline through the host library and writes a 24-bit WAV,
// and for VIRL its lanes as stems and the notes it sent as a MIDI file.
#include "render/Events.h"
#include "render/Listing.h"
#include "render/Measure.h"
#include "render/MidiFile.h"
#include "render/Numbers.h"
#include "render/Options.h"
#include "render/Presets.h"
#include "render/Progress.h"
#include "render/Session.h"
#include "render/Stems.h"
#include "render/WavFile.h"

#include "host/Render.h"
#include "host/World.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace
{

using namespace vr;

bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    text.assign (std::istreambuf_iterator<char> (in), {});
    return ! in.bad();
}

/** Everything the render writes, opened before it starts so that a folder that cannot take them
    fails at once, and moved into place only when every one of them is complete. */
struct Outputs
{
    std::unique_ptr<WavFile> out, mix;
    std::unique_ptr<Stems> stems;
    std::unique_ptr<OutputFile> midi, state;
    std::string stemsDir;
    bool madeFolder = false, committed = false;

    ~Outputs()
    {
        // A folder made for stems that never came goes again; files inside go first, with their own.
        out.reset();
        mix.reset();
        stems.reset();
        if (madeFolder && ! committed)
            ::rmdir (stemsDir.c_str());
    }

    bool open (const Options& o, std::string& error)
    {
        const auto rate = (uint32_t) std::lround (o.rate);
        if (! o.out.empty() && ! (out = std::make_unique<WavFile> (o.out))->open (rate, error))
            return false;
        if (! o.stemsDir.empty())
        {
            if (! makeFolder (o.stemsDir, madeFolder, error))
                return false;
            stemsDir = o.stemsDir;
            if (! (mix = std::make_unique<WavFile> (o.stemsDir + "/mix.wav"))->open (rate, error))
                return false;
            if (! (stems = std::make_unique<Stems>())->open (o.stemsDir, rate, error))
                return false;
        }
        if (! o.midiOut.empty())
        {
            midi = std::make_unique<OutputFile> (o.midiOut);
            if (! midi->writeAll ({}, error)) // the folder is writable: found out now, not after the render
                return false;
        }
        if (! o.saveState.empty())
        {
            state = std::make_unique<OutputFile> (o.saveState);
            if (! state->writeAll ({}, error))
                return false;
        }
        return true;
    }

    bool close (std::string& error)
    {
        return (! out || out->close (error)) && (! mix || mix->close (error)) && (! stems || stems->close (error));
    }

    bool commit (std::string& error)
    {
        committed = true;
        return (! out || out->commit (error)) && (! mix || mix->commit (error)) && (! stems || stems->commit (error))
            && (! midi || midi->commit (error)) && (! state || state->commit (error));
    }
};

void printSummary (const Meter& meter, const RunClock& clock, double wall, double rate, std::optional<float> latency)
{
    const double seconds = (double) meter.frames / rate;
    std::fprintf (stderr, "rendered %.3f s (%lld frames) in %.3f s: %.1fx real time\n", seconds,
                  (long long) meter.frames, wall, wall > 0.0 ? seconds / wall : 0.0);
    for (int c = 0; c < 2; ++c)
    {
        const double rms = meter.frames > 0 ? std::sqrt (meter.energy[c] / (double) meter.frames) : 0.0;
        std::fprintf (stderr, "%s: peak %.2f dBFS, RMS %.2f dBFS\n", c == 0 ? "left " : "right",
                      decibels (meter.peak[c]), decibels (rms));
    }
    if (meter.nonFinite > 0)
        std::fprintf (stderr, "warning: %lld samples were NaN or infinite (written as 0)\n",
                      (long long) meter.nonFinite);
    if (latency)
        std::fprintf (stderr, "latency: %g frames\n", (double) *latency);
    std::fprintf (stderr, "plug-in run: %.3f s of thread CPU (%.1fx real time)\n", clock.total(),
                  clock.total() > 0.0 ? seconds / clock.total() : 0.0);
}

int run (Options& o)
{
    if (o.listPresets)
        return listPresets(), 0;
    std::string error;
    std::optional<int> preset;
    if (! o.preset.empty() && ! (preset = findPreset (o.preset, error)))
        return fail (error), 1;

    vh::World world;
    if (! world.load (o.bundle, error))
        return fail (error), 1;
    auto description = world.describe (o.uri, error);
    if (! description)
        return fail (error), 1;
    if (o.listPorts || o.listParams)
    {
        if (o.listPorts)
            listPorts (*description);
        if (o.listParams)
            listParameters (*description);
        return 0;
    }

    if (o.framesText.empty())
        o.plan.frames = (int64_t) std::llround (o.seconds * o.rate);
    else if (! parseTime (o.framesText.back() == 'f' ? o.framesText : o.framesText + "f", o.rate, o.plan.frames))
        return fail ("--frames needs a number of frames"), 1;
    if (! buildEvents (o, *description))
        return 1;

    Setup setup;
    setup.preset = preset;
    setup.next = o.next;
    setup.nextSeed = o.plan.blocks.seed;
    if (! o.restoreState.empty() && ! readFile (o.restoreState, setup.restoreText))
        return fail ("cannot read the state file " + o.restoreState), 1;

    removeTemporaryFilesOnSignals();
    Outputs outputs;
    if (! outputs.open (o, error))
        return fail (error), 1;

    auto instance = startSession (world, o, setup);
    if (instance == nullptr)
        return 1;
    if (o.memory)
        std::printf ("rss-after-load-mib %.1f\n", residentMib());

    // Faster than real time is an export as far as the plug-in can tell: it then places its timed
    // work by audio position, and the same arguments give the same file.
    instance->setFreeWheeling (! o.realtime);

    const int passes = outputs.stems ? 2 : 1;
    ProgressBar bar (o.plan.frames * passes, ! o.quiet);
    Meter meter;
    MidiRecording midi (o.plan, o.rate);
    const auto sink = [&] (const float* const* channels, int numChannels, uint32_t frames) {
        // A mono plug-in is written to both sides.
        const float* stereo[2] = { channels[0], channels[numChannels > 1 ? 1 : 0] };
        meter.add (stereo, frames);
        if (outputs.out)
            outputs.out->write (stereo[0], stereo[1], frames);
        if (outputs.mix)
            outputs.mix->write (stereo[0], stereo[1], frames);
    };
    const auto sent = [&] (int64_t blockStart, const vh::OutputEvents& events) { midi.add (blockStart, events); };
    RunClock clock;
    instance->setRunObserver (&clock);
    const auto started = std::chrono::steady_clock::now();
    const auto progress = [&] (int64_t done) {
        bar.update (done);
        // The plug-in's own message thread (timers, delayed actions) runs on wall-clock time.
        if (o.realtime)
            std::this_thread::sleep_until (started + std::chrono::duration<double> ((double) done / o.rate));
    };
    const bool rendered = vh::render (*instance, o.plan, sink, progress, error, sent);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    instance->setRunObserver (nullptr);
    if (! rendered)
        return bar.finish(), fail (error), 1;

    if (outputs.state)
    {
        const auto state = instance->saveState (error);
        if (! state || ! outputs.state->writeAll (*state, error))
            return bar.finish(), fail (error), 1;
    }
    if (outputs.midi && ! outputs.midi->writeAll (midi.fileBytes (o.plan.frames), error))
        return bar.finish(), fail (error), 1;
    const auto latency = instance->latency();
    // What the plug-in holds after playing, before it is let go of.
    double residentAfterRender = residentMib();
    instance.reset();

    if (outputs.stems)
    {
        // The same render again with every lane on its own output: offline renders repeat exactly,
        // so the stems line up with the mix to the sample.
        setup.lanesAway = true;
        auto away = startSession (world, o, setup);
        if (away == nullptr)
            return bar.finish(), 1;
        away->setFreeWheeling (! o.realtime);
        const auto stemSink = [&] (const float* const* channels, int numChannels, uint32_t frames) {
            outputs.stems->write (channels, numChannels, frames);
        };
        const auto stemProgress = [&] (int64_t done) { progress (o.plan.frames + done); };
        if (away->numOutputs() < 2 + 2 * stemCount)
            return bar.finish(), fail ("the plug-in has no lane outputs to take stems from"), 1;
        if (! vh::render (*away, o.plan, stemSink, stemProgress, error))
            return bar.finish(), fail (error), 1;
        residentAfterRender = std::max (residentAfterRender, residentMib());
    }
    bar.finish();
    if (! outputs.close (error) || ! outputs.commit (error))
        return fail (error), 1;

    if (! o.quiet)
        printSummary (meter, clock, wall, o.rate, latency);
    if (o.cpuTime)
        std::printf ("run-cpu-seconds %.6f\nrun-cpu-worst-ms %.3f\n", clock.total(), 1000.0 * clock.longest());
    if (o.memory)
        std::printf ("rss-end-mib %.1f\n", residentAfterRender);
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parseArguments (argc, argv, options))
        return 2;
    return run (options);
}
