// The GULD timeline as a component: following and mouse selection, the picture, ÅTERKALLA, and the
// export buttons' click and drag.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include <functional>
#include <memory>
#include <new>

#include "editor/language/Sprak.h"
#include "family/GuldTimeline.h"
#include "family/RevealFolder.h"

#include <gtest/gtest.h>

namespace
{
// The rate shared by the recorder and every seconds-to-frames conversion in these tests.
constexpr double rate = 48000.0;

// The event is dragged exactly when `at` differs from `downAt`, which is what the click and drag
// paths check. Both its event component and its original component are c.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt,
                             now, clicks, at != downAt);
}

const gv::GuldPalette palette { juce::Colour (0xff191b1e), juce::Colour (0xff2b2f35), juce::Colour (0xcce07a3c),
                                juce::Colour (0xffe8c25a), juce::Colour (0xff7fa6c4), juce::Colour (0xffdcd8d0),
                                juce::Colour (0xff8d9097), juce::Colour (0xffe8c25a) };

// A timeline 984 × 104 wide on a recorder of `minutes`, writing into a folder of its own.
struct TimelineFixture : testing::Test
{
    // The recorder is prepared and supplied before the timeline is built on it. The 984 × 104
    // bounds give the layout the next test checks, and the language starts as Swedish.
    explicit TimelineFixture (int minutes = 1)
    {
        virltest::LanguageScope::use (false);
        recorder.prepare (minutes, rate, 0);
        virltest::supplyRecorder (recorder);
        recorder.bpm.store (120.0);
        timeline =
            std::make_unique<gv::GuldTimeline> (recorder, palette, [] (const char* text) { return sprak::trU (text); });
        timeline->setBounds (0, 0, 984, 104);
        timeline->exportFolder = folder.getFile();
        timeline->productName = "VIRL";
        timeline->laneCount = 8;
    }
    // The timeline is destroyed before its export folder is deleted, so it does not outlive the
    // files it wrote.
    ~TimelineFixture() override
    {
        timeline.reset();
        folder.getFile().deleteRecursively();
    }

    // Writes seconds × 48,000 frames of level on the left and −level on the right; 200 s is
    // 9,600,000 frames.
    void record (double seconds, float level = 0.5f)
    {
        for (auto i = (int) (seconds * rate); --i >= 0;)
            recorder.write (level, -level);
    }

    // Waits for the export thread and lets its answer reach the message thread.
    void settle()
    {
        // Only after the export thread finishes can its result be posted; pumping lets the message
        // thread run callbacks such as onSaved.
        timeline->waitForExports();
        virltest::pumpMessages (30);
    }

    // Turns a fraction of the strip's width into an x position. With the strip at x 10 and 964
    // wide, 0.1 gives 106.4.
    float stripX (double fraction) const
    {
        const auto s = timeline->getStrip();
        return (float) s.getX() + (float) (fraction * s.getWidth());
    }

    virltest::LanguageScope scope;
    gv::GuldRecorder recorder;
    juce::TemporaryFile folder { "guld" };
    std::unique_ptr<gv::GuldTimeline> timeline;
};

TEST_F (TimelineFixture, LaysOutItsButtonsRightAndTheStripBelow)
{
    // Buttons are 86 wide, start 90 apart and sit 8 pixels from the top. The strip leaves a
    // 10-pixel margin on each side and starts at y 36.
    EXPECT_EQ (timeline->getBookmarkButton().getBounds(), juce::Rectangle<int> (616, 8, 86, 22));
    EXPECT_EQ (timeline->getRecallButton().getBounds(), juce::Rectangle<int> (706, 8, 86, 22));
    EXPECT_EQ (timeline->getWavButton().getBounds(), juce::Rectangle<int> (796, 8, 86, 22));
    EXPECT_EQ (timeline->getMidiButton().getBounds(), juce::Rectangle<int> (886, 8, 86, 22));
    EXPECT_EQ (timeline->getStrip(), juce::Rectangle<int> (10, 36, 964, 60));
    timeline->setShowMidi (false);
    EXPECT_FALSE (timeline->getMidiButton().isVisible());
    EXPECT_EQ (timeline->getBookmarkButton().getBounds(), juce::Rectangle<int> (696, 8, 86, 22)) << "280 wide";
}

struct FiveMinutes : TimelineFixture
{
    // Five minutes at 48 kHz gives a ring of 14,399,488 frames.
    FiveMinutes() : TimelineFixture (5) {}
};

TEST_F (FiveMinutes, TheSelectionFollowsTheLast32BarsAtTheRecordedTempo)
{
    record (200.0);
    // At 120 bpm, 64 s is 128 half-second beats, or 32 bars of four. At 30 bpm, 32 bars would need
    // 256 s, more than the 200 s recorded, and the test expects 192 s.
    for (const auto [bpm, seconds] : { std::pair { 120.0, 64.0 }, std::pair { 30.0, 192.0 } })
    {
        recorder.bpm.store (bpm);
        // followRecording moves a selection that is not the user's so that it ends at the current
        // write position.
        timeline->followRecording();
        const auto s = timeline->getSelection();
        EXPECT_EQ (s.end, recorder.writePos()) << bpm;
        EXPECT_EQ (s.end - s.start, (std::uint64_t) (seconds * rate)) << bpm;
    }
    recorder.bpm.store (120.0);
    timeline->followRecording();
    EXPECT_EQ (timeline->selectionText(), juce::String::fromUTF8 ("64.0 s  ·  32.0 takter"));
}

TEST_F (FiveMinutes, APressAndDragSelectAndADoubleClickFollowsAgain)
{
    record (150.0); // half of the five minutes
    // The press starts in the strip at 10% of its width and anchors the selection there.
    timeline->mouseDown (eventAt (*timeline, { stripX (0.1), 60.0f }, { stripX (0.1), 60.0f }));
    timeline->mouseDrag (eventAt (*timeline, { stripX (0.3), 60.0f }, { stripX (0.1), 60.0f }));
    const auto capacity = (double) recorder.capacity();
    auto s = timeline->getSelection();
    EXPECT_TRUE (timeline->isUserSelected());
    // Strip positions are mapped over the whole capacity, not over what has been recorded. The
    // tolerance is one strip pixel, capacity / 964 frames.
    EXPECT_NEAR ((double) s.start, 0.1 * capacity, capacity / 964.0);
    EXPECT_NEAR ((double) s.end, 0.3 * capacity, capacity / 964.0);

    // Dragging back past the anchor swaps the ends; beyond the recording it stops at the newest frame.
    timeline->mouseDrag (eventAt (*timeline, { stripX (0.9), 60.0f }, { stripX (0.1), 60.0f }));
    s = timeline->getSelection();
    // 0.9 of the strip lies past the 150 s recorded, so the end clamps to the write position.
    EXPECT_EQ (s.end, recorder.writePos());
    record (1.0);
    timeline->followRecording();
    EXPECT_EQ (timeline->getSelection().end, s.end) << "the user's selection stands while the recording goes on";

    // A double-click drops the user's selection, and following the recording resumes.
    timeline->mouseDoubleClick (eventAt (*timeline, { stripX (0.5), 60.0f }, { stripX (0.5), 60.0f }, 2));
    EXPECT_FALSE (timeline->isUserSelected());
    EXPECT_EQ (timeline->getSelection().end, recorder.writePos());
}

// A selection the recording overwrites shrinks with it; once all of it is gone there is nothing
// left to show, measure or save.
struct Overwritten
{
    const char* what;
    double moreSeconds; // recorded after the selection was made
    double keptSeconds; // of the six selected
};

class ScrollingOut : public TimelineFixture, public testing::WithParamInterface<Overwritten>
{
};

TEST_P (ScrollingOut, ASelectionKeepsOnlyWhatTheRingStillHolds)
{
    const auto& c = GetParam();
    // One minute at 48 kHz is 2,879,488 frames, just under 60 s, which is why the checks below
    // allow 0.1 s.
    record (60.0); // the minute's ring full
    const auto strip = timeline->getStrip();
    const auto at = [&] (double seconds) {
        // Maps seconds onto the strip as if it were 60 s wide, so 12 s and 18 s select a 6-second
        // stretch.
        return (float) strip.getX() + (float) (seconds / 60.0 * strip.getWidth());
    };
    timeline->mouseDown (eventAt (*timeline, { at (12.0), 60.0f }, { at (12.0), 60.0f }));
    timeline->mouseDrag (eventAt (*timeline, { at (18.0), 60.0f }, { at (12.0), 60.0f }));
    const auto chosen = timeline->getSelection();
    ASSERT_NEAR ((double) (chosen.end - chosen.start) / rate, 6.0, 0.1);

    // Extra seconds push the window's start forward by the same amount. After 10 s it starts at
    // about 10 s and the 12–18 s selection is whole. After 15 s it starts at 15 s and 3 s remain.
    // After 20 s all of it is gone, and the selection's end reads 0.
    record (c.moreSeconds);
    timeline->followRecording(); // the timer's step
    const auto kept = timeline->getSelection();
    EXPECT_EQ (kept.end, c.keptSeconds > 0.0 ? chosen.end : 0u) << c.what;
    EXPECT_NEAR ((double) (kept.end - kept.start) / rate, c.keptSeconds, 0.1) << c.what;
    if (c.keptSeconds > 0.0)
        EXPECT_EQ (kept.start, std::max (chosen.start, recorder.window().begin)) << c.what;
    else
        EXPECT_EQ (timeline->selectionText(), "") << c.what << ": no length over a sliver";
    EXPECT_TRUE (timeline->isUserSelected()) << c.what << ": the timeline does not pick a stretch for the user";
}

INSTANTIATE_TEST_SUITE_P (Recording, ScrollingOut,
                          testing::Values (Overwritten { "nothing of it overwritten yet", 10.0, 6.0 },
                                           Overwritten { "its first half overwritten", 15.0, 3.0 },
                                           Overwritten { "all of it overwritten", 20.0, 0.0 },
                                           Overwritten { "long gone", 45.0, 0.0 }),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

// Fifty impatient clicks while a long export is written start no second one: the small line says
// it is already saving, and the button works again once the export is done.
TEST_F (TimelineFixture, ClicksOnAnExportUnderWayStartNothingNew)
{
    // Each language gets its own timeline and its own folder contents. The folder is deleted at
    // the end of each pass, and every pass records 5 more seconds.
    for (const bool english : { false, true })
    {
        virltest::LanguageScope::use (english);
        gv::GuldTimeline fresh (recorder, palette, [] (const char* text) { return sprak::trU (text); });
        fresh.setBounds (0, 0, 984, 104);
        fresh.exportFolder = folder.getFile();
        record (5.0);
        fresh.followRecording();
        std::vector<gv::ExportJob> held; // written only when the test lets them
        // Jobs are kept instead of run, so the export stays under way for as long as the test
        // needs.
        fresh.exportRunner = [&held] (gv::ExportJob job) { held.push_back (std::move (job)); };
        std::vector<juce::File> saved;
        fresh.onSaved = [&saved] (const juce::File& f) { saved.push_back (f); };

        const auto clickOn = [] (gv::DragOutButton& button) {
            const juce::Point<float> down { 20.0f, 10.0f };
            button.mouseDown (eventAt (button, down, down));
            button.mouseUp (eventAt (button, down, down));
        };
        for (int click = 0; click < 50; ++click)
            clickOn (fresh.getWavButton());
        EXPECT_EQ (held.size(), 1u) << "fifty clicks, one export";
        EXPECT_EQ (fresh.smallLine(), english ? juce::String::fromUTF8 ("Already saving…")
                                              : juce::String::fromUTF8 ("Sparar redan…"));
        clickOn (fresh.getMidiButton());
        EXPECT_EQ (held.size(), 2u) << "the other button starts its own";

        const std::atomic<bool> stop { false };
        // Lets a held job read the recorder directly on this thread, and the false stop flag lets
        // it run to the end.
        const gv::RecorderAccess direct = [this] (const auto& read) { read (recorder); };
        held[0] (stop, direct);
        virltest::pumpMessages (30);
        // Only once the finished job's answer has been pumped to the message thread does onSaved
        // fire and the WAV button stop counting as busy.
        EXPECT_EQ (saved.size(), 1u);
        EXPECT_FALSE (fresh.isExporting (gv::GuldTimeline::Kind::wav));
        clickOn (fresh.getWavButton());
        EXPECT_EQ (held.size(), 3u) << "done, the button works again";
        held[1] (stop, direct);
        held[2] (stop, direct);
        virltest::pumpMessages (30);
        folder.getFile().deleteRecursively();
    }
}

TEST_F (TimelineFixture, APressOutsideTheStripLeavesTheSelectionFollowing)
{
    record (10.0);
    // y 12 is above the strip, which starts at y 36, so this press is on the button row. Dragging
    // into the strip afterwards does not start a selection.
    timeline->mouseDown (eventAt (*timeline, { 30.0f, 12.0f }, { 30.0f, 12.0f }));
    timeline->mouseDrag (eventAt (*timeline, { 300.0f, 60.0f }, { 30.0f, 12.0f }));
    EXPECT_FALSE (timeline->isUserSelected());
}

// Before the ring has filled, the recording takes only the left part of the strip; the now line
// stays at the strip's right edge.
TEST_F (TimelineFixture, ARingNotYetFullDrawsOnlyItsLeftPartWithTheNowLineAtTheRight)
{
    record (15.0, 0.8f); // a quarter of the minute
    timeline->followRecording();
    // The image starts cleared, so any pixel the timeline does not paint stays dark.
    juce::Image image (juce::Image::RGB, 984, 104, true);
    {
        juce::Graphics g (image);
        timeline->paintEntireComponent (g, true);
    }
    const auto strip = timeline->getStrip();
    const int middle = strip.getCentreY();
    // Samples the strip's middle row at a fraction of its width.
    const auto at = [&] (double fraction) { return image.getPixelAt ((int) stripX (fraction), middle); };
    // 0.12 falls within the recorded quarter and 0.6 well past it. The edge is the last column
    // inside the strip.
    const auto waveform = at (0.12), empty = at (0.6), edge = image.getPixelAt (strip.getRight() - 1, middle);
    EXPECT_GT (waveform.getRed(), 150) << "the recorded quarter shows its peaks";
    EXPECT_LT (empty.getRed(), 40) << "nothing drawn where nothing is recorded";
    EXPECT_EQ (at (0.3), empty) << "just right of the recording the strip is bare";
    EXPECT_GT (edge.getBrightness(), empty.getBrightness() + 0.2f) << "the now line at the right edge";
}

TEST_F (TimelineFixture, RecallTakesTheBookmarkInTheSelectionAndSaysSo)
{
    record (20.0);
    // Slot 0 is at frame 100 and slot 1 at 10 s (480,000 frames); slot 2 is not valid.
    std::vector<gv::BookmarkSlot> slots { { 100, true }, { (std::uint64_t) (10 * rate), true }, { 0, false } };
    timeline->bookmarkCount = (int) slots.size();
    timeline->bookmarks = [&slots] (int i) { return slots[(size_t) i]; };
    int recalled = -1;
    timeline->onRecall = [&recalled] (int slot) { recalled = slot; };

    timeline->mouseDown (eventAt (*timeline, { stripX (0.0), 60.0f }, { stripX (0.0), 60.0f }));
    // Dragging over 0.1 of the strip selects about 0.1 × 2,879,488 frames, roughly 6 s, so only
    // slot 0 lies inside.
    timeline->mouseDrag (eventAt (*timeline, { stripX (0.1), 60.0f }, { stripX (0.0), 60.0f }));
    timeline->getRecallButton().triggerClick();
    // triggerClick delivers the click asynchronously, so messages have to be pumped before
    // onRecall can run.
    virltest::pumpMessages (10);
    EXPECT_EQ (recalled, 0) << "only the first lies in the first six seconds";
    EXPECT_EQ (timeline->smallLine(), juce::String::fromUTF8 ("Återkallat bokmärke"));

    slots[0].valid = slots[1].valid = false;
    recalled = -1;
    timeline->getRecallButton().triggerClick();
    virltest::pumpMessages (10);
    EXPECT_EQ (recalled, -1) << "no valid bookmark: nothing";
}

TEST_F (TimelineFixture, TheSmallLineSaysHowLongTheRecorderRemembersInBothLanguages)
{
    for (const bool english : { false, true })
    {
        virltest::LanguageScope::use (english);
        gv::GuldTimeline fresh (recorder, palette, [] (const char* text) { return sprak::trU (text); });
        // The "1 min" comes from the one-minute recorder the fixture prepared.
        EXPECT_EQ (fresh.smallLine(),
                   english ? juce::String::fromUTF8 ("always on · last 1 min · select and drag out")
                           : juce::String::fromUTF8 ("alltid på · senaste 1 min · markera och dra ut"));
        EXPECT_EQ (fresh.getRecallButton().getButtonText(), english ? "RECALL" : juce::String::fromUTF8 ("ÅTERKALLA"));
    }
}

// The export buttons: a press released within 5 pixels saves; 6 pixels or more drag the file out.
struct Gesture
{
    const char* what;
    bool midi;
    float distance; // the furthest the press moves
    float release;  // where it is let go, from where it began
    bool dragged;   // else saved
};

class ExportButtons : public TimelineFixture, public testing::WithParamInterface<Gesture>
{
};

TEST_P (ExportButtons, ClickSavesADragOfSixPixelsDragsTheSameKindOfFile)
{
    const auto& c = GetParam();
    // The hit recorded between the two 2-second stretches gives the MIDI export something inside
    // the selection.
    record (2.0);
    recorder.addEvent (3, 64, 100, 2);
    record (2.0);
    timeline->followRecording();

    std::vector<juce::File> saved, dragged;
    timeline->onSaved = [&saved] (const juce::File& f) { saved.push_back (f); };
    auto& button = c.midi ? timeline->getMidiButton() : timeline->getWavButton();
    // Stands in for the window system's drag: it notes the file, reports the drag done at once and
    // says it started.
    button.startDrag = [&dragged] (const juce::File& f, std::function<void()> finished) {
        dragged.push_back (f);
        finished();
        return true;
    };

    const juce::Point<float> down { 20.0f, 10.0f }, moved { 20.0f + c.distance, 10.0f },
        released { 20.0f + c.release, 10.0f };
    button.mouseDown (eventAt (button, down, down));
    // Once a move passes the threshold, the gesture stays a drag wherever it is let go, as the
    // cases released 3 and 0 pixels from the start show.
    button.mouseDrag (eventAt (button, moved, down));
    settle(); // a drag waits for its file with the button held
    button.mouseDrag (eventAt (button, released, down));
    button.mouseUp (eventAt (button, released, down));
    settle();

    const auto& files = c.dragged ? dragged : saved;
    ASSERT_EQ (files.size(), 1u) << c.what;
    EXPECT_TRUE ((c.dragged ? saved : dragged).empty()) << c.what;
    EXPECT_TRUE (files[0].existsAsFile()) << c.what;
    EXPECT_EQ (files[0].getFileExtension(), c.midi ? ".mid" : ".wav") << c.what;
    EXPECT_EQ (files[0].getParentDirectory(), folder.getFile()) << c.what;
    EXPECT_FALSE (button.isDragging()) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Gestures, ExportButtons,
                          testing::Values (Gesture { "a click on WAV", false, 0.0f, 0.0f, false },
                                           Gesture { "five pixels are still a click", false, 5.0f, 5.0f, false },
                                           Gesture { "six pixels drag the WAV", false, 6.0f, 6.0f, true },
                                           Gesture { "a click on MIDI", true, 0.0f, 0.0f, false },
                                           Gesture { "six pixels drag the MIDI file", true, 6.0f, 6.0f, true },
                                           // one gesture, one export: no second file, no second folder
                                           Gesture { "a drag let go back where it began", false, 20.0f, 3.0f, true },
                                           Gesture { "a MIDI drag let go where it began", true, 8.0f, 0.0f, true }),
                          [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST_F (TimelineFixture, ADragLetGoBeforeItsFileIsWrittenSavesIt)
{
    record (2.0);
    timeline->followRecording();
    std::vector<juce::File> saved;
    int drags = 0;
    timeline->onSaved = [&saved] (const juce::File& f) { saved.push_back (f); };
    auto& button = timeline->getWavButton();
    // Counts calls to startDrag, and any call reports that the drag started.
    button.startDrag = [&drags] (const juce::File&, std::function<void()>) { return ++drags > 0; };

    const juce::Point<float> down { 20.0f, 10.0f }, moved { 40.0f, 10.0f };
    button.mouseDown (eventAt (button, down, down));
    button.mouseDrag (eventAt (button, moved, down));
    // The button is let go while the file is still being written, so there is no held button left
    // for a window-system drag.
    button.mouseUp (eventAt (button, moved, down)); // before the export thread is done
    settle();
    EXPECT_EQ (drags, 0) << "a window-system drag needs the button held";
    ASSERT_EQ (saved.size(), 1u);
    EXPECT_TRUE (saved[0].existsAsFile());
}

TEST_F (TimelineFixture, NothingToExportStartsNoDragAndSaysWhy)
{
    int calls = 0;
    timeline->onSaved = [&calls] (const juce::File&) { ++calls; };
    // No hit has been added, so the MIDI export has nothing in the selection, whether clicked or
    // dragged.
    auto& button = timeline->getMidiButton(); // no hits recorded
    button.startDrag = [&calls] (const juce::File&, std::function<void()>) { return ++calls > 0; };
    record (1.0);
    timeline->followRecording();
    const juce::Point<float> down { 20.0f, 10.0f };
    button.mouseDown (eventAt (button, down, down));
    button.mouseUp (eventAt (button, down, down));
    settle();
    button.mouseDown (eventAt (button, down, down));
    button.mouseDrag (eventAt (button, down + juce::Point<float> (10.0f, 0.0f), down));
    settle();
    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (button.isDragging());
    EXPECT_EQ (timeline->smallLine(), "Ingenting att spara i markeringen");
}

// Whatever fails, the user hears why, finds no half file and can press the buttons again.
TEST_F (TimelineFixture, AFailedExportSaysSoAndLeavesTheButtonsWorking)
{
    record (10.0);
    timeline->followRecording();
    // Counts every file under the export folder, at any depth, to catch half-written or temporary
    // files.
    const auto everything = [this] { return folder.getFile().findChildFiles (juce::File::findFiles, true).size(); };

    struct Failure
    {
        const char* what;
        std::function<std::function<void()> ()> arrange; // returns what undoes it
    };
    const auto blockingFile = folder.getFile().getSiblingFile (folder.getFile().getFileName() + "-file");
    const std::vector<Failure> failures {
        { "a full disk",
          [] {
              // The limit stays in force while the returned undo still holds it, and its reset
              // lifts it.
              auto limit = std::make_shared<virltest::FileSizeLimit> (20000);
              return [limit]() mutable { limit.reset(); };
          } },
        { "a folder that cannot be made",
          [&] {
              // A plain file stands where the export folder's parent should be, so the GULD folder
              // cannot be created inside it.
              blockingFile.replaceWithText ("a file where the folder would go");
              timeline->exportFolder = blockingFile.getChildFile ("GULD");
              return [&] {
                  timeline->exportFolder = folder.getFile();
                  blockingFile.deleteFile();
              };
          } },
        { "memory running out midway",
          [&] {
              int slices = 0;
              // Slices is captured by value in a mutable lambda, so the count lives in the guard.
              // The fifth read throws after four have succeeded, partway through the export.
              timeline->recorderGuard = [this, slices] (const auto& read) mutable {
                  if (++slices > 4)
                      throw std::bad_alloc();
                  read (recorder);
              };
              return [&] { timeline->recorderGuard = {}; };
          } },
    };

    for (const auto& failure : failures)
    {
        for (const bool drag : { false, true })
        {
            SCOPED_TRACE (std::string (failure.what) + (drag ? ", dragged" : ", clicked"));
            std::vector<juce::File> saved, dragged;
            timeline->onSaved = [&saved] (const juce::File& f) { saved.push_back (f); };
            auto& button = timeline->getWavButton();
            button.startDrag = [&dragged] (const juce::File& f, std::function<void()> finished) {
                dragged.push_back (f);
                finished();
                return true;
            };
            // The dragged run moves 20 pixels, past the threshold; the clicked run does not move.
            const juce::Point<float> down { 20.0f, 10.0f }, moved { drag ? 40.0f : 20.0f, 10.0f };
            const auto press = [&] {
                button.mouseDown (eventAt (button, down, down));
                button.mouseDrag (eventAt (button, moved, down));
                settle();
                button.mouseUp (eventAt (button, moved, down));
                settle();
            };

            // The failure is set up, one press made under it, and then undone before the checks,
            // so the second press shows the button recovering by itself.
            const auto undo = failure.arrange();
            press();
            undo();
            EXPECT_TRUE (saved.empty() && dragged.empty());
            EXPECT_EQ (timeline->smallLine(), "Kunde inte spara");
            EXPECT_EQ (everything(), 0) << "no half file, no temporary file";
            EXPECT_FALSE (button.isDragging());

            press();
            EXPECT_EQ (saved.size() + dragged.size(), 1u) << "the button works again";
            // The folder is emptied so the next failure starts with no files.
            folder.getFile().deleteRecursively();
        }
    }
}

// A stand-in for the desktop's opener that notes the folder it was asked to show.
struct FakeOpener
{
    FakeOpener()
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        // The script writes its first argument, the folder it was asked to show, into a log beside
        // the bin folder.
        script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + log.getFullPathName() + "\"\n", false, false,
                                "\n");
        script.setExecutePermission (true);
    }
    ~FakeOpener() { bin.deleteRecursively(); }

    juce::String opened() const
    {
        // Polls for up to about one second, 200 × 5 ms, for the script to run.
        for (int i = 0; i < 200 && ! log.existsAsFile(); ++i)
            juce::Thread::sleep (5);
        // The log exists as soon as the shell opens it for the redirect, which can come before
        // printf has written, so a short extra wait lets the write finish.
        juce::Thread::sleep (5);
        return log.loadFileAsString();
    }

    juce::File bin = juce::File::createTempFile ("bin");
    juce::File log = bin.getSiblingFile (bin.getFileName() + ".opened");
    // PATH points at the bin folder for the opener's lifetime, so a lookup of the opener finds the
    // script.
    virltest::ScopedEnv path { "PATH", bin.getFullPathName().toRawUTF8() };
};

TEST_F (TimelineFixture, AClickSaveSaysSavedWithTheNameAndOpensTheFolder)
{
    for (const bool english : { false, true })
    {
        virltest::LanguageScope::use (english);
        gv::GuldTimeline fresh (recorder, palette, [] (const char* text) { return sprak::trU (text); });
        FakeOpener opener;
        const auto file = folder.getFile().getChildFile ("VIRL GULD test.wav");
        folder.getFile().createDirectory();
        file.replaceWithText ("x");
        // showSaved both sets the small line and asks the opener to show the file's folder.
        fresh.showSaved (file);
        EXPECT_EQ (fresh.smallLine(), (english ? "Saved: " : "Sparad: ") + file.getFileName());
        EXPECT_EQ (opener.opened(), folder.getFile().getFullPathName());
    }
}

TEST (RevealFolder, WithoutAnOpenerNothingHappens)
{
    const juce::File nowhere = juce::File::createTempFile ("empty");
    nowhere.createDirectory();
    // The argument serves as the search path. A folder with nothing in it yields no opener, so
    // revealFolder returns false.
    EXPECT_TRUE (gv::folderOpener (nowhere.getFullPathName().toRawUTF8()).empty());
    EXPECT_FALSE (gv::revealFolder (nowhere.getFullPathName().toStdString(), nowhere.getFullPathName().toRawUTF8()));
    EXPECT_FALSE (gv::revealFolder ("/no/such/folder"));
    EXPECT_TRUE (gv::folderOpener ("::").empty()) << "empty entries are not the current folder";
    nowhere.deleteRecursively();
}

} // namespace
