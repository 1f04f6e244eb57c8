// The GULD timeline: follows the recording, takes the user's selection and hands it out as files.
#include "family/GuldTimeline.h"

#include <thread>

namespace gv
{

namespace
{
// The timeline keeps a selection over the recorder's window, draws the peak overview with that
// selection, the bookmarks and a line at the newest end, and starts exports off the message
// thread. A 66 ms timer calls followRecording and compares a fingerprint from stripKey with the
// one the last paint stored, so the strip is repainted only when a pixel would change. Paint
// computes that fingerprint again and, in the same pass, fills the columns that paintOverview
// draws. Presses and drags in the strip make a user selection, which is trimmed to the window as
// the ring overwrites it; a double click returns to following. exportSelection packs the selection
// and lane names into a job that runs on the owner's runner or on a one-thread pool, and it
// reports back on the message thread through a SafePointer.
constexpr float stripDarkening = 0.7692308f; // the strip sits a step darker than the panel
constexpr float waveformReach = 0.45f;       // a full-scale peak fills 90 % of the strip's height
// The most pixels one button may take. resized lowers it when the button block is narrower: with 3
// buttons and a 240 px block each gets 80.
constexpr int buttonShare = 90;
constexpr float bookmarkHalfWidth = 5.0f, bookmarkHeight = 8.0f;

// Scales only the colour channels and keeps alpha. A red of 0.52 becomes 0.4.
juce::Colour darker (juce::Colour c)
{
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * stripDarkening, c.getFloatGreen() * stripDarkening,
                                        c.getFloatBlue() * stripDarkening, c.getFloatAlpha());
}
} // namespace

// The captions are looked up once here through text(). The first selection is made before the
// timer starts, so the first paint already has one.
GuldTimeline::GuldTimeline (const GuldRecorder& r, GuldPalette colours, Translate tr)
    : recorder (r),
      palette (colours),
      translate (std::move (tr))
{
    title = text ("GULD");
    alwaysOn = text ("alltid på · senaste");
    minutesTail = text ("min · markera och dra ut");
    barsWord = text (" takter");
    savedWord = text ("Sparad: ");
    recalledWord = text ("Återkallat bokmärke");
    failedWord = text ("Kunde inte spara");
    emptyWord = text ("Ingenting att spara i markeringen");
    busyWord = text ("Sparar redan…");
    stripTip = text ("Dra för att markera. Dubbelklicka för att åter följa de senaste 32 takterna.");

    bookmarkButton.setButtonText (text ("GULD"));
    bookmarkButton.setTooltip (text ("Sätt ett bokmärke här och nu. Mönstret sparas också."));
    bookmarkButton.setColour (juce::TextButton::buttonColourId, palette.title.withAlpha (0.3f));
    bookmarkButton.setComponentID ("guldBookmark");
    bookmarkButton.onClick = [this] {
        if (onBookmark)
            onBookmark();
    };

    recallButton.setButtonText (text ("ÅTERKALLA"));
    recallButton.setTooltip (text ("Spela vidare från bokmärket i markeringen."));
    recallButton.setComponentID ("guldRecall");
    recallButton.onClick = [this] { recall(); };

    wavButton.setButtonText (text ("DRA UT WAV"));
    wavButton.setTooltip (text ("Dra ut markeringen till Bitwig som wav. Klick = spara i Musik/Trevlor."));
    wavButton.setComponentID ("guldWav");
    midiButton.setButtonText (text ("DRA UT MIDI"));
    midiButton.setTooltip (text ("Dra ut markeringen som MIDI, ett spår per VIRL-spår."));
    midiButton.setComponentID ("guldMidi");
    // The binding is copied into kind = kind, because a C++17 lambda cannot capture a structured
    // binding.
    for (auto [button, kind] : { std::pair { &wavButton, Kind::wav }, std::pair { &midiButton, Kind::midi } })
    {
        button->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        button->provider = [this, kind = kind] (DragOutButton::Delivery done) {
            exportSelection (kind, std::move (done));
        };
        // An owner's onSaved replaces the default reaction entirely.
        button->onSaved = [this] (const juce::File& file) {
            if (onSaved)
                onSaved (file);
            else
                showSaved (file);
        };
    }

    // The casts give the braced list a single element type, so both drag-out buttons fit beside
    // the plain ones.
    for (auto* button : { &bookmarkButton, &recallButton, static_cast<juce::TextButton*> (&wavButton),
                          static_cast<juce::TextButton*> (&midiButton) })
        addAndMakeVisible (*button);

    followRecording();
    startTimer (intervalMs);
}

GuldTimeline::~GuldTimeline()
{
    // The timer stops first, so no tick reads the recorder while members are being torn down.
    stopTimer();
    // Only an export on the timeline's own thread depends on this window; it stops at its next
    // slice and leaves no file behind.
    stopOwnExports->store (true);
    // stop is already set, so a job that is running returns at its next slice, and queued jobs are
    // removed.
    if (exportThread != nullptr)
        exportThread->removeAllJobs (true, -1);
}

juce::String GuldTimeline::text (const char* utf8) const
{
    // Without a translator the Swedish UTF-8 source text is shown as it is.
    return translate ? translate (utf8) : juce::String::fromUTF8 (utf8);
}

void GuldTimeline::setShowMidi (bool show)
{
    showMidi = show;
    midiButton.setVisible (show);
    // Hiding or showing MIDI changes the count of buttons, so their widths are shared out again.
    resized();
}

RecordingWindow GuldTimeline::loadWindow() const
{
    // Before a longer length has filled, what is held begins later than a whole window back.
    const auto held = recorder.window();
    return { held.begin, held.end, recorder.capacity() };
}

void GuldTimeline::followRecording()
{
    const auto window = loadWindow();
    // A selection the ring has overwritten would keep its length over a sliver at the strip's edge.
    selection = userSelected ? keptPart (selection, window)
                             : followingSelection (window, recorder.sampleRate(), recorder.bpm.load());
}

// probeColumns receives the fold, so the columns the last paint drew stay as they were.
void GuldTimeline::timerCallback()
{
    followRecording();
    // A ten-minute ring moves a column every 0.6 s: most ticks change no pixel, and paint nothing.
    const auto key = stripKey (loadWindow(), probeColumns);
    if (key != shownStrip)
        repaint (strip);
    // The small line is repainted when a message appears or expires, or when the ring length
    // changes the minutes figure.
    if (isMessageShown() != shownMessage || recorder.capacity() != shownCapacity)
        repaint (lineArea());
}

bool GuldTimeline::isMessageShown() const
{
    // The unsigned subtraction still gives the true age after the millisecond counter wraps.
    return message.isNotEmpty() && juce::Time::getMillisecondCounter() - messageTime < messageMs;
}

juce::Rectangle<int> GuldTimeline::lineArea() const { return { 0, 0, getWidth(), strip.getY() }; }

int GuldTimeline::xOf (const RecordingWindow& window, std::uint64_t position) const
{
    return (int) std::lround (xOfPosition (window, position, strip.getX(), strip.getWidth()));
}

// The hash covers the folded columns, both selection edges in pixels, the length, the tempo and
// each bookmark's pixel. Any change to these changes what paint would draw.
std::uint64_t GuldTimeline::stripKey (const RecordingWindow& window, std::vector<std::uint8_t>& scratch) const
{
    // FNV-1a over everything the strip shows, in whole pixels.
    constexpr auto noMark = ~std::uint64_t { 0 };
    std::uint64_t h = 14695981039346656037u;
    const auto mix = [&h] (std::uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            h = (h ^ (v & 0xff)) * 1099511628211u;
    };
    const auto firstBlock = window.oldest / GuldRecorder::peakBlock;
    // When written lies in the same peak block as oldest, or earlier, blocks is 0 and no peaks are
    // read.
    const auto blocks = window.written / GuldRecorder::peakBlock > firstBlock ? window.written / GuldRecorder::peakBlock - firstBlock : 0;
    windowPeaks.resize ((size_t) blocks);
    recorder.readPeaks (firstBlock, (int) blocks, windowPeaks.data());
    peakColumns (windowPeaks, window, scratch);
    for (const auto value : scratch)
        h = (h ^ value) * 1099511628211u;
    // An empty selection mixes noMark instead of a pixel, so it cannot hash like a selection at
    // some pixel.
    mix (selection.isEmpty() ? noMark : (std::uint64_t) xOf (window, selection.start));
    mix (selection.isEmpty() ? noMark : (std::uint64_t) xOf (window, selection.end));
    mix (selection.end - selection.start);
    // Tempo is hashed to a tenth: 120.04 and 120.0 give the same key, but 120.1 gives a different
    // one.
    mix ((std::uint64_t) std::llround (recorder.bpm.load() * 10.0)); // the length text's bars, to a tenth
    // A bookmark outside the window still mixes noMark. Its slot keeps its place in the hash, and
    // a mark that leaves the strip changes the key.
    for (int i = 0; bookmarks && i < bookmarkCount; ++i)
    {
        const auto slot = bookmarks (i);
        mix (slot.valid && slot.position >= window.oldest && slot.position <= window.written
                 ? (std::uint64_t) xOf (window, slot.position)
                 : noMark);
    }
    return h;
}

// For a selection that was following, the kept value is dropped and the current last bars are
// taken instead.
void GuldTimeline::restoreSelection (Selection kept, bool byUser)
{
    userSelected = byUser;
    if (byUser)
        selection = kept;
    else
        followRecording();
    repaint();
}

juce::String GuldTimeline::tooltipAt (juce::Point<int> where) const
{
    return strip.contains (where) ? stripTip : juce::String();
}

void GuldTimeline::recall()
{
    // std::max guards a negative bookmarkCount. Without a bookmarks hook every slot is a default
    // BookmarkSlot.
    slots.resize ((size_t) std::max (0, bookmarkCount));
    for (int i = 0; i < (int) slots.size(); ++i)
        slots[(size_t) i] = bookmarks ? bookmarks (i) : BookmarkSlot {};
    // A negative result means no slot qualifies. Then nothing is recalled and no message appears.
    const int slot = recallChoice (slots, selection);
    if (slot < 0)
        return;
    if (onRecall)
        onRecall (slot);
    setMessage (recalledWord);
}

void GuldTimeline::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    messageTime = juce::Time::getMillisecondCounter();
    repaint (lineArea());
}

void GuldTimeline::showSaved (const juce::File& file)
{
    setMessage (savedWord + file.getFileName());
    revealSaved (file);
}

void GuldTimeline::exportSelection (Kind kind, DragOutButton::Delivery done)
{
    // Fifty impatient clicks on a ten-minute selection would write it fifty times over.
    if (exporting[(size_t) kind])
    {
        setMessage (busyWord);
        if (done)
            done (juce::File());
        return;
    }

    ExportRequest request;
    request.start = selection.start;
    request.end = selection.end;
    request.productName = productName;
    // An empty exportFolder falls back to the product's GULD folder.
    request.folder = exportFolder != juce::File() ? exportFolder : guldFolder (productName);
    request.when = juce::Time::getCurrentTime();
    // Named here: the language layer belongs to the message thread.
    juce::StringArray names;
    // Lane names are resolved now, on the message thread. The job only indexes the copied array.
    for (int lane = 0; lane < laneCount; ++lane)
        names.add (laneName ? laneName (lane) : juce::String (lane + 1));

    // The job owns copies of everything it needs. The pending counter is shared, so the job can
    // still decrement it after the window closes. The SafePointer becomes null once the window is
    // gone.
    ExportJob job = [kind, request, names, pending = exportsPending,
                     safe = juce::Component::SafePointer<GuldTimeline> (this),
                     done = std::move (done)] (const std::atomic<bool>& stop, const RecorderAccess& recording) {
        const auto result =
            kind == Kind::wav
                ? exportWav (recording, request, &stop)
                : exportMidi (recording, request, [&names] (int lane) { return names[lane]; }, names.size());
        // The counter drops before the stop check, so waitForExports also ends for a stopped job.
        --*pending;
        // Stopped: the owner closes, and its windows are gone already.
        if (stop.load())
            return;
        // The delivery always comes, written or not: a drag waiting for its file must end.
        juce::MessageManager::callAsync ([safe, kind, done, result] {
            // If the window has closed, done is not called and no flag is cleared.
            if (safe == nullptr)
                return;
            // The flag is cleared here on the message thread, the only thread that reads it.
            safe->exporting[(size_t) kind] = false;
            if (result.problem == ExportProblem::couldNotWrite)
                safe->setMessage (safe->failedWord);
            else if (result.problem == ExportProblem::nothingToWrite)
                safe->setMessage (safe->emptyWord);
            if (done)
                done (result.file);
        });
    };

    // The counter rises before the job is handed out, so waitForExports cannot miss a job that
    // finishes early.
    ++*exportsPending;
    exporting[(size_t) kind] = true;
    // A minute of audio takes longer than a picture to write, so the window never waits for it.
    if (exportRunner)
    {
        exportRunner (std::move (job));
        return;
    }
    // The pool is created at the first export that has no runner. With one thread, WAV and MIDI
    // jobs run one after the other.
    if (exportThread == nullptr)
        exportThread = std::make_unique<juce::ThreadPool> (
            juce::ThreadPoolOptions {}.withThreadName ("GULD export").withNumberOfThreads (1));
    // Without a guard, access passes the recorder to read directly, with nothing held still.
    auto access = recorderGuard ? recorderGuard
                                : RecorderAccess ([&source = recorder] (const auto& read) { read (source); });
    // The stop flag is shared, not read through this, so the job can check it after the window is
    // gone.
    exportThread->addJob ([job = std::move (job), access = std::move (access), stop = stopOwnExports] {
        job (*stop, access);
    });
}

void GuldTimeline::waitForExports()
{
    // Polls every millisecond. Exports on the owner's runner count too, since they share the
    // counter.
    while (exportsPending->load() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

juce::String GuldTimeline::smallLine() const
{
    if (message.isNotEmpty() && juce::Time::getMillisecondCounter() - messageTime < messageMs)
        return message;
    const double rate = recorder.sampleRate();
    // The ring length in whole minutes: 28,800,000 frames at 48,000 Hz show 10.
    const auto minutes = rate > 0.0 ? juce::roundToInt ((double) recorder.capacity() / rate / 60.0) : 0;
    return alwaysOn + " " + juce::String (minutes) + " " + minutesTail;
}

juce::String GuldTimeline::selectionText() const
{
    if (selection.isEmpty() || recorder.sampleRate() <= 0.0)
        return {};
    const double seconds = (double) (selection.end - selection.start) / recorder.sampleRate();
    // Four beats to a bar, 60 s times 4 = 240. At 120 bpm, 8 s gives 4 bars.
    const double bars = recorder.bpm.load() * seconds / 240.0;
    return juce::String (seconds, 1) + juce::String::fromUTF8 (" s  ·  ") + juce::String (bars, 1) + barsWord;
}

void GuldTimeline::resized()
{
    // a is the width inside 10 px side margins, b the height less 16, and c the button height
    // capped at 22.
    const int a = std::max (0, getWidth() - 20), b = std::max (0, getHeight() - 16), c = std::min (b, 22);
    const int count = showMidi ? 4 : 3;
    const int block = std::min (a, showMidi ? 360 : 280);
    const int share = std::min (buttonShare, block / count);
    // The block is right-aligned. At width 500 with MIDI shown: a = 480, block = 360, share = 90,
    // and the first button starts at 132.
    int x = a + 10 - block;
    for (auto* button : { &bookmarkButton, &recallButton, static_cast<juce::TextButton*> (&wavButton),
                          static_cast<juce::TextButton*> (&midiButton) })
    {
        if (button == &midiButton && ! showMidi)
            continue;
        button->setBounds (x + 2, 8, std::max (0, share - 4), c);
        x += share;
    }
    // The strip starts 14 px below the top edge plus the button height and spans the inner width.
    strip = { 10, c + 14, a, std::max (0, b - c - 6) };
    // One column per strip pixel. The overview fold relies on these sizes.
    columns.assign ((size_t) strip.getWidth(), 0);
    probeColumns.assign ((size_t) strip.getWidth(), 0);
}

void GuldTimeline::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the strip clears selecting, so a drag that follows is ignored.
    selecting = strip.contains (e.getPosition());
    if (! selecting)
        return;
    userSelected = true;
    // The pressed position becomes the anchor, and the selection stays empty until the pointer
    // moves.
    anchor = positionAtX (loadWindow(), e.position.x, strip.getX(), strip.getWidth());
    selection = { anchor, anchor };
    repaint();
}

void GuldTimeline::mouseDrag (const juce::MouseEvent& e)
{
    if (! userSelected || ! selecting)
        return;
    const auto window = loadWindow();
    const auto p = positionAtX (window, e.position.x, strip.getX(), strip.getWidth());
    // min and max let a drag run either way from the anchor.
    selection = keptPart ({ std::min (anchor, p), std::max (anchor, p) }, window);
    repaint();
}

void GuldTimeline::mouseDoubleClick (const juce::MouseEvent&)
{
    userSelected = false;
    selecting = false;
    followRecording();
    repaint();
}

void GuldTimeline::paint (juce::Graphics& g)
{
    const auto window = loadWindow();
    // The shown state is stored before drawing, so the timer compares against exactly what this
    // picture shows.
    shownStrip = stripKey (window, columns);
    shownMessage = isMessageShown();
    shownCapacity = window.capacity;

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.background);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (palette.border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    const int titleWidth = std::min (48, getWidth() - 24), lineHeight = std::min (22, getHeight() - 16);
    g.setColour (palette.title);
    g.setFont (juce::FontOptions (14.0f, juce::Font::bold));
    g.drawText (title, 12, 8, std::max (0, titleWidth), std::max (0, lineHeight), juce::Justification::centredLeft,
                false);
    const int lineX = 12 + std::max (0, titleWidth) + 6;
    // The small line stops 8 px short of the first button and may shrink its text to fit.
    const int lineRight = bookmarkButton.getX() - 8;
    g.setColour (palette.smallText);
    g.setFont (juce::FontOptions (10.5f));
    g.drawText (smallLine(), lineX, 8, std::max (0, lineRight - lineX), std::max (0, lineHeight),
                juce::Justification::centredLeft, true);

    if (strip.isEmpty())
        return;
    const auto stripArea = strip.toFloat();
    g.setColour (darker (palette.background));
    g.fillRoundedRectangle (stripArea, 4.0f);

    if (! selection.isEmpty())
    {
        // Whole pixels, so the edges move in steps the timer can tell apart.
        const int left = std::max (strip.getX(), xOf (window, selection.start));
        const int right = std::min (strip.getRight(), xOf (window, selection.end));
        // At least one pixel wide, so a selection narrower than a pixel still shows.
        const auto span = juce::Rectangle<int> (left, strip.getY(), std::max (1, right - left), strip.getHeight());
        g.setColour (palette.selection.withMultipliedAlpha (0.22f));
        g.fillRect (span);
        g.setColour (palette.selection);
        g.fillRect (span.withWidth (1));
        g.fillRect (span.withX (span.getRight() - 1).withWidth (1));
    }

    // The layer order is selection tint, waveform, bookmarks, now-line, and the length text on
    // top.
    paintOverview (g);
    paintBookmarks (g, window);

    g.setColour (palette.nowLine.withMultipliedAlpha (0.5f));
    g.fillRect (strip.getRight() - 1, strip.getY(), 1, strip.getHeight());

    if (! selection.isEmpty())
        paintSelectionLength (g);
}

void GuldTimeline::paintSelectionLength (juce::Graphics& g)
{
    const auto length = selection.end - selection.start;
    const auto bpm = recorder.bpm.load();
    const auto area = strip.reduced (6, 3).toFloat();
    const float height = lengthFont.getHeight() + 2.0f;
    // The text is laid out again only when the length or tempo changes. Otherwise the stored
    // glyphs are drawn.
    if (length != lengthShown.frames || ! juce::exactlyEqual (bpm, lengthShown.bpm))
    {
        // Laid out again only when the length changes: the following selection keeps its length.
        lengthShown.frames = length;
        lengthShown.bpm = bpm;
        lengthShown.glyphs.clear();
        lengthShown.glyphs.addFittedText (lengthFont, selectionText(), area.getX(), area.getY(), area.getWidth(),
                                          height, juce::Justification::centredLeft, 1, 1.0f);
        // The measured text width sizes the dark backing drawn behind it.
        lengthShown.width = lengthShown.glyphs.getBoundingBox (0, -1, true).getRight() - area.getX();
    }
    // A dark backing keeps the figures readable over a loud stretch of the overview.
    g.setColour (darker (palette.background).withAlpha (0.75f));
    g.fillRoundedRectangle (area.getX() - 3.0f, area.getY(), lengthShown.width + 6.0f, height, 3.0f);
    g.setColour (palette.smallText);
    lengthShown.glyphs.draw (g);
}

void GuldTimeline::paintOverview (juce::Graphics& g)
{
    // The columns were folded from the peak bytes by stripKey at the start of this picture.
    const int middle = strip.getCentreY();
    // A peak byte of 255 gives half 0.45 of the strip height: 45 px up and down in a 100 px strip,
    // 90 % in all.
    const float reach = waveformReach * (float) strip.getHeight() / 255.0f;
    g.setColour (palette.waveform);
    for (int k = 0; k < (int) columns.size(); ++k)
    {
        const auto value = columns[(size_t) k];
        if (value == 0)
            continue;
        // Any nonzero peak draws at least 2 px, so quiet stretches stay visible.
        const int half = std::max (1, juce::roundToInt ((float) value * reach));
        g.fillRect (strip.getX() + k, middle - half, 1, 2 * half);
    }
}

void GuldTimeline::paintBookmarks (juce::Graphics& g, const RecordingWindow& window)
{
    if (! bookmarks)
        return;
    g.setColour (palette.bookmark);
    const float top = (float) strip.getY();
    // The triangles are rebuilt in one path each paint and filled once, after every vertical line
    // is drawn.
    marks.clear();
    for (int i = 0; i < bookmarkCount; ++i)
    {
        const auto slot = bookmarks (i);
        // The same window test as stripKey, so the key and the picture agree on which marks show.
        if (! slot.valid || slot.position < window.oldest || slot.position > window.written)
            continue;
        const int x = xOf (window, slot.position);
        const float centre = (float) x + 0.5f;
        marks.addTriangle (centre - bookmarkHalfWidth, top, centre + bookmarkHalfWidth, top, centre,
                           top + bookmarkHeight);
        g.fillRect (x, strip.getY(), 1, strip.getHeight());
    }
    g.fillPath (marks);
}

} // namespace gv
