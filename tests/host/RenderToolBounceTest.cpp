// The render tool as a producer's bounce tool: presets by name, stems beside the mix, and the notes
// the plug-in sent as a MIDI file on the WAV's timeline.
#include "HostTestSupport.h"

#include "engine/EngineParams.h"
#include "engine/Master.h"
#include "host/Render.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

namespace
{

using namespace virltest;

constexpr double rate = 48000.0;
constexpr double tempo = 124.0; // the tool's default

/** A 24-bit stereo WAV as the tool writes it: the samples as integers, left and right. */
struct Wav
{
    std::vector<int32_t> left, right;
};

Wav readWav (const std::string& path)
{
    const auto bytes = readBytes (path);
    Wav wav;
    if (bytes.size() < 44 || bytes.compare (0, 4, "RIFF") != 0)
        return wav;
    for (size_t at = 44; at + 6 <= bytes.size(); at += 6)
    {
        const auto sample = [&] (size_t i) {
            const auto* b = reinterpret_cast<const uint8_t*> (bytes.data() + i);
            return (int32_t) ((uint32_t) b[0] << 8 | (uint32_t) b[1] << 16 | (uint32_t) b[2] << 24) >> 8;
        };
        wav.left.push_back (sample (at));
        wav.right.push_back (sample (at + 3));
    }
    return wav;
}

float toFloat (int32_t sample) { return (float) sample / 8388607.0f; }

/** What the tool writes for a sample. */
int32_t toInt (float x) { return (int32_t) std::lround (std::clamp ((double) x, -1.0, 1.0) * 8388607.0); }

// --- Presets -----------------------------------------------------------------------------------

TEST (RenderToolPresets, ListsAllSixtyFourWithTheEnglishNamesWhereTheyDiffer)
{
    const auto [status, output] = runCommand (render ("--list-presets"));
    ASSERT_EQ (status, 0) << output;
    std::vector<std::string> lines;
    std::istringstream in (output);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    ASSERT_EQ (lines.size(), 64u) << output;
    const auto collapsed = [] (std::string line) {
        std::string out;
        for (const char c : line)
            if (c != ' ' || (! out.empty() && out.back() != ' '))
                out += c;
        return out;
    };
    EXPECT_EQ (collapsed (lines[0]), "1 SNETT (SKEWED) Fuktig Källare");
    EXPECT_EQ (collapsed (lines[14]), "15 LEKSTUGA Morvas Trappa");
    EXPECT_EQ (collapsed (lines[23]), "24 PACKAT Fyrkant (Square)");
    EXPECT_EQ (collapsed (lines[49]), "50 DUB Ånga");
    EXPECT_EQ (collapsed (lines[63]), "64 GRUVLAN Varvsporten");
}

struct PresetName
{
    const char* what;
    const char* given;
    int index; // in the list, from 0
};

class RenderToolPresetNames : public ::testing::TestWithParam<PresetName>
{
};

// Every way of naming one preset chooses it: the state the render leaves says which, and holds its values.
TEST_P (RenderToolPresetNames, ChooseThatPreset)
{
    TempDir dir;
    const auto state = dir.file ("state.ttl");
    const auto [status, output] = runCommand (
        render ("--frames 4800 --preset '" + std::string (GetParam().given) + "' --save-state '" + state + "'"));
    ASSERT_EQ (status, 0) << output;
    const auto xml = stateXml (readBytes (state)).value_or ("");
    EXPECT_EQ (vh::xmlAttribute (xml, "preset").value_or ("none"), std::to_string (GetParam().index));
}

INSTANTIATE_TEST_SUITE_P (Names, RenderToolPresetNames,
                          ::testing::Values (PresetName { "Number", "50", 49 }, PresetName { "Name", "Ånga", 49 },
                                             PresetName { "NameInOtherCase", "åNGA", 49 },
                                             PresetName { "FamilyAndName", "dub/ånga", 49 },
                                             PresetName { "FamilySpaceName", "DUB / Ånga", 49 },
                                             PresetName { "EnglishFamily", "skewed/fuktig källare", 0 },
                                             PresetName { "EnglishName", "square", 23 },
                                             PresetName { "Last", "64", 63 }),
                          [] (const auto& info) { return std::string (info.param.what); });

// The tool applies a preset as a host applies one: a render of it is what the plug-in plays after
// a host, with the plug-in loaded and running, restores that preset's state.
TEST (RenderToolPresets, ARenderOfAPresetIsWhatThePluginPlaysAfterAHostChoosesIt)
{
    TempDir dir;
    const auto wav = dir.file ("preset.wav"), state = dir.file ("state.ttl");
    constexpr int64_t frames = 3 * 48000;
    const auto [status, output] = runCommand (render (
        "--frames " + std::to_string (frames) + " --preset 'DUB/Ånga' -o '" + wav + "' --save-state '" + state + "'"));
    ASSERT_EQ (status, 0) << output;
    const auto tool = readWav (wav);
    ASSERT_EQ (tool.left.size(), (size_t) frames);

    // The values the window's choice sets: DUB's groove and the fixed kick level.
    const auto xml = stateXml (readBytes (state)).value_or ("");
    EXPECT_EQ (savedParameter (xml, "dna").value_or (-1.0), 6.0);
    EXPECT_NEAR (savedParameter (xml, "l0_niva").value_or (-1.0), 0.82, 1.0e-6);

    vh::World world;
    std::string error;
    auto instance = makeInstance (world, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setFreeWheeling (true);
    const std::string hostsPreset = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                                    "<urn:a:host:preset> a pset:Preset ;\n"
                                    "\tlv2:appliesTo <"
        + pluginUri + "> ;\n\tstate:state [ <" + pluginUri + ":Program> \"49\"^^xsd:int ] .\n";
    ASSERT_TRUE (instance->restoreState (hostsPreset, error)) << error;

    vh::RenderPlan plan;
    plan.frames = frames;
    plan.tempo = tempo;
    Wav host;
    const auto sink = [&] (const float* const* channels, int, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
        {
            host.left.push_back (toInt (channels[0][i]));
            host.right.push_back (toInt (channels[1][i]));
        }
    };
    ASSERT_TRUE (vh::render (*instance, plan, sink, {}, error)) << error;
    EXPECT_TRUE (host.left == tool.left && host.right == tool.right) << "the host's and the tool's renders differ";

    const auto plainWav = dir.file ("plain.wav");
    ASSERT_EQ (runCommand (render ("--frames " + std::to_string (frames) + " -o '" + plainWav + "'")).first, 0);
    EXPECT_FALSE (readWav (plainWav).left == tool.left) << "the preset changed nothing";
}

// NÄSTA from the command line: a sample pack of different grooves is one loop in a shell, and the
// same arguments give the same file.
TEST (RenderToolPresets, NextMakesNewVariationsTheSameEveryTime)
{
    TempDir dir;
    const auto bounce = [&] (const std::string& name, const std::string& arguments) {
        const auto file = dir.file (name + ".wav");
        const auto [status, output] = runCommand (render ("--seconds 6 --preset 50 " + arguments + " -o '" + file + "'"));
        EXPECT_EQ (status, 0) << output;
        return readBytes (file);
    };
    const auto three = bounce ("three", "--next 3");
    ASSERT_GT (three.size(), 44u);
    EXPECT_EQ (bounce ("three-again", "--next 3"), three) << "same arguments, same file";
    EXPECT_NE (bounce ("two", "--next 2"), three);
    EXPECT_NE (bounce ("none", ""), three);
    EXPECT_NE (bounce ("other-seed", "--next 3 --seed 2"), three);
}

// --- Stems and MIDI ------------------------------------------------------------------------------

/** A Standard MIDI File read back: its header and each track's events at absolute ticks. */
struct MidiEvent
{
    int64_t tick;
    std::vector<uint8_t> bytes; // a meta event keeps its 0xff, type and data
};

struct MidiFile
{
    int format = -1, division = 0;
    std::vector<std::vector<MidiEvent>> tracks;
};

MidiFile readMidi (const std::string& path)
{
    const auto data = readBytes (path);
    const auto* d = reinterpret_cast<const uint8_t*> (data.data());
    const auto big = [&] (size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | d[at + (size_t) i];
        return v;
    };
    MidiFile file;
    if (data.size() < 14 || data.compare (0, 4, "MThd") != 0)
        return file;
    file.format = (int) big (8, 2);
    file.division = (int) big (12, 2);
    const auto count = big (10, 2);
    size_t at = 14;
    for (uint32_t t = 0; t < count && at + 8 <= data.size() && data.compare (at, 4, "MTrk") == 0; ++t)
    {
        const size_t end = std::min (data.size(), at + 8 + big (at + 4, 4));
        at += 8;
        std::vector<MidiEvent> events;
        int64_t tick = 0;
        const auto variable = [&] {
            uint32_t v = 0;
            while (at < end)
            {
                const auto b = d[at++];
                v = v << 7 | (b & 0x7f);
                if (b < 0x80)
                    break;
            }
            return v;
        };
        while (at < end)
        {
            tick += variable();
            MidiEvent e { tick, {} };
            if (d[at] == 0xff)
            {
                e.bytes = { d[at], d[at + 1] };
                at += 2;
                const auto length = variable();
                e.bytes.insert (e.bytes.end(), d + at, d + std::min (end, at + length));
                at += length;
            }
            else
            {
                e.bytes.assign (d + at, d + std::min (end, at + 3)); // VIRL sends only notes
                at += 3;
            }
            events.push_back (e);
        }
        file.tracks.push_back (events);
        at = end;
    }
    return file;
}

class RenderToolStems : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        // DUB/Ånga with the record and the tape off, so the chain after the duck holds no randomness.
        const auto [status, output] =
            runCommand (render ("--seconds 6 --preset 50 --set skiva=0 --set band=0 --stems '" + dir->file ("stems")
                                + "' --midi '" + dir->file ("groove.mid") + "' -o '" + dir->file ("out.wav") + "'"));
        ASSERT_EQ (status, 0) << output;
        mix = readWav (dir->file ("stems/mix.wav"));
        for (const auto* name : laneFiles)
            lanes.push_back (readWav (dir->file ("stems/" + std::string (name) + ".wav")));
    }
    static void TearDownTestSuite() { dir.reset(); }

    static constexpr std::array<const char*, 8> laneFiles { "kick", "bas", "klick", "tick",
                                                            "rost", "ton", "luft",  "spoke" };
    static inline std::unique_ptr<TempDir> dir;
    static inline Wav mix;
    static inline std::vector<Wav> lanes;
};

TEST_F (RenderToolStems, AreTheMixAndEveryLaneAllOfOneLength)
{
    ASSERT_EQ (mix.left.size(), 6u * 48000u);
    for (size_t k = 0; k < lanes.size(); ++k)
        EXPECT_EQ (lanes[k].left.size(), mix.left.size()) << laneFiles[k];
    EXPECT_EQ (readBytes (dir->file ("stems/mix.wav")), readBytes (dir->file ("out.wav")))
        << "mix.wav is what -o writes";
}

// The lanes summed and put through the master chain are the mix: the stems are the same render
// taken apart before the chain, to the sample (the lanes leave as late as the chain's look-ahead).
TEST_F (RenderToolStems, SummedThroughTheMasterChainAreTheMix)
{
    const size_t frames = mix.left.size();
    ASSERT_GT (frames, 0u);
    std::vector<float> sumL (frames, 0.0f), sumR (frames, 0.0f);
    constexpr size_t heldBack = vl::MasterChain::latency;
    for (const auto& lane : lanes)
        for (size_t i = 0; i + heldBack < frames; ++i)
        {
            sumL[i] += toFloat (lane.left[i + heldBack]);
            sumR[i] += toFloat (lane.right[i + heldBack]);
        }

    vl::MasterChain chain;
    chain.prepare (rate);
    vl::EngineParams p;
    p.skiva = 0.0f;
    p.band = 0.0f;
    p.utGain = 1.0f;
    const std::vector<float> silence (256, 0.0f);
    std::vector<float> outL (frames), outR (frames);
    for (size_t start = 0; start < frames; start += 256)
    {
        const int n = (int) std::min<size_t> (256, frames - start);
        std::array<const float*, 8> l, r;
        l.fill (silence.data());
        r.fill (silence.data());
        l[0] = sumL.data() + start; // one bus, ducked already
        r[0] = sumR.data() + start;
        chain.process (p, l.data(), r.data(), outL.data() + start, outR.data() + start, n, nullptr, true);
    }
    double worst = 0.0, energy = 0.0;
    for (size_t i = 0; i + heldBack < frames; ++i)
    {
        worst = std::max ({ worst, (double) std::fabs (outL[i] - toFloat (mix.left[i])),
                            (double) std::fabs (outR[i] - toFloat (mix.right[i])) });
        energy += (double) toFloat (mix.left[i]) * toFloat (mix.left[i]);
    }
    EXPECT_LT (worst, 1.0e-5) << "the stems summed differ from the mix by more than rounding";
    EXPECT_GT (std::sqrt (energy / (double) frames), 0.01) << "the mix is silent";
}

// A track per lane that played, named after it, notes on the lane's channel, and each lane's first
// note where its sound begins in its stem.
TEST_F (RenderToolStems, TheMidiFileHoldsATrackPerPlayingLaneOnTheStemsTimeline)
{
    const auto midi = readMidi (dir->file ("groove.mid"));
    ASSERT_EQ (midi.format, 1);
    ASSERT_GT (midi.division, 0);
    ASSERT_FALSE (midi.tracks.empty());
    const double framesPerTick = rate * 60.0 / tempo / midi.division;

    const std::map<std::string, int> laneOf { { "KICK", 0 }, { "BAS", 1 }, { "KLICK", 2 }, { "TICK", 3 },
                                              { "RÖST", 4 }, { "TON", 5 }, { "LUFT", 6 },  { "SPÖKE", 7 } };
    std::vector<int> withTracks;
    for (size_t t = 1; t < midi.tracks.size(); ++t)
    {
        const auto& track = midi.tracks[t];
        ASSERT_FALSE (track.empty());
        ASSERT_EQ (track[0].bytes.size() > 2 ? track[0].bytes[1] : 0, 0x03) << "track " << t << " starts with its name";
        const std::string name (track[0].bytes.begin() + 2, track[0].bytes.end());
        ASSERT_EQ (laneOf.count (name), 1u) << name;
        const int lane = laneOf.at (name);
        withTracks.push_back (lane);

        const MidiEvent* first = nullptr;
        for (const auto& e : track)
            if (e.bytes.size() == 3 && (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
            {
                EXPECT_EQ (e.bytes[0] & 0x0f, lane) << name << " plays on its own channel";
                first = first == nullptr ? &e : first;
            }
        ASSERT_NE (first, nullptr) << name << " has a track but no note";
        const auto frame = (int64_t) std::llround ((double) first->tick * framesPerTick);
        const auto& stem = lanes[(size_t) lane].left;
        int64_t sound = 0;
        while (sound < (int64_t) stem.size() && stem[(size_t) sound] == 0)
            ++sound;
        // A chip may begin a few quiet samples into its fade; the sound never comes before its note.
        EXPECT_GE (sound, frame - 2) << name << " sounds before its first note";
        EXPECT_LE (sound, frame + 12) << name << "'s first note is not where its sound begins";
    }
    for (int lane = 0; lane < 8; ++lane)
    {
        const bool hasTrack = std::find (withTracks.begin(), withTracks.end(), lane) != withTracks.end();
        const auto& stem = lanes[(size_t) lane].left;
        const bool sounds = std::any_of (stem.begin(), stem.end(), [] (int32_t s) { return s != 0; });
        EXPECT_EQ (hasTrack, sounds) << laneFiles[(size_t) lane] << ": a track exactly for each lane that played";
    }
}

} // namespace
