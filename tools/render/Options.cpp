// What the render tool was asked to do, read from its command line.
#include "render/Options.h"

#include "render/Numbers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <strings.h>

namespace vr
{
namespace
{

// -h and --help print this text to standard output, after which parseArguments exits with status
// 0.
constexpr const char* helpText = R"(usage: virl-render [options]

Plays an LV2 instrument (VIRL by default) offline and writes a 24-bit stereo WAV, and
for VIRL its lanes as stems and the notes it sent as a MIDI file.
Times T and lengths accept seconds ("1.5", "1.5s") or frames ("72000f").
Bars count from 0, as LV2's time:bar does; "16.5" is half-way through bar 16.

Plug-in
  --plugin URI            plug-in URI (default https://trevlor.audio/lv2/VIRL)
  --bundle DIR            load only this bundle instead of everything on LV2_PATH
  --list-params           print the plug-in's parameters and exit
  --list-ports            print the plug-in's ports and exit
  --list-presets          print VIRL's presets, one a line: number, family and name (with the
                          English names in brackets where they differ), and exit

Sound
  --preset N|NAME         apply a preset before rendering, as choosing it in the window does;
                          NAME is matched without regard to case, alone or as FAMILY/NAME
  --next N                press NÄSTA N times (at most 64) after the preset: N new variations,
                          each from a seed derived from --seed, so the same arguments give the
                          same groove and another --seed or N another one

Output
  -o, --out FILE          WAV file to write; without it the render is only measured
  --stems DIR             write mix.wav (what -o writes) and one 24-bit stereo WAV per lane
                          (kick.wav ... spoke.wav), each lane as its own output carries it:
                          after its colour, level and the kick's duck, before the master chain
  --midi FILE.mid         write the notes the plug-in sent on its MIDI output as a format-1
                          Standard MIDI File: a tempo track and one track per lane that played,
                          on the WAV's timeline
  --seconds S             length in seconds (default 10)
  --frames N              length in frames
  --rate HZ               sample rate (default 48000)
  --quiet                 no progress bar and no summary
  --realtime              pace the render at real time, as a host's audio thread would;
                          without it the plug-in is told it renders offline (lv2:freeWheeling)
  --cpu-time              print "run-cpu-seconds S" on standard output: the thread CPU time
                          spent inside the plug-in's run calls (and its worker responses),
                          without the host's own work or the plug-in's scheduled work; and
                          "run-cpu-worst-ms M", the most one of those calls took
  --memory                print "rss-after-load-mib R" (the process once the plug-in is
                          instantiated, restored and activated) and "rss-end-mib R" (after
                          the render) on standard output

Blocks
  --block N               every block N frames (default 512)
  --blocks random:A..B    block sizes drawn uniformly from A..B (0 allowed) ...
  --blocks N,N,...        ... or taken from a list in turn
  --seed N                seed of the random block sizes and of --next (default 1)

Transport
  --tempo BPM             tempo (default 124)
  --meter N/D             time signature (default 4/4)
  --start BAR             start position in bars (default 0)
  --stopped               start with the transport stopped
  --stop T                stop the transport at T
  --play T                start the transport at T
  --jump T:BAR            jump to BAR at T
  --tempo-at T:BPM        change the tempo at T
  --transport STYLE       how the position is sent:
                            every   time:Position with time:beat every block (default)
                            change  with time:beat, only when the transport changes
                            nobeat  every block, without time:beat
                            jalv    only when it changes and without time:beat
                            qtractor  every block while playing, time:frame right but time:beat
                                    the whole beat within the bar counted from 1
                            none    never
  --xrun T:FRAMES         at T the host's clock runs on FRAMES frames without running the
                          plug-in, as when a host misses its deadline (silence in the file)

Events
  --note T:NOTE:VEL:LEN   a note on MIDI channel 1 held for LEN
  --midi T:HEX            raw MIDI bytes sent to the plug-in, e.g. 0:b07b00 or a sysex
                          f07e7f0901f7 (a value ending in .mid or .midi is the file above)
  --sysex T:N             a sysex message of N bytes (N >= 2)
  --set ID=VALUE[@T]      set a parameter (patch:Set) at the start or at T;
                          ID is the parameter ID or its full URI

State
  --restore-state FILE    restore this state (Turtle from --save-state) before rendering
  --restore-delay-ms N    wait N ms of real time after instantiation before restoring
  --save-state FILE       save the state after rendering

Blocks are cut where the transport or a parameter changes, so every change lands on its frame.
Files are written whole or not at all: each is written beside its place and renamed into it.
Exit status: 0 done, 1 the render or a file failed, 2 a bad command line.
)";

} // namespace

// --midi takes either an output file or raw bytes, and this decides which one a value is.
bool isMidiFileName (const std::string& value)
{
    const auto endsWith = [&] (const char* suffix) {
        const size_t n = std::char_traits<char>::length (suffix);
        // The suffix is compared without regard to case, and the name must be longer than it. So
        // ".mid" alone counts as bytes, and buildEvents later refuses it for lacking a colon.
        return value.size() > n && strcasecmp (value.c_str() + value.size() - n, suffix) == 0;
    };
    return endsWith (".mid") || endsWith (".midi");
}

// Reads each argument once, in order. A repeated scalar option keeps its last value, and list
// options accumulate. Event times, --frames and --set stay as text here: they are converted later,
// once the rate is final and, for --set, the plug-in's parameters are known.
bool parseArguments (int argc, char** argv, Options& o)
{
    // The default tempo is set before the loop, so a --tempo anywhere on the line replaces it.
    o.plan.tempo = 124.0;
    for (int i = 1; i < argc; ++i)
    {
        // The option's name is copied so the messages below can quote it after value has moved i
        // on to the next argument.
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and skips it. At the end of the line it
        // prints that the option needs a value and returns false.
        const auto value = [&] (std::string& into) {
            if (i + 1 >= argc)
                return fail ("option " + arg + " needs a value");
            into = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help")
        {
            std::fputs (helpText, stdout);
            // Exits at once, so options after -h are never read and nothing is rendered.
            std::exit (0);
        }
        // clang-format off
        else if (arg == "--quiet") o.quiet = true;
        else if (arg == "--cpu-time") o.cpuTime = true;
        else if (arg == "--memory") o.memory = true;
        else if (arg == "--list-params") o.listParams = true;
        else if (arg == "--list-ports") o.listPorts = true;
        else if (arg == "--list-presets") o.listPresets = true;
        else if (arg == "--preset") { if (! value (o.preset)) return false; }
        else if (arg == "--stems") { if (! value (o.stemsDir)) return false; }
        else if (arg == "--stopped") o.plan.playing = false;
        else if (arg == "--plugin") { if (! value (o.uri)) return false; }
        else if (arg == "--bundle") { if (! value (o.bundle)) return false; }
        else if (arg == "-o" || arg == "--out") { if (! value (o.out)) return false; }
        else if (arg == "--save-state") { if (! value (o.saveState)) return false; }
        else if (arg == "--restore-state") { if (! value (o.restoreState)) return false; }
        else if (arg == "--frames") { if (! value (o.framesText)) return false; }
        else if (arg == "--note") { if (! value (v)) return false; o.notes.push_back (v); }
        else if (arg == "--midi") { if (! value (v)) return false; if (isMidiFileName (v)) o.midiOut = v; else o.midi.push_back (v); }
        else if (arg == "--sysex") { if (! value (v)) return false; o.sysex.push_back (v); }
        else if (arg == "--set") { if (! value (v)) return false; o.sets.push_back (v); }
        else if (arg == "--stop") { if (! value (v)) return false; o.stops.push_back (v); }
        else if (arg == "--play") { if (! value (v)) return false; o.plays.push_back (v); }
        else if (arg == "--jump") { if (! value (v)) return false; o.jumps.push_back (v); }
        else if (arg == "--xrun") { if (! value (v)) return false; o.xruns.push_back (v); }
        else if (arg == "--tempo-at") { if (! value (v)) return false; o.tempos.push_back (v); }
        // clang-format on
        else if (arg == "--seconds")
        {
            // parseNumber writes o.seconds before the range check, but a refused value ends
            // parsing, so the bad value is never used.
            if (! value (v) || ! parseNumber (v, o.seconds) || o.seconds < 0.0 || o.seconds > 1.0e7)
                return fail ("--seconds needs a length in seconds");
        }
        else if (arg == "--rate")
        {
            // The rate is a double, so a fractional rate such as 44100.5 passes if it lies between
            // 1000 and 768000.
            if (! value (v) || ! parseNumber (v, o.rate) || o.rate < 1000.0 || o.rate > 768000.0)
                return fail ("--rate needs a sample rate between 1000 and 768000");
        }
        else if (arg == "--tempo")
        {
            // This is the same 1 to 1000 BPM range that --tempo-at checks and that MidiRecording
            // clamps to.
            if (! value (v) || ! parseNumber (v, o.plan.tempo) || o.plan.tempo < 1.0 || o.plan.tempo > 1000.0)
                return fail ("--tempo needs a tempo between 1 and 1000 BPM");
        }
        else if (arg == "--start")
        {
            // Bars count from 0 and may be fractional, so 16.5 is half-way through bar 16.
            if (! value (v) || ! parseNumber (v, o.plan.startBar) || o.plan.startBar < 0.0 || o.plan.startBar > 1.0e8)
                return fail ("--start needs a position in bars, 0 or more");
        }
        else if (arg == "--meter")
        {
            int64_t n = 0, d = 0;
            // When value fails it has already printed its own message. The empty parts then make
            // the meter message print as well.
            const auto parts = value (v) ? split (v, '/') : std::vector<std::string>();
            if (parts.size() != 2 || ! parseInt (parts[0], n, 1, 64) || ! parseInt (parts[1], d, 1, 64))
                return fail ("--meter needs a time signature such as 4/4");
            // "7/8" gives 7 beats per bar of eighth notes. Both sides only need to lie in 1..64,
            // so 6/6 also passes.
            o.plan.beatsPerBar = (int) n;
            o.plan.beatUnit = (int) d;
        }
        else if (arg == "--block")
        {
            int64_t n = 0;
            if (! value (v) || ! parseInt (v, n, 1, 1 << 16))
                return fail ("--block needs a block size between 1 and 65536");
            // --block and --blocks both write o.plan.blocks.mode, so whichever comes later on the
            // line decides.
            o.plan.blocks.mode = vh::BlockSizes::Mode::fixed;
            o.plan.blocks.size = (uint32_t) n;
        }
        else if (arg == "--blocks")
        {
            // parseBlocks can leave o.plan.blocks half-changed when it fails, but the failure ends
            // parsing.
            if (! value (v) || ! parseBlocks (v, o.plan.blocks))
                return fail (
                    "--blocks needs random:MIN..MAX or a list such as 64,1,4096 (sizes up to 65536, not all 0)");
        }
        else if (arg == "--next")
        {
            int64_t n = 0;
            if (! value (v) || ! parseInt (v, n, 0, 64))
                return fail ("--next needs a number from 0 to 64");
            // 0 presses is allowed and is the same as leaving --next out.
            o.next = (int) n;
        }
        else if (arg == "--seed")
        {
            int64_t n = 0;
            // 4294967295 is exact as a double, so parseInt's conversion through double takes the
            // whole 32-bit range.
            if (! value (v) || ! parseInt (v, n, 0, UINT32_MAX))
                return fail ("--seed needs a number from 0 to 4294967295");
            // The seed is stored with the block sizes, but the help text says it also seeds
            // --next's variations.
            o.plan.blocks.seed = (uint32_t) n;
        }
        else if (arg == "--realtime")
            o.realtime = true;
        else if (arg == "--restore-delay-ms")
        {
            int64_t n = 0;
            if (! value (v) || ! parseInt (v, n, 0, 600000))
                return fail ("--restore-delay-ms needs a number of milliseconds");
            // At most 600000 ms, which is ten minutes of waiting before the state is restored.
            o.restoreDelayMs = (int) n;
        }
        else if (arg == "--transport")
        {
            // value has already printed why it failed, so this returns false without a second
            // message.
            if (! value (v))
                return false;
            using S = vh::PositionStyle;
            // Each name the option accepts is paired here with the position style it selects.
            const std::pair<const char*, S> styles[] = {
                { "every", S::everyBlock },    { "change", S::onChange },        { "nobeat", S::everyBlockNoBeat },
                { "jalv", S::onChangeNoBeat }, { "qtractor", S::beatWithinBar }, { "none", S::none }
            };
            const auto it =
                std::find_if (std::begin (styles), std::end (styles), [&] (const auto& s) { return v == s.first; });
            // The match is exact and case-sensitive; anything else lists the accepted names.
            if (it == std::end (styles))
                return fail ("--transport needs every, change, nobeat, jalv, qtractor or none");
            o.plan.style = it->second;
        }
        else
            return fail ("unknown option " + arg + " (see --help)");
    }
    // Reaching here means every argument was read. Nothing here checks whether the options make
    // sense together.
    return true;
}

} // namespace vr
