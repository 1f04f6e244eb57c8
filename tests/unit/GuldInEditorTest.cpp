// The timeline inside the window on a playing instance: bookmarks in turn, and a selection exported
// through the processor as a WAV of exactly its frames and a MIDI file with a track per lane.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "editor/VirlEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{

// Builds a fresh processor and editor for each test and points the timeline's exports at a
// temporary folder, so each test reads back exactly what it wrote.
struct PlayingWindow : testing::Test
{
    PlayingWindow()
    {
        // The language scope is set before the editor exists, so the window is built under that
        // language.
        scope.store ("sv");
        editor = std::make_unique<VirlEditor> (processor);
        // Exports land in the temporary folder, which the destructor deletes whole.
        timeline().exportFolder = folder.getFile();
    }
    ~PlayingWindow() override
    {
        // The editor goes first so nothing it owns is still using the folder when the folder is
        // removed.
        editor.reset();
        folder.getFile().deleteRecursively();
    }

    gv::GuldTimeline& timeline() { return editor->getContent().getTimeline(); }
    const gv::GuldRecorder& recorder() { return processor.getEngine().recorder; }

    // Selects a stretch with the mouse, the way a user does, in the strip's own coordinates.
    void select (float from, float to)
    {
        auto& t = timeline();
        const auto strip = t.getStrip();
        const auto y = (float) strip.getCentreY();
        // Builds a left-button event at x whose mouse-down point is downX; it counts as dragged
        // only when the two differ, so the press reads as a click and the move reads as a drag.
        const auto at = [&] (float x, float downX) {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                                     juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &t, &t, now,
                                     { downX, y }, now, 1, x != downX);
        };
        // Only down and drag are sent, with no mouse-up; the selection is read from the timeline
        // right after the drag.
        t.mouseDown (at (from, from));
        t.mouseDrag (at (to, from));
    }

    // The callback captures the written file, and the timeline is waited on until exports finish.
    // Messages are then pumped so a callback posted to the message thread has run. If no callback
    // arrives, the result is a default, nonexistent File.
    juce::File exportAs (gv::GuldTimeline::Kind kind)
    {
        juce::File written;
        timeline().exportSelection (kind, [&written] (const juce::File& f) { written = f; });
        timeline().waitForExports();
        virltest::pumpMessages (30);
        return written;
    }

    virltest::LanguageScope scope;
    VirlProcessor processor;
    virltest::Renderer renderer { processor };
    std::unique_ptr<VirlEditor> editor;
    juce::TemporaryFile folder { "guld" };
};

// Thirty-two presses fill slots 0 to 31, each one block apart; the thirty-third must wrap to slot
// 0 and leave slot 1 alone.
TEST_F (PlayingWindow, TheThirtyThirdBookmarkReusesTheFirstSlot)
{
    auto& engine = processor.getEngine();
    auto& guld = timeline().getBookmarkButton();
    for (int press = 0; press < 32; ++press)
    {
        // A block between presses gives every bookmark a distinct position and lets the engine
        // take the previous press.
        renderer.render (1);
        guld.triggerClick();
        virltest::pumpMessages (5);
    }
    renderer.render (1);
    for (int slot = 0; slot < 32; ++slot)
        EXPECT_TRUE (engine.bookmarkValid[(size_t) slot].load()) << slot;
    const auto first = engine.bookmarkPosition[0].load(), second = engine.bookmarkPosition[1].load();

    // Twenty more blocks make the wrapped bookmark's position strictly later than the first one it
    // replaces.
    renderer.render (20);
    guld.triggerClick();
    virltest::pumpMessages (5);
    renderer.render (1);
    EXPECT_GT (engine.bookmarkPosition[0].load(), first) << "the 33rd press took slot 0";
    EXPECT_EQ (engine.bookmarkPosition[1].load(), second);
}

TEST_F (PlayingWindow, RecallPostsTheChosenBookmarkToTheEngine)
{
    auto& engine = processor.getEngine();
    renderer.render (100);
    timeline().getBookmarkButton().triggerClick();
    virltest::pumpMessages (5);
    renderer.render (400);
    ASSERT_TRUE (engine.bookmarkValid[0].load());
    // The comparison is a byte-wise copy of the pattern, taken before the engine is made to move
    // on.
    const auto marked = engine.bookmarkAt (0).patterns[3]; // TICK, not frozen
    const auto base = [&engine]() -> const vl::Pattern& { return engine.currentRoll().lanes[3].basePattern; };
    // Sends every lane to a new pattern. The assertion below proves lane 3 really changed, so the
    // final equality can only come from the recall.
    processor.postToEngine ({ vl::NextAll, 0, 12345, 0 });
    renderer.render (2);
    ASSERT_NE (std::memcmp (&marked, &base(), sizeof marked), 0);

    timeline().followRecording(); // the bookmark lies in the last 32 bars
    // The recall is posted through the window; two rendered blocks give the engine time to apply
    // it.
    timeline().getRecallButton().triggerClick();
    virltest::pumpMessages (5);
    renderer.render (2);
    EXPECT_EQ (std::memcmp (&marked, &base(), sizeof marked), 0);
}

TEST_F (PlayingWindow, AnExportedSelectionHoldsExactlyItsFramesAndItsHitsPerLane)
{
    renderer.render (900); // about 9.6 s at 124 bpm
    const auto strip = timeline().getStrip();
    const auto capacity = (double) recorder().capacity();
    // The write position as a fraction of capacity maps recording time onto strip pixels. For
    // example, with writePos at a quarter of capacity and a 400-pixel strip, the 0.1 and 0.9 marks
    // fall 10 and 90 pixels past the strip's left edge.
    const auto written = (double) recorder().writePos();
    // From a tenth of the recording to nine tenths of it, in strip pixels.
    select ((float) strip.getX() + (float) (0.1 * written / capacity * strip.getWidth()),
            (float) strip.getX() + (float) (0.9 * written / capacity * strip.getWidth()));
    const auto selection = timeline().getSelection();
    // The selection must span more than 5 s at 48 kHz, so the sampled reads below lie well inside
    // it.
    ASSERT_GT (selection.end - selection.start, 48000u * 5);

    const auto wav = exportAs (gv::GuldTimeline::Kind::wav);
    ASSERT_TRUE (wav.existsAsFile());
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // Allows one frame of rounding in how the pixel selection maps to frames.
    EXPECT_NEAR ((double) reader->lengthInSamples, (double) (selection.end - selection.start), 1.0);
    juce::AudioBuffer<float> audio (2, 4);
    const auto frames = (juce::int64) (selection.end - selection.start);
    // Checks the start, the middle and the last four frames against the recorder. A 1e-4 tolerance
    // covers 24-bit quantisation.
    for (const juce::int64 at : { (juce::int64) 0, frames / 2, frames - 4 })
    {
        reader->read (&audio, 0, 4, at, true, true);
        float left[4], right[4];
        ASSERT_TRUE (recorder().readFrames (selection.start + (std::uint64_t) at, 4, left, right));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (audio.getSample (0, i), left[i], 1.0e-4f) << at + i;
            EXPECT_NEAR (audio.getSample (1, i), right[i], 1.0e-4f) << at + i;
        }
    }

    const auto mid = exportAs (gv::GuldTimeline::Kind::midi);
    ASSERT_TRUE (mid.existsAsFile());
    juce::MemoryBlock bytes;
    mid.loadFileAsData (bytes);
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    EXPECT_EQ (juce::String ((const char*) b, 4), "MThd");
    // Bytes 8 to 9 of the header hold the big-endian format number, and bytes 10 to 11 hold the
    // track count.
    EXPECT_EQ ((b[8] << 8) | b[9], 1) << "format 1";
    EXPECT_EQ ((b[10] << 8) | b[11], 9) << "a tempo track and eight lanes";

    juce::MidiFile midi;
    juce::MemoryInputStream in (bytes, false);
    ASSERT_TRUE (midi.readFrom (in));
    const char* names[] = { "KICK", "BAS", "KLICK", "TICK", "RÖST", "TON", "LUFT", "SPÖKE" };
    // Uses 960 ticks per quarter note. At 124 bpm and 48000 Hz this gives 960·124/60/48000 ≈
    // 0.0413 ticks per frame, or 1984 ticks per second.
    const double ticksPerFrame = 960.0 * recorder().bpm.load() / 60.0 / recorder().sampleRate();
    const auto events = recorder().events();
    int offGrid = 0;
    for (int lane = 0; lane < 8; ++lane)
    {
        // Track 0 is the tempo track, so lane n is track n+1.
        const auto& track = *midi.getTrack (lane + 1);
        ASSERT_GT (track.getNumEvents(), 0);
        // Each lane track opens with its name as a text meta event.
        EXPECT_EQ (track.getEventPointer (0)->message.getTextFromTextMetaEvent(), juce::String::fromUTF8 (names[lane]));
        std::vector<double> expected, found;
        for (std::uint64_t k = 0; k < recorder().eventCount(); ++k)
        {
            const auto& e = events[(size_t) k];
            // Only hits whose position lies in the half-open selection [start, end) count,
            // measured from its start.
            if (e.lane == lane && e.position >= selection.start && e.position < selection.end)
                expected.push_back ((double) (e.position - selection.start) * ticksPerFrame);
        }
        for (int i = 0; i < track.getNumEvents(); ++i)
            if (const auto& m = track.getEventPointer (i)->message; m.isNoteOn())
                found.push_back (m.getTimeStamp());
        ASSERT_EQ (found.size(), expected.size()) << names[lane];
        for (size_t i = 0; i < found.size(); ++i)
        {
            EXPECT_NEAR (found[i], expected[i], 1.0) << names[lane] << " hit " << i;
            // 240 ticks is a sixteenth at 960 per quarter. A hit more than one tick past a
            // sixteenth line counts as off the grid.
            offGrid += std::fmod (found[i], 240.0) > 1.0 ? 1 : 0;
        }
    }
    EXPECT_GT (offGrid, 0) << "hits keep their micro-timing, not a sixteenth grid";
}

// An export of the whole recording takes a while to write. prepareToPlay (a host changing its
// buffer size) and a closing window must not wait for it, and the file still arrives.
TEST_F (PlayingWindow, AnExportOfTheWholeRingHoldsUpNeitherPrepareNorAClosingWindow)
{
    virltest::setParamValue (processor, "guldmin", 0.0f); // five minutes: 86 MB of WAV
    processor.prepareToPlay (48000.0, 512);
    auto& recorder = processor.getEngine().recorder;
    std::vector<float> left (4096, 0.25f), right (4096, -0.25f);
    // Fills the whole ring directly through the recorder, so the export below covers the full
    // capacity.
    for (std::uint64_t written = 0; written < recorder.capacity(); written += left.size())
        recorder.recordBlock (left.data(), right.data(), (int) left.size(), true);
    renderer.render (2);
    const auto strip = timeline().getStrip();
    select ((float) strip.getX(), (float) strip.getRight());
    const auto selection = timeline().getSelection();
    // Dragging edge to edge must select at least nine tenths of the ring.
    ASSERT_GT (selection.end - selection.start, recorder.capacity() * 9 / 10);

    juce::File delivered;
    timeline().exportSelection (gv::GuldTimeline::Kind::wav, [&delivered] (const juce::File& f) { delivered = f; });
    // Until the first slices are written, so the export is truly under way.
    const auto started = [this] {
        for (const auto& f : folder.getFile().findChildFiles (juce::File::findFiles, true))
            if (f.getSize() > 0)
                return true;
        return false;
    };
    // Polls for up to about ten seconds.
    for (int waited = 0; waited < 10000 && ! started(); ++waited)
        juce::Thread::sleep (1);
    ASSERT_TRUE (started());

    auto before = juce::Time::getMillisecondCounterHiRes();
    // A new buffer size while slices are still being written; the export must not have finished
    // when this returns.
    processor.prepareToPlay (48000.0, 256);
    const auto prepareMs = juce::Time::getMillisecondCounterHiRes() - before;
    // The file under its own name, not the one written aside until it is complete.
    const auto finalFile = [this] {
        auto files = folder.getFile().findChildFiles (juce::File::findFiles, true, "*.wav");
        // Files still being written carry "_temp" in their name and are not counted as finished.
        files.removeIf ([] (const juce::File& f) { return f.getFileName().contains ("_temp"); });
        return files;
    };
    EXPECT_TRUE (finalFile().isEmpty()) << "prepareToPlay waited for the whole export (" << prepareMs << " ms)";

    before = juce::Time::getMillisecondCounterHiRes();
    // Destroying the editor stands in for the host closing the window mid-export.
    editor.reset();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - before;
    EXPECT_TRUE (finalFile().isEmpty()) << "closing the window waited for the export (" << closeMs << " ms)";
    std::cout << "prepareToPlay during the export: " << prepareMs << " ms, closing the window: " << closeMs << " ms\n";

    // The export carries on without its window and lands whole.
    for (int waited = 0; waited < 60000 && finalFile().isEmpty(); waited += 10)
        virltest::pumpMessages (10);
    const auto files = finalFile();
    ASSERT_EQ (files.size(), 1);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (files[0].createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The finished file holds exactly the selected frames.
    EXPECT_EQ ((std::uint64_t) reader->lengthInSamples, selection.end - selection.start);
    // The callback is never run after its window is destroyed, so the captured file stays default.
    EXPECT_EQ (delivered, juce::File()) << "nothing is delivered to a window that is gone";
}

} // namespace
