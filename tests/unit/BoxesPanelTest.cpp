// The boxes panel: its layout, the box skylines, the status line, and what its buttons do to the
// library and the bank (LADDA LJUD…, RENSA, FABRIK, HÄMTA VALMA, the new-material die).
#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/look/ArmColours.h"
#include "editor/panel/BoxesPanel.h"
#include "material/Factory.h"
#include "family/RingLayout.h"
#include "family/RingWriter.h"
#include "family/ValmaSound.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using R = juce::Rectangle<int>;

// Status texts with non-ASCII characters (the ellipsis, ö, ·, ✓) are compared through this, so the
// UTF-8 bytes of the source literals are decoded as UTF-8.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// A panel on its own instance, in a home of its own (the ring file and VALMA's sound live there).
struct Panel : testing::Test
{
    // The order matters: the language comes first so the texts the processor and panel make are in
    // it, and the renderer and panel both take the processor, so it must exist before them.
    explicit Panel (bool english = false)
    {
        virltest::LanguageScope::use (english);
        processor = std::make_unique<VirlProcessor>();
        renderer = std::make_unique<virltest::Renderer> (*processor);
        panel = std::make_unique<vl::BoxesPanel> (*processor);
        // This is the size the At194x416 layout cases and the box-list and status bounds below are
        // measured against.
        panel->setBounds (0, 0, 194, 416);
        // Two blocks without playing let the engine publish a first view, and the tick hands it to
        // the panel, so getView and getStatus already hold something when a test body starts.
        renderer->render (2, false);
        tick();
    }
    ~Panel() override
    {
        // The panel and renderer refer to the processor, so they go before it; `scope` is declared
        // first and so outlives all three.
        panel.reset();
        renderer.reset();
        processor.reset();
    }

    // One view tick, as the main panel gives it.
    void tick()
    {
        // The panel only receives a view inside this callback; without a tick it keeps showing the
        // previous one.
        processor->getEngine().readView ([this] (const vl::View& v) { panel->setView (v); });
    }

    // Waits for the material the panel asked for (and the first chop of new files), then ticks.
    void settle()
    {
        virltest::pumpMessages (10); // a clicked button acts through the message loop
        // This waits at most 20000 ms in 5 ms steps while any radio, material or library job is
        // queued; on timeout it falls through and the test's own expectations report what is
        // missing.
        for (int waited = 0; waited < 20000
                             && processor->radioJobsPending() + processor->materialJobsPending()
                                        + processor->libraryJobsPending()
                                    > 0;
             waited += 5)
            juce::Thread::sleep (5);
        // A second pump delivers what the finished jobs posted back, then one block and a tick
        // bring the resulting bank into the panel's view.
        virltest::pumpMessages (20);
        renderer->render (1, false);
        tick();
    }

    // Ghost chips cut from a few seconds of the instance's own playing; stopped again afterwards, so
    // the processor's timer starts no refresh of its own while a test waits.
    void cutGhosts()
    {
        // 300 blocks with playing on give the material to cut; the single block with it off stops
        // playback again.
        renderer->render (300, true);
        renderer->render (1, false);
        // The refresh is called directly here rather than left to the processor's timer.
        processor->refreshSpoke (99);
        ASSERT_FALSE (bank()->boxes[vl::ghostBox].empty());
    }

    // A folder of n three-second drum loops.
    juce::File loops (int n)
    {
        // The files go under the test's own home, so each test starts without the previous test's
        // loops.
        const auto dir = home().getChildFile ("loops");
        dir.createDirectory();
        juce::WavAudioFormat wav;
        // Each file is a two-channel drum loop of 3 seconds at 48 kHz, written as 16-bit WAV.
        for (int i = 0; i < n; ++i)
            virltest::writeAudio (wav, dir.getChildFile ("loop" + juce::String (i) + ".wav"),
                                  virltest::drumLoop (2, 48000.0, 3.0), 48000.0, 16);
        return dir;
    }

    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
    // This returns a shared handle to the installed bank, so tests can tell whether a bank was
    // replaced by comparing pointers alone.
    std::shared_ptr<const vl::Bank> bank() const { return processor->currentBankCopy(); }
    juce::TextButton& button (const char* id) { return virltest::find<juce::TextButton> (*panel, id); }

    virltest::LanguageScope scope;
    std::unique_ptr<VirlProcessor> processor;
    std::unique_ptr<virltest::Renderer> renderer;
    std::unique_ptr<vl::BoxesPanel> panel;
};

using virltest::Placed;

class PanelLayout : public Panel, public testing::WithParamInterface<Placed>
{
};

TEST_P (PanelLayout, ControlSitsAtItsBounds)
{
    EXPECT_TRUE (virltest::sitsAt (*panel, GetParam()));
}

// The controls share a 12-pixel left margin, and most end at x 182 = 194 − 12. For example, fabrik
// starts at 119 = 12 + 103 + 4, and radiotakt at 82 = 12 + 66 + 4.
INSTANTIATE_TEST_SUITE_P (
    At194x416, PanelLayout,
    testing::Values (Placed { "ladda", { 12, 192, 103, 24 } }, Placed { "fabrik", { 119, 192, 63, 24 } },
                     Placed { "radio", { 12, 220, 66, 24 } }, Placed { "radiotakt", { 82, 220, 100, 24 } },
                     Placed { "rensa", { 12, 248, 66, 24 } }, Placed { "ringlakanal", { 138, 294, 46, 44 } },
                     Placed { "spokekalla", { 12, 304, 124, 24 } }, Placed { "hamta", { 12, 342, 170, 24 } },
                     Placed { "nytt", { 160, 6, 22, 22 } }),
    [] (const auto& info) { return std::string (info.param.id); });

TEST_F (Panel, TheStatusAndBoxListSitBesideTheirControls)
{
    // The list's height of 156 is six rows of 26 pixels, the same row pitch ticksFor's drawing is
    // sampled at in ticksDrawn.
    EXPECT_EQ (panel->getBoxList(), R (10, 30, 174, 156));
    // The status shares RENSA's row at y 248 and starts at x 80, just right of RENSA's end at 12 +
    // 66 = 78.
    EXPECT_EQ (panel->getStatusArea(), R (80, 248, 104, 24));
}

struct Ticks
{
    int chips, ticks;
};

class TickCount : public testing::TestWithParam<Ticks>
{
};

TEST_P (TickCount, OnePerTenChipsUpToForty)
{
    EXPECT_EQ (vl::BoxesPanel::ticksFor (GetParam().chips), GetParam().ticks) << GetParam().chips;
}

// The cases pin down one tick per started ten chips (1 and 10 give 1, 11 gives 2), a cap of 40
// (391 and 5000 give 40), and 0 for none or a negative count.
INSTANTIATE_TEST_SUITE_P (Counts, TickCount,
                          testing::Values (Ticks { 0, 0 }, Ticks { 1, 1 }, Ticks { 10, 1 }, Ticks { 11, 2 },
                                           Ticks { 390, 39 }, Ticks { 391, 40 }, Ticks { 5000, 40 }, Ticks { -3, 0 }),
                          virltest::named ([] (const Ticks& c) { return virltest::caseName (c.chips, "_chips"); }));

// Columns of a box's colour along the bottom of its track, drawn three times larger so the gaps
// between ticks are whole pixels.
int ticksDrawn (vl::BoxesPanel& panel, int box)
{
    constexpr int scale = 3;
    // The image is cleared, so unlit pixels are black and only drawn ticks pass the brightness
    // test.
    juce::Image image (juce::Image::RGB, panel.getWidth() * scale, panel.getHeight() * scale, true);
    {
        // The Graphics is destroyed at the closing brace, before any pixel is read.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        panel.paintEntireComponent (g, true);
    }
    const auto list = panel.getBoxList();
    // For box 0 this row is (30 + 0 + 23) × 3 − 2 = 157, and for box 5 it is (30 + 130 + 23) × 3 −
    // 2 = 547.
    const int y = (list.getY() + 26 * box + 26 - 3) * scale - 2; // just above the band's bottom
    int runs = 0;
    bool inside = false;
    // The scan skips the row's first 58 and last 34 pixels. At scale 3 it runs from x 204 to x
    // 449.
    for (int x = (list.getX() + 58) * scale; x < (list.getRight() - 34) * scale; ++x)
    {
        const auto c = image.getPixelAt (x, y);
        // A pixel counts as lit when its brightest channel is above 70.
        const bool lit = std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) > 70;
        // Only a dark-to-lit edge adds one, so each run of lit pixels, one tick wide, is counted
        // once.
        runs += lit && ! inside ? 1 : 0;
        inside = lit;
    }
    return runs;
}

TEST_F (Panel, TheFactoryBankShowsItsSkylineAndAnEmptyGhostRow)
{
    const auto& counts = panel->getView().boxCount;
    // For example, 64 chips give 7 ticks (6.4 rounded up) and 32 give 4, and the empty ghost row
    // gives 0.
    EXPECT_EQ (counts, (std::array<int, 6> { 48, 48, 64, 40, 32, 0 }));
    const std::array<int, 6> expected { 5, 5, 7, 4, 4, 0 };
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_EQ (vl::BoxesPanel::ticksFor (counts[(size_t) b]), expected[(size_t) b]) << b;
        EXPECT_EQ (ticksDrawn (*panel, b), expected[(size_t) b]) << "box " << b;
    }
}

TEST (BoxesPanelTicks, TheSkylineIsTheSameForEveryBox)
{
    // tickHeight takes only the tick's index, so every box draws the same heights for its first
    // ticks.
    EXPECT_FLOAT_EQ (vl::BoxesPanel::tickHeight (0), 0.35f);
    EXPECT_FLOAT_EQ (vl::BoxesPanel::tickHeight (1), 0.35f + 0.06f * 4.0f); // 37 mod 11
    // Forty indices cover the most ticks ticksFor allows; 0.95 is 0.35 plus ten steps of 0.06.
    for (int k = 0; k < 40; ++k)
        EXPECT_LE (vl::BoxesPanel::tickHeight (k), 0.95f + 1.0e-6f) << "a tick never reaches over its band";
}

struct English : Panel
{
    English() : Panel (true) {}
};

TEST_F (Panel, WithNothingLoadedTheStatusSaysFactorySound) { EXPECT_EQ (panel->getStatus(), "fabriksljud"); }

TEST_F (English, WithNothingLoadedTheStatusSaysFactorySoundToo)
{
    EXPECT_EQ (panel->getStatus(), "fabriksljud") << "the word has no English entry";
}

TEST_F (Panel, AChosenFolderJoinsTheLibraryChopsAndIsCounted)
{
    const auto folder = loops (3);
    const auto factory = bank();
    panel->takeChosen ({ folder });
    // This is read before settle, while the first new file is still being chopped.
    EXPECT_EQ (panel->getStatus(), utf8 ("hackar…")) << "the first new file is being chopped";
    settle();
    EXPECT_EQ (panel->getStatus(), "3 filer");
    EXPECT_EQ (processor->libraryCount(), 3);
    EXPECT_NE (bank(), factory) << "chips of the first loop joined the bank";

    // An empty list stands for a cancelled chooser.
    panel->takeChosen ({});
    EXPECT_EQ (processor->libraryCount(), 3) << "a cancelled chooser adds nothing";
}

TEST_F (English, AChosenFolderIsCountedInEnglish)
{
    panel->takeChosen ({ loops (2) });
    EXPECT_EQ (panel->getStatus(), utf8 ("chopping…"));
    settle();
    EXPECT_EQ (panel->getStatus(), "2 files");
}

TEST_F (Panel, ClearEmptiesTheLibraryButKeepsTheChipsUntilFactory)
{
    panel->takeChosen ({ loops (1) });
    settle();
    cutGhosts();
    const auto loaded = bank();

    button ("rensa").triggerClick();
    // RENSA starts no job, so pumping messages is enough and settle is not needed.
    virltest::pumpMessages (10);
    EXPECT_EQ (processor->libraryCount(), 0);
    EXPECT_EQ (panel->getStatus(), "fabriksljud");
    EXPECT_EQ (bank(), loaded) << "RENSA leaves the installed bank alone";

    button ("fabrik").triggerClick();
    settle();
    const auto factory = vl::factory::build (vl::factory::defaultSeed);
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_EQ (bank()->boxes[(size_t) b].size(), factory->boxes[(size_t) b].size()) << b;
        EXPECT_TRUE (bank()->factory[(size_t) b]) << b;
    }
    // Comparing the vectors compares chip pointers, so this checks that the same chips are kept,
    // not copies.
    EXPECT_EQ (bank()->boxes[vl::ghostBox], loaded->boxes[vl::ghostBox]) << "FABRIK keeps the ghost chips";
}

TEST_F (Panel, TheValmaMarkShowsOnlyWhileTheChosenChannelIsWritten)
{
    const auto path = gv::ringFilePath (home().getFullPathName().toStdString());
    // This maps the ring file the instance created under the test's home, read-write, so the
    // writer below puts frames where the processor reads them.
    juce::MemoryMappedFile mapped (juce::File (juce::String (path.string())), juce::MemoryMappedFile::readWrite, false);
    ASSERT_NE (mapped.getData(), nullptr) << "the instance made the ring file";
    gv::RingWriter writer ({ static_cast<std::byte*> (mapped.getData()), gv::ringFileBytes }, 0);
    const std::vector<float> silence (480, 0.0f);
    // Writing 480 silent frames stamped with the ring's current time makes the channel count as
    // being written, even with nothing audible in it.
    writer.write (silence, silence, gv::ringNowMs());

    tick();
    EXPECT_EQ (panel->getStatus(), utf8 ("fabriksljud  ·  VALMA ✓"));
    // Moving the chosen channel to 2 makes the mark go away on the next tick.
    virltest::setParamValue (*processor, "ringlakanal", 2.0f);
    tick();
    EXPECT_EQ (panel->getStatus(), "fabriksljud") << "VALMA writes to channel 1 only";
}

// VALMA's last saved sound, written by the demo tool into this test's home.
bool saveValmaWithTheDemo()
{
    // Setting HOME to the test's home makes the demo save VALMA's sound where the panel looks for
    // it. The demo path comes from the build as a string literal joined to the command, and its
    // output is discarded.
    const auto command = juce::String ("HOME='")
        + juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()
        + "' '" VIRL_RINGLA_DEMO "' --save 6 220 > /dev/null";
    // Only an exit status of 0 counts as saved.
    return std::system (command.toRawUTF8()) == 0;
}

TEST_F (Panel, FetchingValmaCutsHerSavedSoundIntoTheGhostBox)
{
    ASSERT_TRUE (saveValmaWithTheDemo());
    ASSERT_TRUE (juce::File (juce::String (gv::valmaSoundPath (home().getFullPathName().toStdString()).string()))
                     .existsAsFile());
    const auto before = bank();
    ASSERT_TRUE (before->boxes[vl::ghostBox].empty());

    // This calls the panel directly, which is the same action the hamta button triggers.
    panel->fetchValma(); // what the button does
    EXPECT_EQ (panel->getStatus(), utf8 ("hackar…"));
    settle();
    const auto& ghosts = bank()->boxes[vl::ghostBox];
    EXPECT_GE (ghosts.size(), 12u) << "a plucked phrase of six seconds: a chip a note";
    for (const auto& chip : ghosts)
        EXPECT_EQ (chip->box, vl::ghostBox);
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ (bank()->boxes[(size_t) b], before->boxes[(size_t) b]) << "only the ghost box changes";
    EXPECT_EQ (panel->getView().boxCount[vl::ghostBox], (int) ghosts.size()) << "the row counts them";
    EXPECT_EQ (panel->getStatus(), utf8 ("spöken från VALMA"));

    // With the ghost source on VALMA and the ring silent, the next refreshes cut from her sound
    // again instead of the (silent) own output.
    virltest::setParamValue (*processor, "spokekalla", 1.0f);
    const auto fetched = bank();
    // A different refresh value has to give different ghost chips, which shows the refresh cut
    // from the fetched sound again rather than from the silent output.
    processor->refreshSpoke (4242);
    EXPECT_NE (bank()->boxes[vl::ghostBox], fetched->boxes[vl::ghostBox]);
    EXPECT_FALSE (bank()->boxes[vl::ghostBox].empty());
}

TEST_F (English, WithoutValmasSoundNothingChangesAndTheStatusSaysSo)
{
    const auto before = bank();
    button ("hamta").triggerClick();
    settle();
    EXPECT_EQ (bank(), before);
    EXPECT_EQ (panel->getStatus(), "no VALMA file");
    virltest::setParamValue (*processor, "spokekalla", 1.0f);
    processor->refreshSpoke (4242);
    // The ghost source is VALMA and the ring is silent, yet the bank stays the same pointer.
    EXPECT_EQ (bank(), before) << "no fetched sound stands in for the silent ring";
}

TEST_F (Panel, AnUnreadableValmaFileChangesNothing)
{
    const auto file = juce::File (juce::String (gv::valmaSoundPath (home().getFullPathName().toStdString()).string()));
    file.getParentDirectory().createDirectory();
    // The file exists but holds text, so it is found yet cannot be read as sound.
    file.replaceWithText ("not a sound");
    const auto before = bank();
    button ("hamta").triggerClick();
    settle();
    EXPECT_EQ (bank(), before);
    EXPECT_EQ (panel->getStatus(), utf8 ("VALMA oläsbar"));
}

TEST_F (Panel, TheDieWithAnEmptyLibraryMakesNewFactoryMaterialAndKeepsTheGhosts)
{
    cutGhosts();
    const auto before = bank();
    auto& die = virltest::find<vl::DiceButton> (*panel, "nytt");
    die.triggerClick();
    // The click acts through the message loop, and only then are jobs queued for settle to wait
    // on.
    virltest::pumpMessages (10);
    settle();
    const auto after = bank();
    ASSERT_NE (after, before);
    for (int b = 0; b < 5; ++b)
    {
        EXPECT_EQ (after->boxes[(size_t) b].size(), before->boxes[(size_t) b].size()) << "the factory's own counts";
        // Equal counts with unequal chip pointers mean a fresh factory build from another seed.
        EXPECT_NE (after->boxes[(size_t) b], before->boxes[(size_t) b]) << "new chips from a new seed";
    }
    EXPECT_EQ (after->boxes[vl::ghostBox], before->boxes[vl::ghostBox]);
}

TEST_F (Panel, TheDieWithALibraryChopsOneOfItsFilesAndKeepsTheGhosts)
{
    panel->takeChosen ({ loops (2) });
    settle();
    cutGhosts();
    const auto before = bank();
    virltest::find<vl::DiceButton> (*panel, "nytt").triggerClick();
    virltest::pumpMessages (10);
    settle();
    const auto after = bank();
    ASSERT_NE (after, before);
    EXPECT_EQ (after->boxes[vl::ghostBox], before->boxes[vl::ghostBox]);
    // The die chops one library file into the bank but leaves the library's count unchanged.
    EXPECT_EQ (processor->libraryCount(), 2) << "the library itself is untouched";
}

} // namespace
