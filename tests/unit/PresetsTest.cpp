/*
 * Tests the built-in preset list and the processor's preset, dice and undo behaviour, then the
 * order between a restored state and the variant a preset schedules. The constructor applies
 * preset 0, whose variant lands only after 60 ms of audio, so the race tests count blocks against
 * that delay: 2880 frames at 48 kHz, just over five 512-frame blocks. Applying a preset or rolling
 * a die pushes an undo snapshot onto a stack capped at 24. A nasta attribute in a restored state
 * presses NextAll for each listed seed and is never saved back.
 */
#include "TestSupport.h"

#include "family/Random.h"
#include "plugin/Parameters.h"
#include "plugin/Presets.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Finds id by a linear scan of the preset's ordered pairs; a missing id records a non-fatal
// failure and yields 0, so the calling expectation usually fails too instead of the test stopping.
float valueIn (const vl::Preset& preset, const juce::String& id)
{
    for (const auto& [key, value] : preset.values)
        if (key == id)
            return value;
    ADD_FAILURE() << "no " << id;
    return 0.0f;
}

TEST (Presets, ListNamesAndSeeds)
{
    const auto& list = vl::presets();
    // The list order fixes the indices that applyPreset and the later tests rely on, and every
    // entry must carry exactly 45 values.
    ASSERT_EQ (list.size(), 64u);
    EXPECT_EQ (list[0].family, "SNETT");
    EXPECT_EQ (list[0].name, juce::String::fromUTF8 ("Fuktig Källare"));
    EXPECT_EQ (list[14].family, "LEKSTUGA");
    EXPECT_EQ (list[14].name, "Morvas Trappa");
    EXPECT_EQ (list[63].family, "GRUVLAN");
    EXPECT_EQ (list[63].name, "Varvsporten");
    EXPECT_EQ (list[0].seed, 0x3DDD5A07u);
    for (const auto& p : list)
        EXPECT_EQ (p.values.size(), 45u);
}

TEST (Presets, FirstPresetValues)
{
    const auto& p = vl::presets()[0];
    // Compared within 5e-5, so these pin preset 0's stored numbers to about four decimals; the
    // checks on the first and last ids also pin the order of the values vector.
    const std::vector<std::pair<const char*, float>> expected {
        { "dna", 3.0f },         { "svang", 0.93756f },   { "tonart", 9.0f },        { "skala", 0.0f },
        { "alder", 1.0f },       { "skiva", 0.25f },      { "band", 0.3f },          { "glid", 0.53474f },
        { "bage", 0.0f },        { "bagelangd", 1.0f },   { "k_ton", 49.682f },      { "k_langd", 0.30814f },
        { "k_klick", 0.32250f }, { "l0_niva", 0.82f },    { "l0_tathet", 0.48263f }, { "l1_drift", 0.17754f },
        { "l2_niva", 0.52842f }, { "l7_farg", 0.04655f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (valueIn (p, id), value, 5.0e-5f) << id;
    EXPECT_EQ (p.values.front().first, "dna");
    EXPECT_EQ (p.values.back().first, "l7_farg");
}

TEST (Presets, FixedValuesAcrossTheList)
{
    for (size_t i = 0; i < vl::presets().size(); ++i)
    {
        const auto& p = vl::presets()[i];
        EXPECT_EQ (valueIn (p, "l0_niva"), 0.82f);
        EXPECT_EQ (valueIn (p, "l1_niva"), 0.7f);
        EXPECT_EQ (valueIn (p, "l0_drift"), 0.0f);
        // Only indices whose remainder by 8 is 6 or 7 carry 0.7: index 14 gives 6 and so 0.7,
        // while index 21 gives 5 and so 0.0.
        EXPECT_EQ (valueIn (p, "bage"), i % 8 >= 6 ? 0.7f : 0.0f);
    }
    EXPECT_EQ (valueIn (vl::presets()[2], "tonart"), 2.0f);
    EXPECT_EQ (valueIn (vl::presets()[1], "tonart"), 9.0f);
}

struct PresetFixture : testing::Test
{
    // Reads the parameter's raw atomic in its plain range, while set converts a plain value to the
    // 0..1 form before notifying the host, so both helpers work in plain units.
    float value (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); }
    void set (const char* id, float v)
    {
        auto* p = processor.parameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    VirlProcessor processor;
};

TEST_F (PresetFixture, ApplyingResetsAllButTheKeepList)
{
    // A fresh processor starts at preset 0 with nothing to undo; the depth checks below count from
    // there.
    EXPECT_EQ (processor.getCurrentPreset(), 0);
    EXPECT_EQ (processor.getUndoDepth(), 0u);

    // Parameters a preset must not touch; each is moved here and must come through the apply
    // unchanged.
    const std::vector<std::pair<const char*, float>> kept { { "ut", -7.0f },         { "radio", 1.0f },
                                                            { "radiotakt", 0.0f },   { "spokekalla", 2.0f },
                                                            { "ringlakanal", 3.0f }, { "guldmin", 2.0f },
                                                            { "foljmidi", 0.0f } };
    for (const auto& [id, v] : kept)
        set (id, v);
    const std::vector<std::pair<const char*, float>> reset {
        { "k_driv", 0.3f },  { "l3_steg", 0.0f }, { "l3_ton", 0.0f },   { "l3_langd", 0.7f },
        { "l3_bakl", 0.0f }, { "l3_pan", 0.5f },  { "l3_alder", 0.0f }, { "l3_lada", 0.0f },
        { "l3_frys", 0.0f }, { "l3_tyst", 0.0f }, { "ettan", 1.0f }
    };
    // Moves these parameters off the values preset 21 should give: 0 becomes 1, and 0.3 becomes
    // 0.9 * 0.3 + 0.05 = 0.32, so a value the apply forgot to write would show.
    for (const auto& [id, v] : reset)
        set (id, v == 0.0f ? 1.0f : 0.9f * v + 0.05f);
    // ettan goes to 3, away from the 1 that preset 21 must bring back.
    set ("ettan", 3.0f);

    // One apply pushes exactly one snapshot and records 21 as the current preset.
    processor.applyPreset (21);
    for (const auto& [id, v] : kept)
        EXPECT_FLOAT_EQ (value (id), v) << id;
    for (const auto& [id, v] : reset)
        EXPECT_NEAR (value (id), v, 1.0e-6f) << id;
    EXPECT_EQ (processor.getCurrentPreset(), 21);
    EXPECT_EQ (processor.getUndoDepth(), 1u);
}

TEST_F (PresetFixture, UndoStackKeepsTheNewest24)
{
    set ("svang", 0.123f);
    // Thirty applies push thirty snapshots, but only the newest 24 stay; the one holding svang =
    // 0.123 came from the first apply and is among the six dropped, so undoing to the bottom ends
    // at the state before the seventh apply.
    for (int i = 0; i < 30; ++i)
        processor.applyPreset (i);
    EXPECT_EQ (processor.getUndoDepth(), 24u);
    // undo returns false once the stack is empty, which ends the loop.
    while (processor.undo())
    {}
    EXPECT_NE (value ("svang"), 0.123f) << "the oldest six snapshots are gone";
    EXPECT_FALSE (processor.undo());
}

TEST_F (PresetFixture, UndoTakesBackAPresetOrADie)
{
    set ("svang", 0.2f);
    // A preset apply and a single-lane die each push a snapshot that one undo restores exactly.
    processor.applyPreset (40);
    EXPECT_NE (value ("svang"), 0.2f);
    EXPECT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (value ("svang"), 0.2f);

    set ("l4_niva", 0.05f);
    processor.randomiseLane (4);
    EXPECT_NE (value ("l4_niva"), 0.05f);
    EXPECT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (value ("l4_niva"), 0.05f);
}

TEST_F (PresetFixture, OutOfRangeIndicesDoNothing)
{
    set ("svang", 0.2f);
    // -1, 64 and 1000 all lie outside 0..63: nothing changes, no snapshot is pushed and the
    // current preset stays 0.
    for (const int index : { -1, 64, 1000 })
        processor.applyPreset (index);
    EXPECT_FLOAT_EQ (value ("svang"), 0.2f);
    EXPECT_EQ (processor.getUndoDepth(), 0u);
    EXPECT_EQ (processor.getCurrentPreset(), 0);
}

TEST_F (PresetFixture, DiceStayWithinMusicalBounds)
{
    set ("l0_tyst", 0.0f);
    // Each randomiseAll pushes a snapshot, so 50 rolls also exercise the 24-deep cap checked at
    // the end.
    for (int roll = 0; roll < 50; ++roll)
    {
        processor.randomiseAll();
        EXPECT_FALSE (value ("l0_tyst") > 0.5f) << "KICK is never muted by a die";
        EXPECT_LT (value ("dna"), 7.0f) << "no EGEN groove without an extracted one";
        for (int lane = 0; lane < 8; ++lane)
        {
            // Every lane's level must land in 0.3..0.9 after each roll.
            EXPECT_GE (value (vl::lid (lane, "niva").toRawUTF8()), 0.3f) << lane;
            EXPECT_LE (value (vl::lid (lane, "niva").toRawUTF8()), 0.9f) << lane;
        }
        EXPECT_GE (value ("ut"), -0.001f) << "the output level is the user's";
    }
    EXPECT_EQ (processor.getUndoDepth(), 24u);
}

// A project reload restores the state right after instantiation, while the constructor's preset
// variant is still waiting; the saved patterns must win, however much audio runs before or after.
TEST (PresetRace, RestoreSupersedesAPendingPresetVariant)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The original plays 20 blocks, 10240 frames and well past the 2880 that 60 ms needs, so its
    // preset variant has landed before one more block takes the NextAll press.
    VirlProcessor original;
    original.prepareToPlay (48000.0, 512);
    for (int i = 0; i < 20; ++i)
        original.processBlock (buffer, midi);
    original.postToEngine ({ vl::NextAll, 0, 0x0badcafe, 0 });
    original.processBlock (buffer, midi);
    juce::MemoryBlock saved;
    original.getStateInformation (saved);
    const auto expected = original.getEngine().publishedRoll();
    ASSERT_EQ (expected.seedAll, 0x0badcafeu);

    // 0, 1 and 4 blocks are at most 2048 frames, under the 2880 the variant waits for, so each
    // restore arrives while it is still pending; the whole published roll must then match byte for
    // byte.
    for (const int blocksBefore : { 0, 1, 4 })
    {
        VirlProcessor reloaded; // its constructor applied preset 0: a variant is due after 60 ms of audio
        reloaded.prepareToPlay (48000.0, 512);
        for (int i = 0; i < blocksBefore; ++i)
            reloaded.processBlock (buffer, midi);
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < 20; ++i)
            reloaded.processBlock (buffer, midi);
        const auto roll = reloaded.getEngine().publishedRoll();
        EXPECT_EQ (std::memcmp (&roll, &expected, sizeof (roll)), 0) << "restore after " << blocksBefore << " blocks";
    }
}

TEST (PresetRace, UserPresetAfterARestoreStillPlaysItsVariant)
{
    VirlProcessor processor;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // The state is restored before prepareToPlay, and a preset applied afterwards must still
    // schedule its own variant.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.prepareToPlay (48000.0, 512);
    processor.applyPreset (9);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // One 512-frame block is short of the 2880 frames that 60 ms needs; seven blocks make 3584
    // frames, past it.
    EXPECT_NE (processor.getEngine().publishedRoll().seedAll, vl::presets()[9].seed) << "not before 60 ms of audio";
    for (int i = 0; i < 6; ++i)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getEngine().publishedRoll().seedAll, vl::presets()[9].seed);
}

// NÄSTA pressed while a preset's variant still waits for its 60 ms comes after it, in order: it
// used to run first and be undone by the variant landing on top of it.
TEST (PresetRace, NastaPressedBeforeThePresetsVariantLandsComesAfterIt)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Applies preset 9, posts the given NextAll presses while its variant still waits, plays 20
    // blocks and returns the history count beside the final seedAll.
    const auto historyAfter = [&] (const std::vector<std::int32_t>& presses, std::uint32_t& seedAll) {
        VirlProcessor processor; // its constructor applied preset 0: a variant is due after 60 ms of audio
        processor.prepareToPlay (48000.0, 512);
        processor.applyPreset (9);
        for (const auto seed : presses)
            processor.postToEngine ({ vl::NextAll, 0, seed, 0 });
        for (int i = 0; i < 20; ++i)
            processor.processBlock (buffer, midi);
        seedAll = processor.getEngine().publishedRoll().seedAll;
        int count = -1;
        processor.getEngine().readView ([&] (const vl::View& v) { count = v.historyCount; });
        return count;
    };
    std::uint32_t presetOnly = 0, pressed = 0;
    const int before = historyAfter ({}, presetOnly);
    // The last press sets the seed, and each press adds one history entry beyond the preset-only
    // run.
    const int after = historyAfter ({ 0x1234, 0x5678 }, pressed);
    EXPECT_EQ (presetOnly, vl::presets()[9].seed);
    EXPECT_EQ (pressed, 0x5678u);
    EXPECT_EQ (after - before, 2) << "both presses land after the preset's variant, each one undoable";
}

struct NastaKey
{
    const char* name;
    const char* text;
    std::uint32_t lastSeed; // 0: nothing pressed
};

class NastaInState : public testing::TestWithParam<NastaKey>
{
};

// A host without a window asks for new variations with the "nasta" key of a state it restores; a
// damaged key presses nothing, and the key is never saved back.
TEST_P (NastaInState, PressesNastaOncePerSeedOrNotAtAll)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Takes a fresh instance's state, adds the nasta attribute when one is given, restores it into
    // a prepared instance and plays 20 blocks, so any variant has landed.
    const auto playRestored = [&] (const char* nasta) {
        VirlProcessor source;
        juce::MemoryBlock saved;
        source.getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (nasta != nullptr)
            xml->setAttribute ("nasta", nasta);
        juce::MemoryBlock withKey;
        juce::AudioProcessor::copyXmlToBinary (*xml, withKey);
        auto restored = std::make_unique<VirlProcessor>();
        restored->prepareToPlay (48000.0, 512);
        restored->setStateInformation (withKey.getData(), (int) withKey.getSize());
        for (int i = 0; i < 20; ++i)
            restored->processBlock (buffer, midi);
        return restored;
    };
    const auto plain = playRestored (nullptr);
    const auto pressed = playRestored (GetParam().text);
    const auto seedAll = pressed->getEngine().publishedRoll().seedAll;
    // A refused key must leave the roll as the unpressed restore plays it; an accepted one ends on
    // the last seed it lists.
    if (GetParam().lastSeed == 0)
        EXPECT_EQ (seedAll, plain->getEngine().publishedRoll().seedAll);
    else
        EXPECT_EQ (seedAll, GetParam().lastSeed);

    juce::MemoryBlock again;
    pressed->getStateInformation (again);
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize())->hasAttribute ("nasta"));
}

// Accepted keys are comma-separated decimal seeds whose last one wins, so "5,6,4294967295" ends on
// 4294967295; an empty key, an empty or non-numeric field, a trailing comma, a minus sign, the
// value 4294967296 or the long run of ones each press nothing.
INSTANTIATE_TEST_SUITE_P (
    Keys, NastaInState,
    testing::Values (NastaKey { "one", "77", 77 }, NastaKey { "three", "5,6,4294967295", 4294967295u },
                     NastaKey { "empty", "", 0 }, NastaKey { "not_a_number", "5,x", 0 },
                     NastaKey { "empty_between", "1,,2", 0 }, NastaKey { "trailing_comma", "1,2,", 0 },
                     NastaKey { "negative", "-3", 0 }, NastaKey { "above_32_bits", "4294967296", 0 },
                     NastaKey { "sixty_five", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,"
                                              "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
                                0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A save returns the roll the instance holds or is about to play, whatever the host did first.
TEST (SaveBeforeAudio, ReturnsTheRollAboutToPlay)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Saves the state and returns its rulle attribute, the roll as the save reports it.
    const auto rollOf = [] (VirlProcessor& p) {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml->getStringAttribute ("rulle");
    };

    // A fresh instance, never run: what it saves is what it plays once its variant has landed.
    VirlProcessor fresh;
    // Saved before any block, so the roll reported must already be the one the pending variant
    // will play.
    const auto savedFresh = rollOf (fresh);
    fresh.prepareToPlay (48000.0, 512);
    fresh.processBlock (buffer, midi);
    EXPECT_EQ (rollOf (fresh), savedFresh) << "one block";
    for (int i = 0; i < 20; ++i)
        fresh.processBlock (buffer, midi);
    EXPECT_EQ (rollOf (fresh), savedFresh) << "after the preset's variant";
    // After 21 blocks the variant of preset 0 has landed, and it plays with that preset's seed.
    EXPECT_EQ (fresh.getEngine().publishedRoll().seedAll, vl::presets()[0].seed);

    // A restore no block has taken yet, also with the instance deactivated in between.
    fresh.postToEngine ({ vl::NextAll, 0, 0x5eed, 0 });
    fresh.processBlock (buffer, midi);
    juce::MemoryBlock project;
    fresh.getStateInformation (project);
    const auto savedProject = rollOf (fresh);

    // Restores into an instance that has played nothing, once with a release between two prepares;
    // the save must report the restored roll at every stage.
    for (const bool deactivate : { false, true })
    {
        VirlProcessor reloaded;
        reloaded.setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (rollOf (reloaded), savedProject) << "before any block";
        reloaded.prepareToPlay (48000.0, 512);
        if (deactivate)
            reloaded.releaseResources();
        EXPECT_EQ (rollOf (reloaded), savedProject) << "prepared, no block";
        if (deactivate)
            reloaded.prepareToPlay (48000.0, 512);
        for (int i = 0; i < 20; ++i)
            reloaded.processBlock (buffer, midi);
        EXPECT_EQ (rollOf (reloaded), savedProject) << "after playing";
    }
}

} // namespace
