// The window in use: the counter, the variant buttons, the workshop, the language switch and drops.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"
#include "editor/controls/Knob.h"
#include "editor/controls/MiniKnob.h"
#include "editor/controls/ParamCombo.h"
#include "editor/language/Ordlista.h"
#include "editor/language/Sprak.h"
#include "CaseName.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Builds a String from UTF-8 bytes, so literals containing Ä or ä compare as the intended
// characters.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

using virltest::Window;

bool samePatterns (const vl::View& a, const vl::View& b, int lane)
{
    // Compares one lane's pattern in two views, byte by byte.
    return std::memcmp (&a.patterns[(size_t) lane], &b.patterns[(size_t) lane], sizeof (vl::Pattern)) == 0;
}

TEST (BarCounter, ReadsStoppedOrTheBarInTheActiveLanguage)
{
    // Each language gets a fresh window, checked first stopped and then playing from the start.
    for (const bool english : { false, true })
    {
        Window w (english);
        w.renderer.render (2, false);
        // refresh is called after every render, so the panel reads the state the blocks left.
        w.content().refresh();
        EXPECT_EQ (w.content().getCounterText(), english ? "STOP" : "STOPP");

        w.renderer.render (2, true);
        w.content().refresh();
        EXPECT_TRUE (w.content().getView().playing);
        EXPECT_EQ (w.content().getView().bar, 0);
        // Bars count from 0 in the view but read from 1: bar 0 shows as "BAR 1" or "TAKT 1".
        EXPECT_EQ (w.content().getCounterText(), english ? "BAR 1" : "TAKT 1");
        EXPECT_EQ (w.content().getCounterFill(), 80) << "the arc is off: full";
    }
}

// A project whose library holds files (they need not exist to be counted).
void restoreLibraryOf (VirlProcessor& processor, int files)
{
    juce::StringArray paths;
    // The paths are made up, so a library of any size is cheap to build; they go into the
    // "bibliotek" property joined by newlines.
    for (int i = 0; i < files; ++i)
        paths.add ("/music/pack/loop " + juce::String (i) + ".wav");
    auto state = processor.parameters().copyState();
    state.setProperty ("bibliotek", paths.joinIntoString ("\n"), nullptr);
    juce::MemoryBlock block;
    // The state goes out and back through the binary form a host would hand back, so the library
    // arrives by the processor's own restore path.
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Thirty pictures a second: a tick that allocated would add up in a long session, and more so
// with a big library behind the boxes panel's count.
TEST (ViewTick, AllocatesNothingWhileThePatternsScroll)
{
    for (const int files : { 0, 1000 })
    {
        Window w (false);
        restoreLibraryOf (w.processor, files);
        ASSERT_EQ (w.processor.libraryCount(), files);
        w.editor->setSize (1000, 640);
        // Eight blocks first, so the patterns and the counter are already running before anything
        // is measured.
        w.renderer.render (8);
        w.content().refresh();
        int allocations = 0;
        std::int64_t bars = 0;
        for (int tick = 0; tick < 30; ++tick)
        {
            w.renderer.render (3); // 32 ms of audio between two ticks
            const auto bar = w.content().getView().bar;
            // The audit covers only refresh, not the render before it.
            const virltest::AudioThreadAudit audit;
            w.content().refresh();
            // Buffer resizes are not counted against the tick.
            allocations += audit.allocations() - audit.resizes();
            // A tick counts as a new bar when the view's bar number changed during it.
            bars += w.content().getView().bar != bar ? 1 : 0;
        }
        // If the bar moves twice during the 30 ticks, at most two allocations pass.
        EXPECT_LE (allocations, bars) << files << " files: only a new bar number makes a new counter text";
    }
}

TEST (Undo, GreyUntilSomethingCanBeTakenBack)
{
    Window w (false);
    auto& undo = w.find<juce::TextButton> ("angra");
    w.content().refresh();
    EXPECT_FALSE (undo.isEnabled()) << "a fresh instance has nothing to undo";

    auto& presets = w.find<juce::ComboBox> ("preset");
    // The box's IDs are preset index + 1, so ID 1 is preset 0 and ID 15 picks preset 14.
    EXPECT_EQ (presets.getSelectedId(), 1) << "the instance starts on preset 0";
    presets.setSelectedId (15, juce::sendNotificationSync);
    EXPECT_EQ (w.processor.getCurrentPreset(), 14);
    w.content().refresh();
    EXPECT_TRUE (undo.isEnabled());

    undo.triggerClick();
    // Pumping lets any work posted by the click run before refresh reads the undo state.
    virltest::pumpMessages (20);
    w.content().refresh();
    EXPECT_FALSE (undo.isEnabled());
}

TEST (PresetBox, ListsEveryPresetUnderItsFamily)
{
    Window w (false);
    auto& box = w.find<juce::ComboBox> ("preset");
    // 64 presets with IDs 1 to 64. The root menu also holds the eight family headings, 72 items in
    // all.
    EXPECT_EQ (box.getNumItems(), 64);
    EXPECT_EQ (box.getItemText (0), utf8 ("Fuktig Källare"));
    EXPECT_EQ (box.getItemId (63), 64);
    EXPECT_EQ (box.getItemText (63), "Varvsporten");
    EXPECT_EQ (box.getRootMenu()->getNumItems(), 72) << "eight family headings";
    // A preset chosen on the processor rather than in the box must be selected after refresh:
    // preset 30 is ID 31.
    w.processor.applyPreset (30);
    w.content().refresh();
    EXPECT_EQ (box.getSelectedId(), 31) << "follows a preset chosen elsewhere";
}

TEST (Variants, NastaChangesThePatternsAndALanesOwnOnlyItsLane)
{
    Window w (false);
    // Forty blocks let the first patterns form before the baseline view is copied.
    w.renderer.render (40);
    w.content().refresh();
    const auto before = w.content().getView();

    w.find<juce::TextButton> ("nasta").triggerClick();
    virltest::pumpMessages (20);
    w.renderer.render (4);
    w.content().refresh();
    const auto afterAll = w.content().getView();
    int changed = 0;
    // Lanes 1 to 7 are counted, and at least four must differ after NÄSTA; lane 0 must stay byte
    // for byte the same.
    for (int lane = 1; lane < 8; ++lane)
        changed += samePatterns (before, afterAll, lane) ? 0 : 1;
    EXPECT_GE (changed, 4) << "NÄSTA gives new variants";
    EXPECT_TRUE (samePatterns (before, afterAll, 0)) << "KICK is the anchor";

    virltest::find<juce::TextButton> (w.content().getLane (5), "next").triggerClick();
    virltest::pumpMessages (20);
    w.renderer.render (4);
    w.content().refresh();
    const auto afterLane = w.content().getView();
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_EQ (samePatterns (afterAll, afterLane, lane), lane != 5) << lane;
    // Lane 5's strip keeps a view of its own, which must hold the new pattern too.
    EXPECT_TRUE (samePatterns (afterLane, w.content().getLane (5).getView(), 5)) << "the strip shows it";

    w.find<juce::TextButton> ("tillbaka").triggerClick();
    virltest::pumpMessages (20);
    w.renderer.render (4);
    w.content().refresh();
    // TILLBAKA must take lane 5 away from the pattern its next button made.
    EXPECT_FALSE (samePatterns (afterLane, w.content().getView(), 5)) << "TILLBAKA steps back";
}

TEST (Variants, TheDieRandomisesItsLaneUndoably)
{
    Window w (false);
    const auto before = virltest::paramValue (w.processor, "l4_tathet");
    virltest::find<vl::DiceButton> (w.content().getLane (4), "die").triggerClick();
    virltest::pumpMessages (20);
    // One roll of the die leaves exactly one step to undo and a different l4_tathet.
    EXPECT_EQ (w.processor.getUndoDepth(), 1u);
    EXPECT_NE (virltest::paramValue (w.processor, "l4_tathet"), before);
}

TEST (Strip, KickHasNoNextButtonAndMutesInsteadOfFreezing)
{
    Window w (false);
    auto& kick = w.content().getLane (0);
    // Lane 0 has no next button. Its toggle reads TYST and sets l0_tyst, while lane 1's toggle
    // reads FRYS.
    EXPECT_EQ (virltest::findById (kick, "next"), nullptr);
    auto& toggle = virltest::find<juce::TextButton> (kick, "toggle");
    EXPECT_EQ (toggle.getButtonText(), "TYST");
    toggle.triggerClick();
    virltest::pumpMessages (20);
    EXPECT_EQ (virltest::paramValue (w.processor, "l0_tyst"), 1.0f);
    EXPECT_EQ (virltest::find<juce::TextButton> (w.content().getLane (1), "toggle").getButtonText(), "FRYS");
}

// What the workshop binds for each kind of lane.
struct WorkshopCase
{
    int lane;
    std::array<const char*, 6> knobs; // null: hidden
    // Whether the alder and lada combos show for this lane.
    bool combos;
};

class WorkshopFor : public testing::TestWithParam<WorkshopCase>
{
};

TEST_P (WorkshopFor, BindsTheLanesSettings)
{
    const auto& c = GetParam();
    Window w (false);
    auto& workshop = w.content().getWorkshop();
    EXPECT_FALSE (workshop.isVisible());
    // The strip's name button opens the workshop on that lane. The workshop must then be the
    // panel's last child, drawn over the strips.
    virltest::find<juce::TextButton> (w.content().getLane (c.lane), "name").triggerClick();
    virltest::pumpMessages (20);
    ASSERT_TRUE (workshop.isVisible());
    EXPECT_EQ (workshop.getLane(), c.lane);
    EXPECT_EQ (w.content().getChildren().getLast(), &workshop) << "over the strips";

    for (size_t k = 0; k < 6; ++k)
    {
        auto& knob = virltest::find<vl::Knob> (workshop, "knob" + juce::String ((int) k + 1));
        EXPECT_EQ (knob.isVisible(), c.knobs[k] != nullptr) << k;
        if (c.knobs[k] == nullptr)
            continue;
        // Bound: moving the parameter moves the knob.
        auto* parameter = w.processor.parameters().getParameter (c.knobs[k]);
        // 0.25 is normalised; the knob shows it converted to the parameter's range, so each
        // visible knob is checked against its own binding.
        parameter->setValueNotifyingHost (0.25f);
        virltest::pumpMessages (10);
        EXPECT_NEAR (knob.slider.getValue(), parameter->convertFrom0to1 (0.25f), 1.0e-3) << c.knobs[k];
    }
    EXPECT_EQ (virltest::find<vl::ParamCombo> (workshop, "alder").isVisible(), c.combos);
    EXPECT_EQ (virltest::find<vl::ParamCombo> (workshop, "lada").isVisible(), c.combos);
    virltest::find<juce::TextButton> (workshop, "tyst").triggerClick();
    virltest::pumpMessages (20);
    // The workshop's tyst button mutes the open lane; the parameter name is built from the lane
    // number, so lane 6 gives l6_tyst.
    EXPECT_EQ (virltest::paramValue (w.processor, "l" + juce::String (c.lane) + "_tyst"), 1.0f);

    virltest::find<juce::TextButton> (workshop, "stang").triggerClick();
    virltest::pumpMessages (20);
    // stang hides the workshop again.
    EXPECT_FALSE (workshop.isVisible());
}

// KICK binds four knobs of its own and hides the last two. Lane 1 binds the shared glid as its
// sixth. Of these lanes, only lane 6 shows the combos.
INSTANTIATE_TEST_SUITE_P (
    Lanes, WorkshopFor,
    testing::Values (WorkshopCase { 0, { "k_ton", "k_langd", "k_klick", "k_driv", nullptr, nullptr }, false },
                     WorkshopCase { 1, { "l1_steg", "l1_ton", "l1_langd", "l1_bakl", "l1_pan", "glid" }, false },
                     WorkshopCase { 6, { "l6_steg", "l6_ton", "l6_langd", "l6_bakl", "l6_pan", "l6_drift" }, true }),
    virltest::named ([] (const WorkshopCase& c) { return virltest::caseName ("lane", c.lane); }));

TEST (Workshop, OpeningAnotherLaneRebinds)
{
    Window w (false);
    auto& workshop = w.content().getWorkshop();
    // Opening lane 3 and then lane 0 must leave knob1 bound to k_ton only: moving l3_steg
    // afterwards must not reach it.
    workshop.openFor (3);
    workshop.openFor (0);
    auto& first = virltest::find<vl::Knob> (workshop, "knob1");
    virltest::setParamValue (w.processor, "l3_steg", 9.0f);
    virltest::setParamValue (w.processor, "k_ton", 44.0f);
    virltest::pumpMessages (20);
    EXPECT_NEAR (first.slider.getValue(), 44.0, 1.0e-3) << "bound to KICK only";
}

// Every text a person reads on the panel, gathered from the component tree.
void collectTexts (juce::Component& c, juce::StringArray& out)
{
    // One component may add several texts, such as a button's text and its tooltip.
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        out.add (button->getButtonText());
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        out.add (label->getText());
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        for (int i = 0; i < combo->getNumItems(); ++i)
            out.add (combo->getItemText (i));
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c))
        out.add (tip->getTooltip());
    if (auto* mini = dynamic_cast<vl::MiniKnob*> (&c))
        out.add (mini->slider.getTooltip()); // its caption
    // getChildren includes hidden children, so a closed workshop's texts are gathered too.
    for (auto* child : c.getChildren())
        collectTexts (*child, out);
}

TEST (LanguageSwitch, RebuildsThePanelInEnglishKeepingTheWorkshopAndEveryValue)
{
    Window w (false);
    virltest::setParamValue (w.processor, "svang", 0.2f);
    virltest::setParamValue (w.processor, "l2_lada", 3.0f);
    w.content().getWorkshop().openFor (2);
    // A marker property tells the new panel from the old one where comparing pointers could not.
    w.content().getProperties().set ("old", true); // the new panel may well reuse the old one's address
    EXPECT_EQ (w.find<juce::TextButton> ("nasta").getButtonText(), utf8 ("NÄSTA"));

    // The rebuild happens after the click returns; 50 ms of pumping lets it run.
    w.editor->getLanguageButton().triggerClick();
    virltest::pumpMessages (50);
    ASSERT_FALSE (w.content().getProperties().contains ("old")) << "a new panel";
    EXPECT_EQ (w.scope.stored(), "en");
    EXPECT_TRUE (w.content().getWorkshop().isVisible()) << "open on the same lane, in the new language";
    EXPECT_EQ (w.content().getWorkshop().getLane(), 2);
    EXPECT_NEAR (w.find<vl::Knob> ("svang").slider.getValue(), 0.2, 1.0e-4);
    // After the rebuild, the resizable corner must still be the editor's last child, and so on
    // top.
    EXPECT_EQ (w.editor->getChildren().getLast(), w.editor->resizableCorner.get()) << "the corner stays reachable";

    // No Swedish text of the word list is left anywhere, workshop included.
    EXPECT_EQ (virltest::find<vl::ParamCombo> (w.content().getWorkshop(), "lada").getText(), "VOICE");
    juce::StringArray texts;
    collectTexts (*w.editor, texts);
    for (const auto& text : texts)
    {
        // Each text is trimmed and looked up as a key of sprak::karta; none may be found.
        const auto found = sprak::karta().find (std::string_view (text.trim().toRawUTF8()));
        EXPECT_TRUE (found == sprak::karta().end()) << text;
    }
    EXPECT_TRUE (texts.contains ("NEXT"));
    EXPECT_TRUE (texts.contains ("CLOSE"));
    EXPECT_TRUE (texts.contains ("LEVEL")) << "mini knob captions";

    w.editor->getLanguageButton().triggerClick();
    virltest::pumpMessages (50);
    // A second press returns to Swedish and stores "sv".
    EXPECT_EQ (w.find<juce::TextButton> ("nasta").getButtonText(), utf8 ("NÄSTA")) << "two presses: back to Swedish";
    EXPECT_EQ (w.scope.stored(), "sv");
}

TEST (LanguageSwitch, ASecondEditorStartsInTheLanguageLastChosen)
{
    Window w (false);
    w.editor->getLanguageButton().triggerClick();
    virltest::pumpMessages (50);
    // Built after the switch, on the same processor, the second editor must start in English.
    VirlEditor second (w.processor);
    EXPECT_EQ (virltest::find<juce::TextButton> (second.getContent(), "nasta").getButtonText(), "NEXT");
}

TEST (LanguageSwitch, AnEditorClosedBeforeTheRebuildRunsIsLeftAlone)
{
    Window w (false);
    // switchLanguage posts the rebuild. The editor is destroyed before the message loop runs it,
    // and the stored choice must still be "en".
    w.editor->switchLanguage();
    w.editor.reset();
    virltest::pumpMessages (50); // the posted rebuild finds no editor
    EXPECT_EQ (w.scope.stored(), "en");
}

// Drops: one loop on the groove is EGEN, anything else joins the library.
struct DropFixture : testing::Test
{
    DropFixture()
    {
        // createTempFile only names a file, so here the name is made into a directory; the
        // destructor removes it with everything inside.
        dir.createDirectory();
        for (const auto* name : { "a.wav", "b.WAV" })
            writeSwungLoop (dir.getChildFile (name));
        // A text file for the drop filter to turn away.
        dir.getChildFile ("notes.txt").replaceWithText ("x");
    }
    ~DropFixture() override { dir.deleteRecursively(); }

    // Two bars of sixteenths at 120 BPM, every second one late, louder on the beats: a clear pulse.
    static void writeSwungLoop (const juce::File& file)
    {
        // At 48 kHz and 120 BPM a sixteenth is 0.125 s, or 6000 samples; 32 of them make two 4/4
        // bars, 192000 samples.
        const double rate = 48000.0, sixteenth = rate * 0.125;
        juce::AudioBuffer<float> audio (1, (int) (sixteenth * 32));
        audio.clear();
        // A fixed seed makes every written loop the same.
        juce::Random random (4);
        for (int step = 0; step < 32; ++step)
        {
            // Odd steps start 0.16 of a sixteenth late: step 1 begins at (1 + 0.16) × 6000 = 6960
            // samples instead of 6000.
            const int start = (int) ((step + (step % 2 == 1 ? 0.16 : 0.0)) * sixteenth);
            // Every fourth step, one per beat, plays at 0.9; the rest play at 0.45.
            const float level = step % 4 == 0 ? 0.9f : 0.45f;
            // Each hit is up to 2000 samples of noise, decaying with a 300-sample time constant
            // and cut off at the buffer's end.
            for (int i = 0; i < 2000 && start + i < audio.getNumSamples(); ++i)
                audio.setSample (0, start + i,
                                 level * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 300.0f));
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    juce::File dir = juce::File::createTempFile ("drops");
};

TEST_F (DropFixture, FilesTheWindowAccepts)
{
    Window w (false);
    auto& e = *w.editor;
    // Extensions match whatever their case. A folder is accepted whatever comes with it, and a
    // path to a missing file is judged by its extension alone.
    EXPECT_TRUE (e.isInterestedInFileDrag ({ path ("b.WAV") })) << "case does not matter";
    EXPECT_FALSE (e.isInterestedInFileDrag ({ path ("notes.txt") }));
    EXPECT_TRUE (e.isInterestedInFileDrag ({ path ("notes.txt"), dir.getFullPathName() })) << "a folder";
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/nowhere/loop.flac" }));
}

TEST_F (DropFixture, TwoFilesOnTheGrooveDoNothingOnAStripTheyJoinTheLibrary)
{
    Window w (false);
    // At 750 by 480 the panel is scaled by 0.75, so drop points are design coordinates times s.
    w.editor->setSize (750, 480);
    const float s = 0.75f;
    const auto groove = w.find<vl::ParamCombo> ("dna").getBounds();
    // x lies 2 window pixels, about 2.7 design pixels, left of the groove combo.
    w.editor->filesDropped ({ path ("a.wav"), path ("b.WAV") }, (int) (groove.getX() * s) - 2,
                            (int) (groove.getCentreY() * s)); // within the 4 grown around the combo
    virltest::pumpMessages (50);
    // Two files on the groove are neither a groove nor library material, so the library stays
    // empty.
    EXPECT_EQ (w.processor.getLibrary().size(), 0);

    // (300, 225) in the window is (400, 300) in design, inside lane 3's strip, whose y runs from
    // 262 to 314.
    w.editor->filesDropped ({ path ("a.wav"), path ("b.WAV") }, (int) (400 * s), (int) (300 * s)); // lane strip
    virltest::pumpMessages (50);
    EXPECT_EQ (w.processor.getLibrary().size(), 2);
}

TEST_F (DropFixture, OneLoopOnEgenBecomesTheCustomGroove)
{
    Window w (false);
    const auto egen = w.find<juce::TextButton> ("egen").getBounds();
    // Three pixels past EGEN's right edge: near the button but outside its bounds.
    w.editor->filesDropped ({ path ("a.wav") }, egen.getRight() + 3, egen.getCentreY());
    // The groove may be ready only later. The loop polls every 20 ms for up to 10 s, then pumps 50
    // ms more so the panel can catch up.
    for (int waited = 0; waited < 10000 && ! w.processor.hasCustomGroove(); waited += 20)
        virltest::pumpMessages (20);
    virltest::pumpMessages (50);
    EXPECT_TRUE (w.processor.hasCustomGroove());
    EXPECT_EQ (w.processor.getLibrary().size(), 0) << "a groove loop is not material";
    auto* dna = dynamic_cast<juce::AudioParameterChoice*> (w.processor.parameters().getParameter ("dna"));
    EXPECT_EQ (dna->getCurrentChoiceName(), "EGEN") << "the user hears what they dropped";
    EXPECT_EQ (w.find<vl::ParamCombo> ("dna").getText(), "EGEN");
}

// Opening and closing the window while the host renders: the audio thread never notices, and
// nothing of a closed window stays behind.
TEST (EditorLifetime, FiftyOpeningsWhileAudioRendersNeitherAllocateOnTheAudioThreadNorLeak)
{
    virltest::LanguageScope scope;
    VirlProcessor processor;
    virltest::Renderer renderer (processor);
    renderer.render (4);

    // The audit's counters are shared, so one thread at a time audits: the audio thread first.
    std::atomic<bool> stop { false }, auditAudio { true };
    // Totals across every audited block, added from the audio thread and read after it has joined.
    std::atomic<int> blocks { 0 }, allocations { 0 }, frees { 0 }, locks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (2048); // room for the notes going out, as a host gives it
        while (! stop.load())
        {
            // While auditing, each block's allocations, frees and locks are added up. Afterwards
            // the thread keeps rendering unaudited, so the host goes on running while the message
            // thread audits.
            if (auditAudio.load())
            {
                const virltest::AudioThreadAudit audit;
                midi.clear();
                processor.processBlock (buffer, midi);
                allocations += audit.allocations();
                frees += audit.frees();
                locks += audit.locks();
                ++blocks;
            }
            else
            {
                midi.clear();
                processor.processBlock (buffer, midi);
            }
            // About 2 ms between blocks.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // One opening: build the editor, repaint its first child, let at least one view tick run, and
    // destroy it when the pointer goes out of scope.
    const auto cycle = [&] {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->getChildComponent (0)->repaint();
        virltest::pumpMessages (35); // at least one view tick
    };
    for (int i = 0; i < 50; ++i)
        cycle();
    // Stops auditing the audio thread and takes the number of blocks audited so far.
    auditAudio = false;
    const int audited = blocks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the last audited block is done

    // The processor's own timer hands work to its pool, which frees it there: measured without a
    // window as the baseline.
    const auto netOf = [] (auto&& step) {
        const virltest::AudioThreadAudit messageThread;
        for (int i = 0; i < 30; ++i)
            step();
        return messageThread.allocations() - messageThread.resizes() - messageThread.frees();
    };
    const int baseline = netOf ([] { virltest::pumpMessages (35); });
    // Thirty openings, minus the windowless baseline.
    const int net = netOf (cycle) - baseline;
    stop = true;
    audio.join();

    // At least 100 audited blocks, so the zero counts below rest on real work.
    EXPECT_GT (audited, 100);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    EXPECT_LT (net, 30) << "less than one block kept per opening";
}

} // namespace
