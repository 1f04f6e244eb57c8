// What the render tool was asked to do, read from its command line.
#pragma once

#include "host/Render.h"

#include <string>
#include <vector>

namespace vr
{

struct Options
{
    std::string uri = VIRL_LV2URI, bundle, out, saveState, restoreState;
    std::string preset;   // a number or a name, empty for none
    std::string midiOut;  // the Standard MIDI File of the notes the plug-in sent
    std::string stemsDir; // the mix and one WAV per lane
    int next = 0;         // NÄSTA pressed this many times before rendering, seeds from --seed
    double seconds = 10.0;
    int64_t frames = -1;
    std::string framesText;
    double rate = 48000.0;
    bool quiet = false, listParams = false, listPorts = false, listPresets = false, realtime = false, cpuTime = false,
         memory = false;
    int restoreDelayMs = 0;
    vh::RenderPlan plan;
    std::vector<std::string> notes, midi, sysex, sets, stops, plays, jumps, tempos, xruns;
};

/** Reads the command line into o; false after printing why. --help prints the usage and exits. */
bool parseArguments (int argc, char** argv, Options& o);

/** Whether a --midi value names the file to write rather than an event to send. */
bool isMidiFileName (const std::string& value);

} // namespace vr
