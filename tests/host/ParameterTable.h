// The 126 parameters a host should see, in host index order: 22 globals, then 13 per lane.
// Built from three small tables the way the plug-in's layout is, so a slip on either side shows.
#pragma once

#include "host/Events.h"

#include <string>
#include <vector>

namespace virltest
{

/** One published parameter. Choices are published as whole numbers 0..N-1 and switches as
    booleans, each with one scale point per item ("Off"/"On" for switches); floats carry none. */
struct ExpectedParameter
{
    // The id is the suffix after the plug-in URI; minimum, maximum and default use the same units
    // the host sees.
    std::string id, label;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    std::vector<std::string> items; // scale point labels of a choice or switch, empty for a float
    vh::ValueType type = vh::ValueType::floatValue;
};

// Floats carry no scale points, so items stays empty.
inline ExpectedParameter floatParam (std::string id, std::string label, float lo, float hi, float def)
{
    return { std::move (id), std::move (label), lo, hi, def, {}, vh::ValueType::floatValue };
}

// Range runs 0..items.size()-1, so the 12 keys of "tonart" give 0..11, and its default 9 is the
// tenth item, "A".
inline ExpectedParameter choiceParam (std::string id, std::string label, std::vector<std::string> items, int def)
{
    const auto last = (float) items.size() - 1.0f;
    return { std::move (id), std::move (label), 0.0f, last, (float) def, std::move (items), vh::ValueType::intValue };
}

// Always 0..1 with the two scale points "Off" and "On" and a default of 0 or 1.
inline ExpectedParameter switchParam (std::string id, std::string label, bool def)
{
    return {
        std::move (id), std::move (label), 0.0f, 1.0f, def ? 1.0f : 0.0f, { "Off", "On" }, vh::ValueType::boolValue
    };
}

// Returns 22 globals followed by 8 lanes × 13 = 104 lane parameters, 126 in all; a host sees them
// in this vector's order, so reordering an entry shifts every index after it.
inline std::vector<ExpectedParameter> expectedParameters()
{
    // Shared by the global "alder" choice; the per-lane age below is this list with "GLOBAL" put
    // in front.
    const std::vector<std::string> ages { "NY", "MJUK 12", "GRUS 12", "VARM" };

    // Exactly 22 entries; adding or removing one here changes both the total and the index of
    // every lane parameter.
    std::vector<ExpectedParameter> all {
        choiceParam ("tonart", "Tonart", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 9),
        choiceParam ("skala", "Skala", { "MOLL", "DORISK", "FRYGISK", "MOLLPENTA", "KVINT" }, 0),
        choiceParam (
            "dna", "Groove-DNA",
            { "909 RAK", "909 SHUFFLE", "SLAPP SAMPLER", "BERUSAD GUNG", "MIKROHUS", "ROMINIMAL", "DETROIT", "EGEN" },
            3),
        floatParam ("svang", "Sväng", 0.0f, 1.2f, 0.7f),
        floatParam ("bage", "Båge", 0.0f, 1.0f, 0.0f),
        choiceParam ("bagelangd", "Bågens längd", { "6 MIN", "10 MIN", "20 MIN", "45 MIN" }, 1),
        choiceParam ("ettan", "Ettan", { "4 TAKTER", "8 TAKTER", "16 TAKTER", "AV" }, 1),
        choiceParam ("alder", "Ålder", ages, 1),
        floatParam ("skiva", "Skiva", 0.0f, 1.0f, 0.15f),
        floatParam ("band", "Band", 0.0f, 1.0f, 0.25f),
        floatParam ("glid", "Glid", 0.0f, 1.0f, 0.35f),
        floatParam ("ut", "Ut", -24.0f, 6.0f, 0.0f),
        switchParam ("radio", "Radio", false),
        choiceParam ("radiotakt", "Radio-takt", { "4 TAKTER", "8 TAKTER", "16 TAKTER", "32 TAKTER" }, 2),
        choiceParam ("spokekalla", "Spökets källa", { "EGET", "VALMA", "BÅDA" }, 0),
        floatParam ("ringlakanal", "Ringla-kanal", 1.0f, 4.0f, 1.0f),
        switchParam ("foljmidi", "Följ MIDI", true),
        choiceParam ("guldmin", "GULD-minuter", { "5 MIN", "10 MIN", "20 MIN" }, 1),
        floatParam ("k_ton", "Kick ton", 38.0f, 72.0f, 50.0f),
        floatParam ("k_langd", "Kick längd", 0.0f, 1.0f, 0.32f),
        floatParam ("k_klick", "Kick klick", 0.0f, 1.0f, 0.35f),
        floatParam ("k_driv", "Kick driv", 0.0f, 1.0f, 0.3f),
    };

    // Holds only the defaults that differ between lanes; the remaining defaults are the same for
    // every lane and written inline in the loop.
    struct Lane
    {
        const char* name;
        float niva, drift, tathet, farg, spridning, langd;
    };
    const Lane lanes[] {
        { "KICK", 0.82f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f },   { "BAS", 0.72f, 0.18f, 0.45f, -0.2f, 0.0f, 0.4f },
        { "KLICK", 0.62f, 0.3f, 0.45f, 0.0f, 0.3f, 1.0f }, { "TICK", 0.55f, 0.35f, 0.5f, 0.2f, 0.5f, 0.7f },
        { "RÖST", 0.5f, 0.4f, 0.35f, 0.0f, 0.6f, 1.0f },   { "TON", 0.45f, 0.3f, 0.35f, -0.1f, 0.5f, 0.9f },
        { "LUFT", 0.38f, 0.15f, 0.4f, 0.0f, 0.8f, 1.0f },  { "SPÖKE", 0.32f, 0.45f, 0.4f, -0.2f, 0.7f, 1.0f },
    };
    // Each lane adds its 13 entries in a fixed order, so lane i's first parameter sits at host
    // index 22 + 13·i, for example index 35 for lane 1's "l1_niva".
    for (int i = 0; i < 8; ++i)
    {
        const auto& lane = lanes[i];
        // Ids use the zero-based lane number, "l0_niva" for KICK through "l7_lada" for SPÖKE,
        // while labels use the lane name.
        const auto id = [&] (const char* part) { return "l" + std::to_string (i) + "_" + part; };
        const auto label = [&] (const char* part) { return std::string (lane.name) + " " + part; };
        all.push_back (floatParam (id ("niva"), label ("nivå"), 0.0f, 1.0f, lane.niva));
        all.push_back (floatParam (id ("drift"), label ("drift"), 0.0f, 1.0f, lane.drift));
        all.push_back (floatParam (id ("tathet"), label ("täthet"), 0.0f, 1.0f, lane.tathet));
        all.push_back (floatParam (id ("farg"), label ("färg"), -1.0f, 1.0f, lane.farg));
        all.push_back (switchParam (id ("frys"), label ("frys"), false));
        all.push_back (switchParam (id ("tyst"), label ("tyst"), false));
        // A float from 0 to 32, not a choice, so values between whole steps are allowed by the
        // declared range.
        all.push_back (floatParam (id ("steg"), label ("steg"), 0.0f, 32.0f, 0.0f));
        all.push_back (floatParam (id ("ton"), label ("ton"), -24.0f, 24.0f, 0.0f));
        all.push_back (floatParam (id ("langd"), label ("längd"), 0.0f, 1.0f, lane.langd));
        // Only lane 7 (SPÖKE) starts at 0.5; every other lane defaults to 0.
        all.push_back (floatParam (id ("bakl"), label ("baklänges"), 0.0f, 1.0f, i == 7 ? 0.5f : 0.0f));
        // The id is "pan", but its label and default come from the lane's spridning.
        all.push_back (floatParam (id ("pan"), label ("spridning"), 0.0f, 1.0f, lane.spridning));
        // Five items with "GLOBAL" as 0, so this choice runs 0..4, while the global "alder" runs
        // 0..3.
        all.push_back (
            choiceParam (id ("alder"), label ("ålder"), { "GLOBAL", "NY", "MJUK 12", "GRUS 12", "VARM" }, 0));
        // Seven items, 0..6, with "AUTO" as the default.
        all.push_back (
            choiceParam (id ("lada"), label ("låda"), { "AUTO", "KLICK", "TICK", "RÖST", "TON", "BRUS", "SPÖKE" }, 0));
    }
    return all;
}

} // namespace virltest
