// The parameter table. Choice lists come from the tables the engine itself uses, so a renamed
// groove or a new arc length shows in the host and the editor without a second edit.
#include "plugin/ParameterTable.h"

#include "engine/LaneChannels.h"
#include "family/BoxName.h"
#include "family/Dna.h"
#include "patterns/Scales.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
// An optional first entry goes in front of the table. Table entry i then sits at choice index i +
// 1, which is why the lane feeds for ålder and låda subtract 1.
template <size_t N>
juce::StringArray namesOf (const std::array<const char*, N>& names, const char* first = nullptr)
{
    juce::StringArray out;
    if (first != nullptr)
        out.add (juce::String::fromUTF8 (first));
    for (const auto* name : names)
        out.add (juce::String::fromUTF8 (name));
    return out;
}

template <size_t N>
juce::StringArray countsOf (const std::array<int, N>& counts, const char* unit, const char* zero = "")
{
    juce::StringArray out;
    for (const int count : counts)
        out.add (count > 0 ? juce::String (count) + " " + unit : juce::String (zero));
    return out;
}

juce::StringArray keys() { return namesOf (keyNames); }
juce::StringArray scales() { return namesOf (scaleNames); }
// One name per groove, in dnaTable order, so the chosen index is the groove number the dna feed
// passes on.
juce::StringArray grooves()
{
    juce::StringArray out;
    for (int i = 0; i < gv::numGrooves; ++i)
        out.add (juce::String::fromUTF8 (gv::dnaTable (i).name));
    return out;
}
// The names are built from bageMinutes, the same table fromTable maps the choice back through, so
// the shown length and the played length agree.
juce::StringArray arcLengths() { return countsOf (bageMinutes, "MIN"); }
// A zero entry in ettanBars is shown as "AV".
juce::StringArray theOne() { return countsOf (ettanBars, "TAKTER", "AV"); }
juce::StringArray ages() { return namesOf (ageNames); }
juce::StringArray radioLengths() { return countsOf (radioBars, "TAKTER"); }
// Three fixed choices; the row has no feed, so the index is read where it is used.
juce::StringArray ghostSources() { return { "EGET", "VALMA", juce::String::fromUTF8 ("BÅDA") }; }
// Built from guldMinutes; keepRecorderSized clamps the chosen index to 0..2 before it looks the
// minutes up in the same table.
juce::StringArray guldLengths() { return countsOf (guldMinutes, "MIN"); }
juce::StringArray laneAges() { return namesOf (ageNames, "GLOBAL"); }
// Seven choices: AUTO, the five box names, then SPÖKE. With the lane feed's minus one, AUTO gives
// -1, box b gives b, and SPÖKE gives 5.
juce::StringArray boxes()
{
    juce::StringArray out { "AUTO" };
    for (int box = 0; box < 5; ++box)
        out.add (juce::String::fromUTF8 (gv::boxName (box)));
    out.add (juce::String::fromUTF8 ("SPÖKE"));
    return out;
}

// Choice values arrive as float indices; the cast truncates toward zero, so 2.0f gives 2.
int truncated (float v) { return static_cast<int> (v); }
// Toggles hold 0 or 1, and the midpoint separates them.
bool switchedOn (float v) { return v > 0.5f; }
template <size_t N>
int fromTable (const std::array<int, N>& table, float v)
{
    // A stale or out-of-range index from a restored state takes the nearest end, so v = 5 with
    // three entries reads table[2].
    return table[(size_t) std::clamp (static_cast<int> (v), 0, static_cast<int> (N) - 1)];
}

// Lane defaults, in laneDefaults' column order: nivå, drift, täthet, färg, spridning, längd.
template <int column>
float laneDefault (int lane)
{
    // The lane index is clamped to the eight lanes. The pan row reads column 4 and längd reads
    // column 5, following the column order above.
    return laneDefaults[(size_t) std::clamp (lane, 0, 7)][column];
}

// Only the ghost lane starts half backwards; every other lane starts forwards.
float backwardsDefault (int lane) { return lane == Lane::spoke ? 0.5f : 0.0f; }

using K = ParamKind;

// clang-format off
const ParamRow globals[] = {
    { "tonart", "Tonart", K::choice, 0, 0, 0, 9, nullptr, keys, nullptr, [] (EngineParams& p, float v) { p.tonart = truncated (v); } },
    { "skala", "Skala", K::choice, 0, 0, 0, 0, nullptr, scales, nullptr, [] (EngineParams& p, float v) { p.skala = truncated (v); } },
    { "dna", "Groove-DNA", K::choice, 0, 0, 0, 3, nullptr, grooves, nullptr, [] (EngineParams& p, float v) { p.dna = truncated (v); } },
    { "svang", "Sväng", K::number, 0.0f, 1.2f, 0.0f, 0.7f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.svang = v; } },
    { "bage", "Båge", K::number, 0.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.bage = v; } },
    { "bagelangd", "Bågens längd", K::choice, 0, 0, 0, 1, nullptr, arcLengths, nullptr,
      [] (EngineParams& p, float v) { p.bageMinutes = fromTable (bageMinutes, v); } },
    { "ettan", "Ettan", K::choice, 0, 0, 0, 1, nullptr, theOne, nullptr, [] (EngineParams& p, float v) { p.ettanBars = fromTable (ettanBars, v); } },
    { "alder", "Ålder", K::choice, 0, 0, 0, 1, nullptr, ages, nullptr, [] (EngineParams& p, float v) { p.alder = truncated (v); } },
    { "skiva", "Skiva", K::number, 0.0f, 1.0f, 0.0f, 0.15f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.skiva = v; } },
    { "band", "Band", K::number, 0.0f, 1.0f, 0.0f, 0.25f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.band = v; } },
    { "glid", "Glid", K::number, 0.0f, 1.0f, 0.0f, 0.35f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.glid = v; } },
    { "ut", "Ut", K::number, -24.0f, 6.0f, 0.1f, 0.0f, nullptr, nullptr, decibelText,
      [] (EngineParams& p, float db) { p.utGain = db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; } },
    { "radio", "Radio", K::toggle, 0, 1, 0, 0 },
    { "radiotakt", "Radio-takt", K::choice, 0, 0, 0, 2, nullptr, radioLengths },
    { "spokekalla", "Spökets källa", K::choice, 0, 0, 0, 0, nullptr, ghostSources },
    { "ringlakanal", "Ringla-kanal", K::number, 1.0f, 4.0f, 1.0f, 1.0f, nullptr, nullptr, integerText },
    { "foljmidi", "Följ MIDI", K::toggle, 0, 1, 0, 1, nullptr, nullptr, nullptr, [] (EngineParams& p, float v) { p.foljMidi = switchedOn (v); } },
    { "guldmin", "GULD-minuter", K::choice, 0, 0, 0, 1, nullptr, guldLengths },
    { "k_ton", "Kick ton", K::number, 38.0f, 72.0f, 0.1f, 50.0f, nullptr, nullptr, hertzText, [] (EngineParams& p, float v) { p.kTon = v; } },
    { "k_langd", "Kick längd", K::number, 0.0f, 1.0f, 0.0f, 0.32f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.kLangd = v; } },
    { "k_klick", "Kick klick", K::number, 0.0f, 1.0f, 0.0f, 0.35f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.kKlick = v; } },
    { "k_driv", "Kick driv", K::number, 0.0f, 1.0f, 0.0f, 0.3f, nullptr, nullptr, percentText, [] (EngineParams& p, float v) { p.kDriv = v; } },
};

// Each of the thirteen rows stands for eight parameters, one per lane, named by lid. These rows
// fill the lane feed instead of the global one. Where a default function is given, it replaces the
// plain default with the lane's own. The steg feed rounds to the nearest step, so 7.6 plays as 8.
const ParamRow lanes[] = {
    { "niva", "nivå", K::number, 0.0f, 1.0f, 0.0f, 0.0f, laneDefault<0>, nullptr, percentText, nullptr, [] (LaneParams& l, float v) { l.niva = v; } },
    { "drift", "drift", K::number, 0.0f, 1.0f, 0.0f, 0.0f, laneDefault<1>, nullptr, percentText, nullptr, [] (LaneParams& l, float v) { l.drift = v; } },
    { "tathet", "täthet", K::number, 0.0f, 1.0f, 0.0f, 0.0f, laneDefault<2>, nullptr, percentText, nullptr, [] (LaneParams& l, float v) { l.tathet = v; } },
    { "farg", "färg", K::number, -1.0f, 1.0f, 0.0f, 0.0f, laneDefault<3>, nullptr, signedPercentText, nullptr, [] (LaneParams& l, float v) { l.farg = v; } },
    { "frys", "frys", K::toggle, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, [] (LaneParams& l, float v) { l.frys = switchedOn (v); } },
    { "tyst", "tyst", K::toggle, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, [] (LaneParams& l, float v) { l.tyst = switchedOn (v); } },
    { "steg", "steg", K::number, 0.0f, 32.0f, 1.0f, 0.0f, nullptr, nullptr, stepsText, nullptr,
      [] (LaneParams& l, float v) { l.steg = static_cast<int> (std::lround (v)); } },
    { "ton", "ton", K::number, -24.0f, 24.0f, 1.0f, 0.0f, nullptr, nullptr, signedIntegerText, nullptr, [] (LaneParams& l, float v) { l.ton = v; } },
    { "langd", "längd", K::number, 0.0f, 1.0f, 0.0f, 0.0f, laneDefault<5>, nullptr, percentText, nullptr, [] (LaneParams& l, float v) { l.langd = v; } },
    { "bakl", "baklänges", K::number, 0.0f, 1.0f, 0.0f, 0.0f, backwardsDefault, nullptr, percentText, nullptr,
      [] (LaneParams& l, float v) { l.bakl = v; } },
    { "pan", "spridning", K::number, 0.0f, 1.0f, 0.0f, 0.0f, laneDefault<4>, nullptr, percentText, nullptr, [] (LaneParams& l, float v) { l.pan = v; } },
    { "alder", "ålder", K::choice, 0, 0, 0, 0, nullptr, laneAges, nullptr, nullptr,
      [] (LaneParams& l, float v) { l.alder = static_cast<int> (v) - 1; } }, // 0 GLOBAL: -1 follows `alder`
    { "lada", "låda", K::choice, 0, 0, 0, 0, nullptr, boxes, nullptr, nullptr,
      [] (LaneParams& l, float v) { l.lada = static_cast<int> (v) - 1; } }, // 0 AUTO: -1 plays the lane's own box
};
// clang-format on
} // namespace

// globals has 22 rows, matching numGlobalRows, and ParamCache indexes them by position, so
// reordering or adding a row shifts every slot after it. Rows without a feed, such as radio,
// radiotakt, spokekalla, ringlakanal and guldmin, are read where they are used.
std::span<const ParamRow> globalRows() { return globals; }
// Thirteen rows, matching numLaneRows, used in this order for every lane.
std::span<const ParamRow> laneRows() { return lanes; }

} // namespace vl
