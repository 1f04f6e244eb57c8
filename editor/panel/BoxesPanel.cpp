// The boxes panel: its controls and their bindings, the box skylines and the status line.
#include "editor/panel/BoxesPanel.h"

#include "editor/language/Sprak.h"
#include "editor/look/ArmColours.h"
#include "editor/look/Label.h"
#include "family/BoxName.h"
#include "plugin/VirlProcessor.h"

#include <cmath>

namespace vl
{

namespace
{
// ticksFor caps at this value, and paintBoxRow divides every track into this many slots. A full
// track is therefore exactly 40 ticks.
constexpr int maxTicks = 40; // 391 chips or more fill the track
// There is one tick per started ten chips: 1 chip gives 1 tick, 10 give 1 and 11 give 2.
constexpr int chipsPerTick = 10;
// The box list's 156-pixel cap in resized is six rows of this height.
constexpr int rowHeight = 26;

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// IDs stay untranslated so they are the same in every language, while the text and tooltip go
// through trU.
void setUpButton (juce::TextButton& button, const char* id, const char* text, const char* tooltip)
{
    button.setComponentID (id);
    button.setButtonText (sprak::trU (text));
    button.setTooltip (sprak::trU (tooltip));
}
} // namespace

// Binds each control to the processor's parameter tree by ID and caches the translated status
// words. refreshStatus only joins these cached words, and they stay fixed for this panel's
// lifetime.
BoxesPanel::BoxesPanel (VirlProcessor& p) : processor (p)
{
    auto& tree = processor.parameters();

    setUpButton (loadButton, "ladda", "LADDA LJUD…",
                 "Välj filer eller hela mappar. Du kan också dra in dem var som helst i fönstret.");
    loadButton.onClick = [this] { chooseFiles(); };
    setUpButton (factoryButton, "fabrik", "FABRIK", "Tillbaka till det inbyggda råmaterialet.");
    factoryButton.onClick = [this] {
        processor.queueFactoryBank();
        refreshStatus(); // "hackar…" while the factory builds
        repaint (statusArea);
    };
    setUpButton (clearButton, "rensa", "RENSA", "Töm biblioteket.");
    clearButton.onClick = [this] {
        processor.clearLibrary();
        refreshStatus();
    };
    setUpButton (fetchButton, "hamta", "HÄMTA VALMA",
                 "Läs in VALMAs senast sparade ljud som spöken (om RINGLAN inte når fram direkt).");
    fetchButton.onClick = [this] { fetchValma(); };

    die.setComponentID ("nytt");
    die.accent = ArmColours::cold;
    die.setTooltip (
        sprak::trU ("Nya virl: hackar en slumpad fil ur ditt bibliotek, eller räknar fram nytt fabriksmaterial."));
    die.onClick = [this] {
        processor.newMaterial();
        refreshStatus();
    };

    radioToggle.setButtonText ("RADIO");
    radioToggle.setComponentID ("radio");
    radioToggle.setTooltip (
        sprak::trU ("Radiosökaren vrider själv: byter källfil ur ditt bibliotek med jämna mellanrum."));
    radioToggle.attach (tree, "radio");

    radioRate.setComponentID ("radiotakt");
    radioRate.attach (tree, "radiotakt");

    ghostSource.setComponentID ("spokekalla");
    ghostSource.attach (tree, "spokekalla");
    ghostSource.setTooltip (
        sprak::trU ("Var spöket hämtar sina virl: ditt eget utljud, VALMA via RINGLAN, eller båda."));

    channel.setComponentID ("ringlakanal");
    channel.attach (tree, "ringlakanal", sprak::trU ("KANAL"));
    // The channel knob's value arc takes box 5's colour, the ghost box in ArmColours::box.
    channel.slider.setColour (juce::Slider::rotarySliderFillColourId, ArmColours::box (5));

    for (auto* c : std::initializer_list<juce::Component*> { &loadButton, &factoryButton, &radioToggle, &radioRate,
                                                             &clearButton, &ghostSource, &channel, &fetchButton, &die })
        addAndMakeVisible (*c);

    choppingWord = sprak::trU ("hackar…");
    filesWord = sprak::trU (" filer");
    factoryWord = sprak::trU ("fabriksljud");
    valmaMark = sprak::trU ("  ·  VALMA ✓");
    unreadableWord = sprak::trU (" oläsbara");
    rowsTip = sprak::trU ("Hur många virl varje låda har: ett streck per tio.");
    // This fills status before the first paint, so the status strip is never blank before setView
    // runs.
    refreshStatus();
}

BoxesPanel::~BoxesPanel() = default;

// Example: zero or negative chips give 0 ticks, 25 give 3 and 500 give 40.
int BoxesPanel::ticksFor (int chips)
{
    if (chips <= 0)
        return 0;
    // Adding chipsPerTick − 1 before dividing rounds up, so a partly filled ten still gets its
    // tick.
    return std::min (maxTicks, (chips + chipsPerTick - 1) / chipsPerTick);
}

float BoxesPanel::tickHeight (int k) { return 0.35f + 0.06f * (float) ((37 * k) % 11); }

// Only the parts that changed are repainted: the box list when any count differs, and the status
// strip when its key changes.
void BoxesPanel::setView (const View& fresh)
{
    const bool countsChanged = fresh.boxCount != view.boxCount;
    view = fresh;
    const auto before = statusKey;
    refreshStatus();
    if (countsChanged)
        repaint (boxList);
    // StatusKey is compared only with ==, hence the negation.
    if (! (statusKey == before))
        repaint (statusArea);
}

// Builds a key from the processor's state and rebuilds the text only when that key changes. The
// priority is busy, then notice, then file count, then the factory word.
void BoxesPanel::refreshStatus()
{
    StatusKey key;
    key.busy = processor.radioJobsPending() > 0 || processor.materialJobsPending() > 0
            || processor.libraryJobsPending() > 0;
    key.files = processor.libraryCount();
    key.unreadable = processor.unreadableCount();
    key.live = processor.isRingLive();
    // A notice counts only for noticeMs after setNotice. The first refresh after that drops it and
    // brings back the normal status.
    key.notice = notice.isNotEmpty() && juce::Time::getMillisecondCounter() - noticeTime < noticeMs;
    // The isNotEmpty test forces the first build, when a default key may already equal the fresh
    // one.
    if (key == statusKey && status.isNotEmpty())
        return;
    statusKey = key;

    // Built only when something it says changed: the tick itself allocates nothing.
    if (key.busy)
        status = choppingWord;
    else if (key.notice)
        status = notice;
    else if (key.files > 0)
        status = juce::String (key.files) + filesWord;
    else
        status = factoryWord;
    // The unreadable count is added only to the file-count or factory line, while a busy or notice
    // line stands alone. Example: 12 files, 2 unreadable and a live ring give "12 filer  ·  2
    // oläsbara  ·  VALMA ✓" in Swedish.
    if (key.unreadable > 0 && ! key.busy && ! key.notice)
        status += "  ·  " + juce::String (key.unreadable) + unreadableWord;
    if (key.live)
        status += valmaMark;
}

// The notice is timestamped and the strip repainted at once. It stays up only while refreshStatus
// finds it younger than noticeMs.
void BoxesPanel::setNotice (const juce::String& text)
{
    notice = text;
    noticeTime = juce::Time::getMillisecondCounter();
    refreshStatus();
    repaint (statusArea);
}

// The chooser is kept in a member because launchAsync returns at once and the FileChooser must
// outlive its dialog. The SafePointer drops the results if the panel is deleted first.
void BoxesPanel::chooseFiles()
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    chooser = std::make_unique<juce::FileChooser> (sprak::tr (utf8 ("Välj ljudfiler eller mappar")), music,
                                                   "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
    const auto modes = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
        | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems;
    chooser->launchAsync (modes,
                          [safe = juce::Component::SafePointer<BoxesPanel> (this)] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->takeChosen (fc.getResults());
                          });
}

// A cancelled dialog gives an empty array, and nothing is added.
void BoxesPanel::takeChosen (const juce::Array<juce::File>& results)
{
    if (results.isEmpty())
        return;
    juce::StringArray paths;
    for (const auto& file : results)
        paths.add (file.getFullPathName());
    addFiles (paths);
}

// The processor's callback may arrive after the panel is gone, hence the SafePointer. A batch
// where nothing was added but some files failed shows a timed notice such as "3 oläsbara"; any
// other result just refreshes the status.
void BoxesPanel::addFiles (const juce::StringArray& paths)
{
    processor.addToLibrary (paths, [safe = juce::Component::SafePointer<BoxesPanel> (this)] (
                                       VirlProcessor::LibraryAddition addition) {
        if (safe == nullptr)
            return;
        if (addition.added == 0 && addition.unreadable > 0)
            safe->setNotice (juce::String (addition.unreadable) + safe->unreadableWord);
        else
        {
            safe->refreshStatus();
            safe->repaint (safe->statusArea);
        }
    });
    refreshStatus(); // "hackar…" while the files are looked through
    repaint (statusArea);
}

// processor.fetchValma reports whether a job started. If none did, the notice says there is no
// file; otherwise the callback's flag picks the success or the unreadable notice.
void BoxesPanel::fetchValma()
{
    const bool started = processor.fetchValma ([safe = juce::Component::SafePointer<BoxesPanel> (this)] (bool cut) {
        if (safe != nullptr)
            safe->setNotice (sprak::trU (cut ? "spöken från VALMA" : "VALMA oläsbar"));
    });
    if (! started)
        setNotice (sprak::trU ("ingen VALMA-fil"));
    else
        refreshStatus(); // "hackar…" while it is cut
    repaint (statusArea);
}

// Only the box list has a tooltip, and an empty string elsewhere means no tooltip.
juce::String BoxesPanel::tooltipAt (juce::Point<int> where) const
{
    return boxList.contains (where) ? rowsTip : juce::String();
}

// Lays out fixed pixel rows at y 192, 220, 248, 280, 294 and 342, clamping widths at zero so a
// narrow panel gets empty bounds. Example at width 300: W is 280 and g is 160, so load is 156 wide
// and factory sits at x 172, 116 wide.
void BoxesPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int W = std::max (0, w - 20);
    die.setBounds (w - 34, 6, 22, 22);
    // The list is capped at 156 pixels and also shrinks to h − 38 on short panels, never below
    // zero.
    boxList = { 10, 30, W, std::max (0, std::min (156, h - 16 - 22)) };

    const int g = std::min (W, W / 2 + 20);
    loadButton.setBounds (12, 192, std::max (0, g - 4), 24);
    factoryButton.setBounds (12 + g, 192, std::max (0, W - g - 4), 24);

    const int narrow = std::min (W, 70);
    radioToggle.setBounds (12, 220, std::max (0, narrow - 4), 24);
    radioRate.setBounds (12 + narrow, 220, std::max (0, W - narrow - 4), 24);
    clearButton.setBounds (12, 248, std::max (0, narrow - 4), 24);
    statusArea = { 10 + narrow, 248, std::max (0, W - narrow), 24 };

    ghostTitle = { 10, 280, W, 14 };
    const int knob = std::min (W, 46);
    channel.setBounds (10 + W - knob, 294, knob, 44);
    // (44 − 24) / 2 centres the 24-pixel combo box against the 44-pixel knob beside it.
    ghostSource.setBounds (12, 294 + (44 - 24) / 2, std::max (0, W - knob - 4), 24);
    fetchButton.setBounds (12, 342, std::max (0, W - 4), 24);
}

void BoxesPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (ArmColours::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (ArmColours::line);
    g.drawRoundedRectangle (
        juce::Rectangle<float> (0.5f, 0.5f, (float) std::max (0, w - 1), (float) std::max (0, h - 1)), 6.0f, 1.0f);

    label (g, { 12, 8, std::max (0, w - 24), std::max (0, std::min (16, h - 16)) }, utf8 ("LÅDOR"), ArmColours::text,
           13.0f, juce::Justification::centredLeft);

    auto rows = boxList;
    // Each row takes up to rowHeight from what is left of the list. Once the list runs out, later
    // rows get zero height and their ticks and labels collapse.
    for (int b = 0; b < boxRows; ++b)
        paintBoxRow (g, b, rows.removeFromTop (std::min (rowHeight, rows.getHeight())));

    label (g, ghostTitle, utf8 ("SPÖKETS KÄLLA · RINGLAN"), ArmColours::muted, 9.0f, juce::Justification::centredLeft);
    // Already in the active language. Squeezed rather than cut: "fabriksljud  ·  VALMA ✓" is wider
    // than its 104 units, and cut short it would lose the very mark it is there to show.
    g.setColour (ArmColours::muted);
    g.setFont (juce::FontOptions (9.5f, juce::Font::bold));
    g.drawFittedText (status, statusArea.withTrimmedLeft (4), juce::Justification::centredRight, 1, 0.7f);
}

// The name gets up to 58 pixels on the left and the count up to 34 on the right, with the track
// between them. On a narrow row the name is served first, then the count.
void BoxesPanel::paintBoxRow (juce::Graphics& g, int box, juce::Rectangle<int> row)
{
    const int y = row.getY() + 3, bh = std::max (0, row.getHeight() - 6);
    const int lx = row.getX(), lw = row.getWidth();
    const int nw = std::min (lw, 58), cw = std::min (lw - nw, 34);
    const auto colour = ArmColours::box (box);
    const int count = view.boxCount[(size_t) box];

    // Boxes 0..4 take their names from gv::boxName, and any other index is labelled SPÖKE. Both
    // names are translated inside label.
    label (g, { lx, y, nw, bh }, box < 5 ? utf8 (gv::boxName (box)) : utf8 ("SPÖKE"), colour, 10.0f,
           juce::Justification::centredLeft);
    label (g, { lx + lw - cw, y, cw, bh }, juce::String (count), ArmColours::text, 10.0f,
           juce::Justification::centredRight);

    const auto track = juce::Rectangle<float> ((float) (lx + nw), (float) y, (float) (lw - nw - cw), (float) bh);
    g.setColour (ArmColours::ground);
    g.fillRoundedRectangle (track, 3.0f);

    // Slots are always a fortieth of the track, so ticks grow rightward as the count rises and
    // never rescale.
    const float step = track.getWidth() / (float) maxTicks;
    g.setColour (colour.withAlpha ((juce::uint8) 0xbf));
    for (int k = 0; k < ticksFor (count); ++k)
    {
        const float height = tickHeight (k) * (float) bh;
        // Each tick is at least 1 pixel wide and otherwise one pixel narrower than its slot,
        // leaving a gap between neighbours.
        g.fillRect (juce::Rectangle<float> (track.getX() + (float) k * step + 0.5f, track.getBottom() - height,
                                            std::max (1.0f, step - 1.0f), height));
    }
}

} // namespace vl
