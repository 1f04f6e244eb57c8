// virl-soak: an hour of a producer's session, played offline through the LV2 binary in minutes.
// Random host actions between stretches of playing: suspend and resume, save and restore (damaged
// states mixed in), preset-like storms of parameter changes, imports of good and damaged files
// through the radio, block sizes, tempo and transport changes, MIDI. It checks what a user would
// notice: memory that keeps growing, output that is not a number or above the ceiling, a save
// after a restore that lost the restored roll.
#include "host/Instance.h"
#include "host/Render.h"
#include "host/StateText.h"
#include "host/Wav.h"
#include "host/World.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Printed by parse when it meets an argument it does not know, to stdout for --help or -h and to
// stderr otherwise; parse then returns false and main exits with 2.
constexpr const char* helpText = R"(usage: virl-soak [options]

Plays a long session of VIRL offline through its LV2 binary with random host actions and checks
memory, output and saved rolls. Exits 1 when a check fails.

  --bundle DIR        the VIRL.lv2 bundle to load (default: LV2_PATH)
  --minutes M         minutes of session (default 60)
  --seed N            seed of the host's choices (default 1)
  --rss-limit-mb MB   fail when the process's resident memory ever exceeds MB (default: report only)
  --mp3 FILE          an MP3 file to import among the good files
  --quiet             only the summary
)";

// Sample rate of the instance, and the divisor that turns frames into time: 2,880,000 frames make
// one minute.
constexpr double rate = 48000.0;
// −0.3 dBFS, what the ceiling holds the output to, and a hair for rounding.
constexpr float ceilingLevel = 0.966051f + 1.0e-4f;

// Filled by parse; a zero rssLimitMb turns off the memory limit, so resident memory is only
// reported.
struct Options
{
    std::string bundle;
    double minutes = 60.0;
    // Seeds the session's generator, so the same seed gives the same sequence of host choices.
    uint32_t seed = 1;
    double rssLimitMb = 0.0;
    std::string mp3;
    bool quiet = false;
};

// Reads the VmRSS line of /proc/self/status, whose value is in kB after the six-character prefix;
// atof skips the spaces and stops at " kB", and dividing by 1024 gives MB. Gives 0 when the file
// or line is absent.
double residentMb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atof (line.c_str() + 6) / 1024.0;
    return 0.0;
}

// A few seconds of kicks, clicks and a tone: material the chopper finds hits in.
bool writeDrumLoop (const std::string& path, double seconds, std::string& error)
{
    vh::WavWriter writer;
    if (! writer.open (path, 2, 44100, error))
        return false;
    // Three seconds make 132,300 frames.
    const int frames = (int) (seconds * 44100.0);
    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    std::minstd_rand noise (7);
    for (int i = 0; i < frames; ++i)
    {
        // t restarts every 10,672 frames, so the kick repeats; the hat is offset by 5,336 frames,
        // half that period, so its clicks fall midway between kicks.
        const double t = (double) (i % 10672) / 44100.0; // a beat at 124 BPM
        const double hat = (double) ((i + 5336) % 10672) / 44100.0;
        // The phase factor starts at 3 and falls to 1 within a few tens of milliseconds, so the
        // kick drops from about 165 Hz to 55 Hz while it fades over 0.12 s.
        const double kick = std::exp (-t / 0.12) * std::sin (2.0 * M_PI * 55.0 * t * (1.0 + 2.0 * std::exp (-t / 0.01)));
        // Maps each noise value into roughly −1..1; the fixed seed makes every loop's noise the
        // same.
        const double click = std::exp (-hat / 0.02) * ((double) noise() / noise.max() * 2.0 - 1.0);
        const double tone = 0.2 * std::sin (2.0 * M_PI * 220.0 * (double) i / 44100.0) * std::exp (-t / 0.3);
        left[(size_t) i] = (float) (0.7 * kick + 0.3 * click + tone);
        // The click has the opposite sign on the right, so the two channels differ.
        right[(size_t) i] = (float) (0.7 * kick - 0.3 * click + tone);
    }
    const float* channels[] = { left.data(), right.data() };
    // The && skips close when write fails.
    return writer.write (channels, (uint32_t) frames) && writer.close (error);
}

// A failure to open or write is not reported.
void writeBytes (const std::string& path, const std::string& bytes) { std::ofstream (path, std::ios::binary) << bytes; }

std::string readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // Gives an empty string when the file cannot be opened.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The library a user might build: files that play, and files that cannot be read.
struct Library
{
    // good holds paths meant to import; damaged holds paths that cannot be read as audio,
    // including one that never exists.
    std::vector<std::string> good, damaged;
};

// Loops that fail to write are left out rather than failing the call, so good can end up with
// fewer files, or none. Loop lengths are 3, 5 and 7 s.
Library makeLibrary (const std::filesystem::path& dir, const std::string& mp3, std::string& error)
{
    Library library;
    for (int i = 0; i < 3; ++i)
    {
        const auto path = (dir / ("loop " + std::to_string (i) + ".wav")).string();
        if (writeDrumLoop (path, 3.0 + 2.0 * i, error))
            library.good.push_back (path);
    }
    if (! mp3.empty() && std::filesystem::exists (mp3))
    {
        const auto copy = (dir / "loop.mp3").string();
        std::filesystem::copy_file (mp3, copy, std::filesystem::copy_options::overwrite_existing);
        library.good.push_back (copy);
    }
    // The damaged WAVs are cut from the first good file; with no good file they become empty
    // files.
    const auto whole = library.good.empty() ? std::string() : readBytes (library.good[0]);
    std::minstd_rand random (11);
    // Seeded with a fixed value, so the damaged files are the same on every run.
    std::string noise (20000, '\0');
    for (auto& c : noise)
        c = (char) random();
    // Cases: a WAV cut at 3000 bytes, one cut to the 44 bytes of a canonical header, format magic
    // followed by noise or prose, bare noise, and an empty file.
    const std::vector<std::pair<std::string, std::string>> damaged {
        { "cut short.wav", whole.substr (0, std::min<size_t> (whole.size(), 3000)) },
        { "header only.wav", whole.substr (0, std::min<size_t> (whole.size(), 44)) },
        { "noise.flac", "fLaC" + noise },
        { "noise.mp3", noise },
        { "not audio.ogg", "OggS but nothing after it" },
        { "empty.aiff", "" },
    };
    for (const auto& [name, bytes] : damaged)
    {
        const auto path = (dir / name).string();
        writeBytes (path, bytes);
        library.damaged.push_back (path);
    }
    library.damaged.push_back ((dir / "gone.wav").string()); // named in a project, since deleted
    return library;
}

// Escapes a newline-joined path list for use inside a double-quoted XML attribute; a newline
// becomes a character reference because a raw newline in an attribute value is normalised to a
// space, which would merge the paths.
std::string xmlEscaped (const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
            case '\n': out += "&#10;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// A zero rss snapshot means it has not been taken yet; failures counts every check that failed,
// though fail prints only the first 20.
struct Counts
{
    std::map<std::string, int> actions;
    int64_t framesPlayed = 0;
    double peak = 0.0;
    int failures = 0;
    double rssMax = 0.0, rssAtFiveMinutes = 0.0, rssAtHalf = 0.0;
};

// start must succeed before run, since every action uses the instance; report reads wallSeconds,
// so it belongs after run.
class Session
{
public:
    Session (vh::World& w, const Options& o, Library lib)
        : world (w), options (o), library (std::move (lib)), random (o.seed)
    {
    }

    bool start (std::string& error)
    {
        vh::InstanceOptions instanceOptions;
        instanceOptions.sampleRate = rate;
        // 4096 matches the largest random block that play asks for.
        instanceOptions.maxBlockLength = 4096;
        instance = vh::Instance::create (world, VIRL_LV2URI, instanceOptions, error);
        if (instance == nullptr)
            return false;
        instance->setFreeWheeling (true);
        return true;
    }

    bool run (std::string& error)
    {
        // Sixty minutes make 172,800,000 frames.
        const auto total = (int64_t) (options.minutes * 60.0 * rate);
        const auto started = std::chrono::steady_clock::now();
        // Only play advances framesPlayed, so any other action adds no session time.
        while (counts.framesPlayed < total)
        {
            if (! step (error))
                return false;
            noteMemory (total);
            // Printed after each step while the play count rests on a multiple of 40, 0 included,
            // so the same line can appear several times in a row.
            if (! options.quiet && counts.actions["play"] % 40 == 0)
                std::printf ("virl-soak: %5.1f min of %.0f, RSS %.0f MB\n", minutesPlayed(), options.minutes,
                             residentMb());
        }
        wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        return true;
    }

    int report() const
    {
        std::printf ("virl-soak: %.1f min of session in %.1f s (%.0fx real time), seed %u\n", minutesPlayed(),
                     wallSeconds, minutesPlayed() * 60.0 / std::max (1.0e-3, wallSeconds), options.seed);
        std::printf ("virl-soak: actions:");
        for (const auto& [name, n] : counts.actions)
            std::printf (" %s %d", name.c_str(), n);
        std::printf ("\nvirl-soak: peak %.4f (ceiling %.4f), resident memory after 5 min %.0f MB, at half-time "
                     "%.0f MB, at most %.0f MB%s\n",
                     counts.peak, ceilingLevel, counts.rssAtFiveMinutes, counts.rssAtHalf, counts.rssMax,
                     options.rssLimitMb > 0.0 ? (" (limit " + std::to_string ((int) options.rssLimitMb) + " MB)").c_str()
                                              : "");
        std::printf ("virl-soak: %s\n", counts.failures == 0 ? "all checks passed" : "CHECKS FAILED");
        return counts.failures == 0 ? 0 : 1;
    }

private:
    double minutesPlayed() const { return (double) counts.framesPlayed / rate / 60.0; }

    void fail (const std::string& what)
    {
        // The post-increment tests the old count, so failures 0 to 19 are printed and later ones
        // only counted.
        if (counts.failures++ < 20)
            std::fprintf (stderr, "virl-soak: at %.2f min: %s\n", minutesPlayed(), what.c_str());
    }

    // Each snapshot is taken once, at the first step past its mark; a reading of 0 leaves it
    // untaken, so the next step tries again.
    void noteMemory (int64_t total)
    {
        const auto rss = residentMb();
        counts.rssMax = std::max (counts.rssMax, rss);
        if (counts.rssAtFiveMinutes == 0.0 && minutesPlayed() >= 5.0)
            counts.rssAtFiveMinutes = rss;
        if (counts.rssAtHalf == 0.0 && counts.framesPlayed >= total / 2)
            counts.rssAtHalf = rss;
        if (options.rssLimitMb > 0.0 && rss > options.rssLimitMb)
            fail ("resident memory " + std::to_string ((int) rss) + " MB above the limit");
    }

    // n must be positive; the remainder picks 0..n−1.
    int pick (int n) { return (int) (random() % (uint32_t) n); }
    // random() can equal max, so b itself can come out.
    double uniform (double a, double b) { return a + (b - a) * (double) random() / (double) random.max(); }

    // Weights out of 100: play 55, suspend 7, save and restore 10, damaged restore 6, parameter
    // storm 8, import 6, tempo 4, transport 4. A false return ends run with the error.
    bool step (std::string& error)
    {
        const int roll = pick (100);
        if (roll < 55)
            return play (error);
        if (roll < 62)
            return suspend (error);
        if (roll < 72)
            return saveAndRestore (error);
        if (roll < 78)
            return restoreDamaged (error);
        if (roll < 86)
            return parameterStorm (error);
        if (roll < 92)
            return importFiles (error);
        if (roll < 96)
            return changeTempo();
        return toggleTransport();
    }

    // A stretch of playing with the host's transport, random block sizes, now and then a jump, a
    // loop back or a held note.
    bool play (std::string& error)
    {
        ++counts.actions["play"];
        vh::RenderPlan plan;
        // Between 96,000 and 1,920,000 frames.
        plan.frames = (int64_t) (uniform (2.0, 40.0) * rate);
        plan.tempo = tempo;
        plan.startBar = bar;
        plan.playing = playing;
        plan.style = pick (4) == 0 ? vh::PositionStyle::onChangeNoBeat : vh::PositionStyle::everyBlock;
        plan.blocks.mode = vh::BlockSizes::Mode::random;
        // One stretch in five runs blocks of 1 to 64 frames.
        const bool tiny = pick (5) == 0;
        plan.blocks.minimum = tiny ? 1 : 16;
        plan.blocks.maximum = tiny ? 64 : 4096;
        plan.blocks.seed = (uint32_t) random();
        // Parameters queued by storms and imports reach the instance at the start of this stretch;
        // the clear leaves the moved-from vector empty for new ones.
        plan.parameters = std::move (pendingParameters);
        pendingParameters.clear();
        if (playing && pick (4) == 0)
        {
            // A loop back four bars, or a relocation far ahead, part-way through.
            const auto at = plan.frames / 2;
            // Bars at four beats each: at 124 BPM, 10 s into the stretch is 10 × 124 / 240 ≈ 5.17
            // bars.
            const auto barsIn = (double) at / rate * tempo / 240.0;
            // Either four bars back from the jump point, clamped at bar 0, or 4096 bars ahead.
            plan.changes.push_back ({ at, vh::TransportChange::Kind::jump,
                                      pick (2) == 0 ? std::max (0.0, bar + barsIn - 4.0) : bar + 4096.0 });
        }
        if (pick (3) == 0)
        {
            // A note from 36 to 71, turned on at the first frame and off halfway through.
            const auto note = (uint8_t) (36 + pick (36));
            plan.midi.push_back ({ 0, { 0x90, note, 100 } });
            plan.midi.push_back ({ plan.frames / 2, { 0x80, note, 0 } });
        }

        bool fine = true;
        // Checks every sample of every channel: a value that is not finite marks the stretch, and
        // any other raises the peak kept for the whole session.
        const auto sink = [&] (const float* const* channels, int numChannels, uint32_t frames) {
            for (int c = 0; c < numChannels; ++c)
                for (uint32_t i = 0; i < frames; ++i)
                {
                    const float x = channels[c][i];
                    if (! std::isfinite (x))
                        fine = false;
                    else
                        counts.peak = std::max (counts.peak, (double) std::fabs (x));
                }
        };
        if (! vh::render (*instance, plan, sink, {}, error))
            return false;
        if (! fine)
            fail ("output that is not a number");
        // The peak is session-wide, so once over the ceiling every later stretch fails this check
        // again.
        if (counts.peak > ceilingLevel)
            fail ("output above the ceiling: " + std::to_string (counts.peak));
        counts.framesPlayed += plan.frames;
        // Without a jump the bar advances by the stretch: at 120 BPM a 10 s stretch adds 5 bars.
        // With one it is the jump target plus the half after it.
        bar = plan.changes.empty() ? bar + (double) plan.frames / rate * tempo / 240.0
                                   : plan.changes.back().value + (double) (plan.frames / 2) / rate * tempo / 240.0;
        // A stopped transport does not move.
        if (! playing)
            bar = plan.startBar;
        return true;
    }

    // A disabled track, a plug-in put to sleep: deactivated, or simply not called for a while.
    bool suspend (std::string&)
    {
        ++counts.actions["suspend"];
        // Half the time the instance is deactivated and activated again; otherwise it just goes
        // uncalled. The sleep, 50 to 449 ms, is real time.
        const bool deactivate = pick (2) == 0;
        if (deactivate)
            instance->deactivate();
        std::this_thread::sleep_for (std::chrono::milliseconds (50 + pick (400)));
        if (deactivate)
            instance->activate();
        instance->setFreeWheeling (true);
        return true;
    }

    // A failed save counts as a failure and gives nothing, and each caller then skips its check.
    std::optional<std::string> save (std::string& error)
    {
        auto turtle = instance->saveState (error);
        if (! turtle)
            fail ("no state saved: " + error);
        return turtle;
    }

    // Empty when the plug-in's XML or its rulle attribute is absent.
    std::string rollIn (const std::string& turtle)
    {
        const auto xml = vh::stateXml (turtle, VIRL_LV2URI);
        return xml ? vh::xmlAttribute (*xml, "rulle").value_or ("") : "";
    }

    // A project saved, played on, and loaded again: the save right after must hold the roll loaded.
    bool saveAndRestore (std::string& error)
    {
        ++counts.actions["save+restore"];
        const auto saved = save (error);
        if (! saved)
            return true;
        // Only the last eight saves are kept; the restored one can be any of them, the save just
        // made included.
        saves.push_back (*saved);
        if (saves.size() > 8)
            saves.erase (saves.begin());
        const auto& project = saves[(size_t) pick ((int) saves.size())];
        if (! instance->restoreState (project, error))
        {
            fail ("a saved state was refused: " + error);
            return true;
        }
        const auto loaded = rollIn (project);
        // The roll is compared twice, right after the restore and after one 256-frame block.
        for (const bool afterABlock : { false, true })
        {
            if (afterABlock && ! instance->run (256, {}, error))
                return false;
            const auto again = save (error);
            if (again && rollIn (*again) != loaded)
                fail (std::string ("a save after a restore lost the restored roll") + (afterABlock ? " after a block" : ""));
        }
        return true;
    }

    // A damaged project file: the instance keeps what it had.
    bool restoreDamaged (std::string& error)
    {
        ++counts.actions["damaged restore"];
        const auto before = save (error);
        if (! before)
            return true;
        const auto xml = vh::stateXml (*before, VIRL_LV2URI).value_or ("");
        const auto roll = vh::xmlAttribute (xml, "rulle").value_or ("");
        std::string damagedXml;
        // Kinds: 0 cuts the roll in half, 1 puts '!' in its middle, 2 gives egen a non-number, 3
        // keeps the first third of the XML, 4 swaps in an unrelated element, 5 overwrites 20
        // random characters with printable ones.
        const int kind = pick (6);
        switch (kind)
        {
            case 0: damagedXml = vh::withXmlAttribute (xml, "rulle", roll.substr (0, roll.size() / 2)); break;
            case 1:
            {
                auto bad = roll;
                bad[bad.size() / 2] = '!';
                damagedXml = vh::withXmlAttribute (xml, "rulle", bad);
                break;
            }
            case 2: damagedXml = vh::withXmlAttribute (xml, "egen", "192.x"); break;
            case 3: damagedXml = xml.substr (0, xml.size() / 3); break;
            case 4: damagedXml = std::string ("<OTHER preset=\"3\"/>"); break;
            default:
            {
                damagedXml = xml;
                for (int k = 0; k < 20; ++k)
                    damagedXml[(size_t) pick ((int) damagedXml.size())] = (char) (32 + pick (90));
                break;
            }
        }
        const auto damaged = vh::withStateXml (*before, VIRL_LV2URI, damagedXml);
        // When the damaged state cannot be assembled, nothing is restored, but the block and
        // checks still run.
        if (damaged)
            instance->restoreState (*damaged, error); // refusing it is fine, crashing is not
        if (! instance->run (256, {}, error))
            return false;
        const auto after = save (error);
        const auto rollAfter = after ? rollIn (*after) : "";
        // Whatever the damage, a save must still hold a roll with this prefix.
        if (rollAfter.empty() || rollAfter.rfind ("2248.", 0) != 0)
            fail ("no roll saved after a damaged restore");
        // Characters changed at random may make another valid roll; every other damage is refused.
        else if (kind != 5 && rollAfter != roll)
            fail ("a damaged restore (kind " + std::to_string (kind) + ") changed the roll");
        return true;
    }

    // A preset, randomise-all or an automation lane: many parameters at once, some out of range.
    bool parameterStorm (std::string&)
    {
        ++counts.actions["parameter storm"];
        const auto& parameters = instance->description().parameters;
        // Between 10 and 59 changes per storm.
        const int n = 10 + pick (50);
        for (int k = 0; k < n; ++k)
        {
            const auto& p = parameters[(size_t) pick ((int) parameters.size())];
            // Drawn parameter guldmin is skipped three times in four.
            if (p.id == "guldmin" && pick (4) != 0)
                continue; // a recorder resize now and then, not in every storm
            float value = (float) uniform (p.minimum, p.maximum);
            if (pick (20) == 0)
                value = pick (2) == 0 ? p.maximum * 10.0f + 1.0f : p.minimum - 5.0f; // a host that does not clamp
            const auto type = p.type.value_or (vh::ValueType::floatValue);
            // Non-float parameters get whole values.
            if (type != vh::ValueType::floatValue)
                value = std::round (value);
            // Queued at frame 0 and delivered by the next play.
            pendingParameters.push_back ({ 0, p.uri, value, type });
        }
        return true;
    }

    // Files dropped into a project: the library replaced through a restore, with the radio on.
    bool importFiles (std::string& error)
    {
        // Writes into the bibliotek attribute of the saved state a newline-joined list of about
        // half the good files and a third of the damaged ones, possibly empty, and restores it.
        ++counts.actions["import"];
        const auto saved = save (error);
        if (! saved)
            return true;
        std::vector<std::string> chosen;
        for (const auto& f : library.good)
            if (pick (2) == 0)
                chosen.push_back (f);
        for (const auto& f : library.damaged)
            if (pick (3) == 0)
                chosen.push_back (f);
        std::string joined;
        for (const auto& f : chosen)
            joined += (joined.empty() ? "" : "\n") + f;
        const auto xml = vh::stateXml (*saved, VIRL_LV2URI).value_or ("");
        const auto turtle = vh::withStateXml (*saved, VIRL_LV2URI, vh::withXmlAttribute (xml, "bibliotek", xmlEscaped (joined)));
        if (turtle && ! instance->restoreState (*turtle, error))
            fail ("a project with a library was refused: " + error);
        const auto* radio = instance->description().findParameter ("radio");
        const auto* every = instance->description().findParameter ("radiotakt");
        if (radio != nullptr && every != nullptr)
        {
            // Radio is switched on and radiotakt set to 0 or 1, both delivered by the next play.
            pendingParameters.push_back ({ 0, radio->uri, 1.0f, radio->type.value_or (vh::ValueType::floatValue) });
            pendingParameters.push_back ({ 0, every->uri, (float) pick (2), every->type.value_or (vh::ValueType::floatValue) });
        }
        return true;
    }

    bool changeTempo()
    {
        ++counts.actions["tempo"];
        const int kind = pick (10);
        // 5 and 999 BPM each come up one time in ten; otherwise 70 to 180.
        tempo = kind == 0 ? 5.0 : kind == 1 ? 999.0 : uniform (70.0, 180.0); // now and then absurd
        return true;
    }

    bool toggleTransport()
    {
        ++counts.actions["transport"];
        playing = ! playing;
        return true;
    }

    // The world must outlive the session; main destroys the session first.
    vh::World& world;
    Options options;
    Library library;
    std::mt19937 random;
    std::unique_ptr<vh::Instance> instance;
    std::vector<vh::TimedParameter> pendingParameters;
    std::vector<std::string> saves;
    // bar carries the host's position, in bars, from one stretch to the next.
    double tempo = 124.0, bar = 0.0;
    bool playing = true;
    Counts counts;
    double wallSeconds = 0.0;
};

// Each valued option takes the following argument, or an empty string when none is left, which
// atof reads as 0. Fails on any unknown argument and when minutes is not positive.
bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&] () -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--bundle")
            options.bundle = next();
        else if (arg == "--minutes")
            options.minutes = std::atof (next().c_str());
        else if (arg == "--seed")
            options.seed = (uint32_t) std::strtoul (next().c_str(), nullptr, 10);
        else if (arg == "--rss-limit-mb")
            options.rssLimitMb = std::atof (next().c_str());
        else if (arg == "--mp3")
            options.mp3 = next();
        else if (arg == "--quiet")
            options.quiet = true;
        else
        {
            std::fputs (helpText, arg == "--help" || arg == "-h" ? stdout : stderr);
            return false;
        }
    }
    return options.minutes > 0.0;
}

} // namespace

// Exits 2 on usage or setup errors, otherwise with report's 0 for passed or 1 for failed.
int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
        return 2;

    // mkdtemp rewrites the Xs in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/virl-soak-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
    {
        std::perror ("virl-soak");
        return 2;
    }
    const std::filesystem::path dir (made);
    std::string error;
    auto library = makeLibrary (dir, options.mp3, error);

    // Stays 2 when the bundle fails to load or the session fails to start or run.
    int status = 2;
    {
        // The inner block destroys the session, then the world, before the library directory is
        // removed.
        vh::World world;
        if (! world.load (options.bundle, error))
            std::fprintf (stderr, "virl-soak: %s\n", error.c_str());
        else
        {
            Session session (world, options, std::move (library));
            if (! session.start (error) || ! session.run (error))
                std::fprintf (stderr, "virl-soak: %s\n", error.c_str());
            else
                status = session.report();
        }
    }
    // Removes the temporary library on every path that reaches here.
    std::filesystem::remove_all (dir);
    return status;
}
