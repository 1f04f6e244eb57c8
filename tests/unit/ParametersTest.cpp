/*
 * Checks the plugin's parameter layer against the engine and its tables, building a fresh
 * VirlProcessor in each test. It covers the parameter list's host order and ids, the defaults and
 * display names, how values are shown as text, and the choice lists. It also checks the snapshot
 * path: the tree fills a ParamCache through init, and readParams copies the cache into
 * EngineParams. readParams only sees host values once init has filled the cache's slots from a
 * tree.
 */
#include "family/Dna.h"
#include "patterns/Scales.h"
#include "plugin/ParamCache.h"
#include "plugin/ParameterTable.h"
#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"
#include "CaseName.h"

#include <gtest/gtest.h>

namespace
{

TEST (Parameters, LayoutHasEveryParameterInHostOrder)
{
    VirlProcessor processor;
    const auto& params = processor.getParameters();
    // The fixed ids pin the layout: 22 global parameters come first, then 13 per lane. So l0_lada
    // is 22 + 12 = 34, and l7_lada is 22 + 7 * 13 + 12 = 125.
    ASSERT_EQ (params.size(), vl::numParams);

    // Every entry is cast to RangedAudioParameter to read its id, so the check assumes the list
    // holds only ranged parameters.
    const auto idAt = [&] (int index) { return dynamic_cast<juce::RangedAudioParameter*> (params[index])->paramID; };
    EXPECT_EQ (idAt (0), "tonart");
    EXPECT_EQ (idAt (21), "k_driv");
    EXPECT_EQ (idAt (22), "l0_niva");
    EXPECT_EQ (idAt (34), "l0_lada");
    EXPECT_EQ (idAt (35), "l1_niva");
    EXPECT_EQ (idAt (125), "l7_lada");

    // Every lane slot must match the lane table's row order at index numGlobalParams + lane *
    // numLaneParams + part. For example, lane 1, part 0 gives 22 + 13 + 0 = 35, which is l1_niva.
    for (int lane = 0; lane < 8; ++lane)
        for (int part = 0; part < vl::numLaneParams; ++part)
            EXPECT_EQ (idAt (vl::numGlobalParams + lane * vl::numLaneParams + part),
                       vl::lid (lane, vl::laneRows()[(size_t) part].part));
}

TEST (Parameters, DefaultsAndNamesFollowTheLaneTable)
{
    VirlProcessor processor;
    auto& tree = processor.parameters();
    const auto defaultOf = [&] (const juce::String& id) {
        auto* p = tree.getParameter (id);
        // getDefaultValue is normalised to 0..1, so it is mapped back to the real range before it
        // is compared with the table.
        return p->convertFrom0to1 (p->getDefaultValue());
    };
    for (int lane = 0; lane < 8; ++lane)
    {
        const auto& d = vl::laneDefaults[(size_t) lane];
        EXPECT_FLOAT_EQ (defaultOf (vl::lid (lane, "niva")), d[0]);
        EXPECT_FLOAT_EQ (defaultOf (vl::lid (lane, "drift")), d[1]);
        EXPECT_FLOAT_EQ (defaultOf (vl::lid (lane, "tathet")), d[2]);
        // farg alone uses a tolerance, because its default only matches within 1e-6 after the
        // round trip through the 0..1 range.
        EXPECT_NEAR (defaultOf (vl::lid (lane, "farg")), d[3], 1.0e-6);
        EXPECT_FLOAT_EQ (defaultOf (vl::lid (lane, "pan")), d[4]);
        EXPECT_FLOAT_EQ (defaultOf (vl::lid (lane, "langd")), d[5]);
        // bakl has no column in laneDefaults: lane 7 defaults to 0.5 and every other lane to 0.
        EXPECT_FLOAT_EQ (defaultOf (vl::lid (lane, "bakl")), lane == 7 ? 0.5f : 0.0f);
    }
    EXPECT_EQ (tree.getParameter ("l4_lada")->getName (100), juce::String::fromUTF8 ("RÖST låda"));
    EXPECT_EQ (tree.getParameter ("svang")->getName (100), juce::String::fromUTF8 ("Sväng"));
    EXPECT_FLOAT_EQ (defaultOf ("dna"), 3.0f);
    EXPECT_FLOAT_EQ (defaultOf ("ut"), 0.0f);
    EXPECT_FLOAT_EQ (defaultOf ("foljmidi"), 1.0f);
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

class ValueText : public testing::TestWithParam<TextCase>
{
};

TEST_P (ValueText, ShowsTheValueAsWritten)
{
    // Not static: a processor outliving the test environment would keep its timer posting to a
    // message queue that is already gone.
    VirlProcessor processor;
    const auto& c = GetParam();
    auto* p = processor.parameters().getParameter (c.id);
    ASSERT_NE (p, nullptr);
    // Each value goes through the same 0..1 conversion the host uses, and getText is limited to 32
    // characters.
    EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 32), juce::String::fromUTF8 (c.text));
}

// The two l0_niva cases, 12.5 % and 13.5 %, fix how a half percent is rounded for display.
INSTANTIATE_TEST_SUITE_P (Parameters, ValueText,
                          testing::Values (TextCase { "svang", 1.2f, "120 %" }, TextCase { "l0_niva", 0.125f, "12 %" },
                                           TextCase { "l0_niva", 0.135f, "14 %" }, TextCase { "l1_farg", -0.2f, "-20" },
                                           TextCase { "l1_farg", 0.2f, "+20" }, TextCase { "l1_farg", 0.0f, "0" },
                                           TextCase { "l3_steg", 0.0f, "AUTO" }, TextCase { "l3_steg", 16.0f, "16" },
                                           TextCase { "l3_ton", 7.0f, "+7" }, TextCase { "l3_ton", -7.0f, "-7" },
                                           TextCase { "ut", -3.0f, "-3.0 dB" }, TextCase { "k_ton", 50.0f, "50 Hz" },
                                           TextCase { "ringlakanal", 3.0f, "3" }, TextCase { "tonart", 9.0f, "A" },
                                           TextCase { "l4_lada", 3.0f, "RÖST" }, TextCase { "radio", 1.0f, "On" }),
                          virltest::named ([] (const TextCase& c) { return virltest::caseName (c.id, "_", c.text); }));

TEST (Parameters, SnapshotConvertsChoicesSwitchesAndLevels)
{
    VirlProcessor processor;
    auto& tree = processor.parameters();
    const auto set = [&] (const char* id, float v) {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    // bagelangd and ettan are choices set by index: index 3 is "45 MIN" and "AV" in the lists
    // checked further down.
    set ("bagelangd", 3.0f);
    set ("ettan", 3.0f);
    set ("ut", -24.0f);
    set ("foljmidi", 0.0f);
    set ("l2_steg", 7.0f);
    set ("l2_alder", 0.0f);
    set ("l2_lada", 6.0f);
    set ("l5_frys", 1.0f);

    vl::ParamCache cache;
    cache.init (tree);
    vl::EngineParams p;
    vl::readParams (cache, p);
    // Choice indices become engine units: bagelangd index 3 becomes 45 minutes, and ettan "AV"
    // becomes 0 bars.
    EXPECT_EQ (p.bageMinutes, 45);
    EXPECT_EQ (p.ettanBars, 0);
    // -24 dB gives a linear gain of 10^(-24 / 20), about 0.0630957.
    EXPECT_NEAR (p.utGain, 0.0630957f, 1.0e-6f);
    EXPECT_FALSE (p.foljMidi);
    EXPECT_EQ (p.lanes[2].steg, 7);
    // Alder choice 0, "GLOBAL", reaches the engine as -1, and lada choice 6 reaches it as 5. The
    // engine's box numbers therefore leave out the AUTO entry at index 0.
    EXPECT_EQ (p.lanes[2].alder, -1);
    EXPECT_EQ (p.lanes[2].lada, 5);
    EXPECT_TRUE (p.lanes[5].frys);
    // dna and tonart were not set here, so they show their defaults.
    EXPECT_EQ (p.dna, 3);
    EXPECT_EQ (p.tonart, 9);
}

TEST (Parameters, EveryRowHasItsSlotAndEmptySlotsAreSkipped)
{
    VirlProcessor processor;
    vl::ParamCache cache;
    cache.init (processor.parameters());
    // Each global slot and each lane slot must be filled by init; a null slot means a row had no
    // parameter in the tree.
    for (const auto* slot : cache.globals)
        EXPECT_NE (slot, nullptr);
    for (const auto& lane : cache.lanes)
        for (const auto* slot : lane)
            EXPECT_NE (slot, nullptr);

    // A snapshot built from empty slots keeps its values rather than reading through null.
    vl::ParamCache empty;
    vl::EngineParams p;
    // kTon is given a value no default would supply, so any write from the empty cache would show
    // up.
    p.kTon = 61.0f;
    vl::readParams (empty, p);
    EXPECT_EQ (p.kTon, 61.0f);
}

// The choice lists are the engine's own tables: a groove, an arc length or a box that the engine
// knows is the one the host and the editor show, at the same index.
TEST (Parameters, ChoicesComeFromTheEnginesTables)
{
    VirlProcessor processor;
    const auto choices = [&] (const juce::String& id) {
        return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters().getParameter (id))->choices;
    };
    const auto grooves = choices ("dna");
    // Grooves are matched by count and by name at each index, so the host and the engine agree on
    // what each index means.
    ASSERT_EQ (grooves.size(), gv::numGrooves);
    for (int i = 0; i < gv::numGrooves; ++i)
        EXPECT_EQ (grooves[i], juce::String::fromUTF8 (gv::dnaTable (i).name));
    EXPECT_EQ (choices ("bagelangd").joinIntoString (","), "6 MIN,10 MIN,20 MIN,45 MIN");
    EXPECT_EQ (choices ("ettan").joinIntoString (","), "4 TAKTER,8 TAKTER,16 TAKTER,AV");
    EXPECT_EQ (choices ("radiotakt").joinIntoString (","), "4 TAKTER,8 TAKTER,16 TAKTER,32 TAKTER");
    EXPECT_EQ (choices ("guldmin").joinIntoString (","), "5 MIN,10 MIN,20 MIN");
    EXPECT_EQ (choices ("l3_lada").joinIntoString (","),
               juce::String::fromUTF8 ("AUTO,KLICK,TICK,RÖST,TON,BRUS,SPÖKE"));
    EXPECT_EQ (choices ("l3_alder").joinIntoString (","), "GLOBAL,NY,MJUK 12,GRUS 12,VARM");
    // The scale list is checked only by its length.
    EXPECT_EQ (choices ("skala").size(), vl::numScales);
}

} // namespace
