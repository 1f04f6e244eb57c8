// Runs headless Ardour 7 sessions with VIRL for the Ardour tests, and reads what Ardour saved and exported.
#pragma once

#include "HostTestSupport.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace virltest
{

/** Why the Ardour tests cannot run here, or nothing when Ardour 7 is installed. */
std::optional<std::string> ardourMissing();

/** A private home for Ardour: its configuration (the Dummy backend shown) and plug-in caches,
    with the built VST3 bundle installed and scanned the way Ardour's own scanner does it. */
class ArdourHome
{
public:
    ArdourHome();
    /** Makes the built VST3 known to Ardour; false with a message when the scan fails. */
    bool installVst3 (std::string& error);
    std::string environment() const;
    TempDir dir;
};

/** The findings of one ardour7-lua run of tests/ardour/session.lua. */
struct ArdourRun
{
    int status = -1;
    std::string output;                          // everything printed, for failure messages
    std::vector<std::vector<std::string>> lines; // the "virl ..." lines split at tabs, without "virl"
    int attempts = 1;                            // more than one when Ardour's export crashed (see runArdour)

    bool done() const;
    /** The fields of the first line whose first field is `key`; empty when there is none. */
    std::vector<std::string> first (const std::string& key) const;
};

/** Runs the given steps (see session.lua) on the session in `sessionDir` with VIRL as `format`.
    Steps that export are run again, up to ten times, when Ardour 7.3 aborts in its own export
    teardown, as long as they either make a new session (made afresh each time) or open one without
    saving it (left as it was); nothing else is retried. */
ArdourRun runArdour (const ArdourHome& home, const std::string& sessionDir, const std::string& format,
                     const std::string& steps, const std::string& exportPath = {}, double exportSeconds = 8.0);

/** The plug-in state's XML document Ardour saved last: the LV2 state file or the VST3 chunk. */
std::optional<std::string> savedVirlXml (const std::string& sessionDir, const std::string& format);

/** Replaces that saved XML with another document, which may be longer or shorter. */
bool replaceSavedVirlXml (const std::string& sessionDir, const std::string& format, const std::string& xml);

/** One channel of a 16- or 24-bit PCM WAV as floats; empty when the file is not one. */
std::vector<float> readWavChannel (const std::string& path, int channel, int* sampleRate = nullptr);

/** Where kicks start in a signal of KICK alone, in seconds: a 2.5 ms peak more than twice any of
    the 20 ms before. */
std::vector<double> kickOnsetSeconds (const std::vector<float>& signal, int sampleRate);

} // namespace virltest
