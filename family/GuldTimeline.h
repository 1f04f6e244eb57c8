// The window onto the GULD recording: a peak overview with a selection, bookmarks, and the buttons
// that set and recall bookmarks and drag the selection out as WAV or MIDI.
#pragma once

#include "family/DragOutButton.h"
#include "family/GuldExport.h"
#include "family/GuldRecorder.h"
#include "family/GuldWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace gv
{

struct GuldPalette
{
    juce::Colour background, border, waveform, selection, bookmark, nowLine, smallText, title;
};

class GuldTimeline : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    // Swedish text in, the window's language out.
    using Translate = std::function<juce::String (const char* utf8)>;
    // Runs read with the recorder held still (no resizing meanwhile); an export asks once per slice.
    using RecorderGuard = RecorderAccess;
    // Runs an export's job on a thread of the owner's, which outlives this window and hands the job
    // its own way to the recorder: the job carries on when the window closes, and gives up between
    // slices once stop is set.
    using ExportRunner = std::function<void (ExportJob job)>;
    enum class Kind
    {
        wav,
        midi
    };

    static constexpr int intervalMs = 66;
    static constexpr juce::uint32 messageMs = 4000;

    // Message thread. Starts the 66 ms timer.
    GuldTimeline (const GuldRecorder& recorder, GuldPalette palette, Translate translate = {});
    // Never waits for an export: one on the owner's runner carries on, one on the timeline's own
    // thread stops at its next slice.
    ~GuldTimeline() override;

    // Settings and hooks, installed once by the owner on the message thread.
    juce::String productName { "GRUVLAN" };
    std::function<juce::String (int)> laneName = [] (int lane) { return juce::String (lane + 1); };
    int laneCount = 1;
    std::function<void()> onBookmark;
    std::function<void (int)> onRecall;
    std::function<BookmarkSlot (int)> bookmarks;
    int bookmarkCount = 0;
    RecorderGuard recorderGuard;
    ExportRunner exportRunner;
    // Where exports go; empty: the product's GULD folder in the user's music folder.
    juce::File exportFolder;
    // After a click-save: the default shows "Sparad: " and the name, and reveals the folder.
    std::function<void (const juce::File&)> onSaved;

    void setShowMidi (bool show);

    // Message thread. Writes the selection as kind on the export thread, then hands the file to
    // done on the message thread (File() when nothing was written, with a word on why in the
    // small line). Nothing waits for the writing. While an export of the same kind is under way
    // nothing new starts: done gets File() at once and the small line says so.
    void exportSelection (Kind kind, DragOutButton::Delivery done);
    // Message thread: an export of kind asked for here is still being written.
    bool isExporting (Kind kind) const { return exporting[(size_t) kind]; }
    // Message thread: blocks until every export asked for so far is written (tests).
    void waitForExports();

    // The 66 ms step: unless the user holds a selection, it follows the last 32 bars; the user's
    // own shrinks as the recording overwrites it, and is gone once all of it is.
    void followRecording();
    // Message thread: takes over the selection of a window rebuilt in another language; one that
    // followed the recording goes on following it.
    void restoreSelection (Selection kept, bool byUser);
    // ÅTERKALLA.
    void recall();
    // The click-save reaction: the message, and the folder opened.
    void showSaved (const juce::File& file);
    void setMessage (const juce::String& text);

    Selection getSelection() const { return selection; }
    bool isUserSelected() const { return userSelected; }
    juce::Rectangle<int> getStrip() const { return strip; }
    // The small line right of the title, as painted now.
    juce::String smallLine() const;
    // "12.3 s  ·  6.4 takter" for the selection, in the window's language; empty without one.
    juce::String selectionText() const;
    // The strip's gestures, where the pointer rests on it.
    juce::String tooltipAt (juce::Point<int> where) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    juce::TextButton& getBookmarkButton() { return bookmarkButton; }
    juce::TextButton& getRecallButton() { return recallButton; }
    DragOutButton& getWavButton() { return wavButton; }
    DragOutButton& getMidiButton() { return midiButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    juce::String text (const char* utf8) const;
    RecordingWindow loadWindow() const;
    void paintOverview (juce::Graphics& g);
    bool isMessageShown() const;
    juce::Rectangle<int> lineArea() const;
    int xOf (const RecordingWindow& window, std::uint64_t position) const;
    // A fingerprint of everything the strip shows; folds the peak columns into scratch on the way.
    std::uint64_t stripKey (const RecordingWindow& window, std::vector<std::uint8_t>& scratch) const;
    void paintBookmarks (juce::Graphics& g, const RecordingWindow& window);
    void paintSelectionLength (juce::Graphics& g);

    const GuldRecorder& recorder;
    GuldPalette palette;
    Translate translate;

    Selection selection;
    std::uint64_t anchor = 0;
    bool userSelected = false;
    bool selecting = false; // the press that is held began in the strip
    juce::Rectangle<int> strip;
    juce::String message;
    juce::uint32 messageTime = 0;
    bool showMidi = true;

    juce::TextButton bookmarkButton, recallButton;
    DragOutButton wavButton, midiButton;

    // Painted texts in the window's language, looked up once.
    juce::String title, alwaysOn, minutesTail, barsWord, savedWord, recalledWord, failedWord, emptyWord, busyWord;
    juce::String stripTip;

    // What the last picture showed, so the timer repaints only what would look different.
    std::uint64_t shownStrip = 0;
    bool shownMessage = false;
    std::uint64_t shownCapacity = 0;

    struct LengthText
    {
        std::uint64_t frames = 0;
        double bpm = 0.0;
        juce::GlyphArrangement glyphs;
        float width = 0.0f;
    };
    LengthText lengthShown;
    juce::Font lengthFont { juce::FontOptions (9.5f) };

    std::vector<std::uint8_t> columns;      // one per strip column, sized with the strip
    std::vector<std::uint8_t> probeColumns; // the timer's, to compare without touching the picture's
    mutable std::vector<std::uint8_t> windowPeaks; // the peak bytes of the window, copied for a picture
    std::vector<BookmarkSlot> slots;        // sized with bookmarkCount, refilled by ÅTERKALLA
    juce::Path marks;                       // the bookmarks' triangles, one path for all

    std::array<bool, 2> exporting {}; // by Kind: asked for here and not yet answered

    // Exports asked for and not yet written, shared with the jobs, which may outlive this window.
    std::shared_ptr<std::atomic<int>> exportsPending = std::make_shared<std::atomic<int>> (0);
    std::shared_ptr<std::atomic<bool>> stopOwnExports = std::make_shared<std::atomic<bool>> (false);
    std::unique_ptr<juce::ThreadPool> exportThread; // made by the first export without a runner

    JUCE_DECLARE_WEAK_REFERENCEABLE (GuldTimeline)
};

} // namespace gv
