// The main panel: builds and binds the header and the lanes, refreshes them from the engine's View.
#include "editor/panel/VirlContent.h"

#include "editor/language/Sprak.h"
#include "editor/look/ArmColours.h"
#include "editor/look/Label.h"
#include "engine/EngineParams.h"
#include "plugin/Presets.h"
#include "plugin/VirlProcessor.h"
#include "plugin/standalone/DeviceChoice.h"

namespace vl
{

namespace
{
// Design coordinates; the editor scales the whole panel.
const juce::Rectangle<int> presetBounds { 182, 12, 230, 26 };
// Sits just right of the groove combo; grooveTarget joins the two into one drop area.
const juce::Rectangle<int> egenBounds { 728, 12, 58, 26 };
const juce::Rectangle<int> nextBounds { 812, 10, 176, 36 };
const juce::Rectangle<int> randomBounds { 812, 50, 110, 20 };
const juce::Rectangle<int> undoBounds { 926, 50, 62, 20 };
const juce::Rectangle<int> backBounds { 812, 74, 84, 24 };
const juce::Rectangle<int> counterBounds { 902, 74, 86, 24 };
// The workshop has the same x, top and width as the lane strips, so opening it covers them.
const juce::Rectangle<int> workshopBounds { 8, 106, 784, 416 };
const juce::Rectangle<int> logoBounds { 14, 10, 160, 76 };
const juce::Rectangle<int> boxesBounds { 798, 106, 194, 416 };
const juce::Rectangle<int> timelineBounds { 8, 528, 984, 104 };
// Lane i is placed at y = 106 + 52 × i.
constexpr int laneTop = 106, laneHeight = 52, laneX = 8, laneWidth = 784;
// Both rectangles are grown by this many pixels on every side before they are joined.
constexpr int growGrooveTarget = 4; // a drop just beside the combo still means the groove

struct ComboRow
{
    const char* id;
    juce::Rectangle<int> bounds;
    const char* tooltip;
};

// The order must match the combos array in the constructor, which pairs each row with a combo by
// index.
const std::array<ComboRow, 6> comboRows { {
    { "tonart",
      { 418, 12, 58, 26 },
      "Tonart. Basen och TON-virlen pitchas in i den. Håll en MIDI-ton för att byta live." },
    { "skala", { 482, 12, 104, 26 }, "Skala för TON och BAS." },
    { "dna",
      { 592, 12, 132, 26 },
      "Groove-DNA: mikrotiming, betoning och spökslag från 90/00-talets maskiner och skivbolag." },
    { "bagelangd", { 512, 66, 88, 24 }, "Hur lång Bågen är. 45 min = det långa läget, för hela kvällar." },
    { "ettan", { 606, 66, 88, 24 }, "Hur ofta skeva polymeter-spår nollställs och landar på ettan." },
    { "alder", { 700, 66, 86, 24 }, "Samplarfärg: NY, MJUK 12, GRUS 12 eller VARM." },
} };

struct KnobRow
{
    const char* id;
    const char* caption;
    juce::Colour colour;
    const char* tooltip;
};

// The order must match the knobs array, which pairs each row with a knob by index. Knob i is
// placed at x = 182 + 54 × i, so the sixth starts at 452.
const std::array<KnobRow, 6> knobRows { {
    { "svang", "SVÄNG", ArmColours::sodium, "0 = rakt, 100 = fullt DNA, 120 = lite förbi för extra fylla." },
    { "bage", "BÅGE", ArmColours::cold,
      "0 = statiskt jam. Upp = VIRL kör en lång kurva: intro, topp, break, tillbaka. Tar hellre bort än lägger till." },
    { "glid", "GLID", ArmColours::sodium,
      "Halvstegs-basen: chansen att basen glider ett halvt tonsteg inför ett frasslut." },
    { "skiva", "SKIVA", ArmColours::concrete, "Vinylsus och lätt wow, väldigt diskret." },
    { "band", "BAND", ArmColours::concrete, "Bandmättnad på summan." },
    { "ut", "UT", ArmColours::text, "Utnivå. Golvgarantin håller toppen under -0,3 dBFS." },
} };
// A step of 54 with knobs 52 wide leaves a 2 px gap between knobs.
constexpr int knobX = 182, knobY = 42, knobW = 52, knobH = 58, knobStep = 54;

struct Caption
{
    const char* text;
    juce::Rectangle<int> area;
};
// Each caption has the same x and width as the combo below it and fills the 14 px above it (y 52
// to 66).
const std::array<Caption, 3> captions {
    { { "BÅGENS LÄNGD", { 512, 52, 88, 14 } }, { "ETTAN", { 606, 52, 88, 14 } }, { "ÅLDER", { 700, 52, 86, 14 } } }
};

// The tables hold UTF-8 literals with Å, Ä and Ö, so they are decoded as UTF-8 and not read byte
// by byte as ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

gv::GuldPalette timelinePalette()
{
    return { ArmColours::panel, ArmColours::line,     ArmColours::sodium.withAlpha (0.8f),
             ArmColours::cold,  ArmColours::concrete, ArmColours::text,
             ArmColours::muted, ArmColours::cold };
}

// Sets the id, text, tooltip and bounds only. The caller still has to add the button as a child.
void setUpButton (juce::TextButton& button, const char* id, const char* text, const char* tooltip,
                  juce::Rectangle<int> bounds)
{
    button.setComponentID (id);
    button.setButtonText (utf8 (text));
    button.setTooltip (utf8 (tooltip));
    button.setBounds (bounds);
}
} // namespace

// If there is no "dna" choice parameter, or it has no "EGEN" choice, this returns without doing
// anything.
void selectCustomGroove (juce::AudioProcessorValueTreeState& tree)
{
    auto* groove = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("dna"));
    if (groove == nullptr)
        return;
    const int custom = groove->choices.indexOf ("EGEN");
    if (custom < 0)
        return;
    // The begin and end gesture calls around the change make the host record it as one edit.
    groove->beginChangeGesture();
    // The choice index becomes the parameter's 0 to 1 value. Example: with six choices and EGEN
    // last, index 5 maps to 1.0.
    groove->setValueNotifyingHost (groove->convertTo0to1 ((float) custom));
    groove->endChangeGesture();
}

VirlContent::VirlContent (VirlProcessor& p)
    : processor (p),
      boxes (p),
      workshop (p),
      guld (p.getEngine().recorder, timelinePalette(), [] (const char* text) { return sprak::trU (text); }),
      about (sprak::trU ("VIRL"), sprak::trU ("svarven i Gruvlan") + " · v1.1")
{
    // Children are bound to this parameter tree as they are built.
    auto& tree = processor.parameters();

    logo.setComponentID ("logo");
    logo.setBounds (logoBounds);
    // Shows the about card and brings it to the front without taking keyboard focus.
    logo.onClick = [this] {
        about.setVisible (true);
        about.toFront (false);
    };
    addAndMakeVisible (logo);

    buildPresetBox();

    // The same order as comboRows: key, scale, groove, arc length, the one (ETTAN) and age.
    std::array<ParamCombo*, 6> combos { &keyCombo, &scaleCombo, &grooveCombo, &arcLengthCombo, &oneCombo, &ageCombo };
    for (size_t i = 0; i < combos.size(); ++i)
    {
        auto& combo = *combos[i];
        combo.setComponentID (comboRows[i].id);
        combo.attach (tree, comboRows[i].id);
        combo.setTooltip (utf8 (comboRows[i].tooltip));
        combo.setBounds (comboRows[i].bounds);
        addAndMakeVisible (combo);
    }

    setUpButton (egenButton, "egen", "EGEN…", "Dra in eller välj ett trumloop: VIRL plockar ut dess sväng till EGEN.",
                 egenBounds);
    egenButton.onClick = [this] { chooseGroove(); };
    addAndMakeVisible (egenButton);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto& row = knobRows[i];
        knob.setComponentID (row.id);
        knob.attach (tree, row.id, utf8 (row.caption));
        knob.slider.setColour (juce::Slider::rotarySliderFillColourId, row.colour);
        knob.slider.setTooltip (utf8 (row.tooltip));
        knob.setBounds (knobX + knobStep * (int) i, knobY, knobW, knobH);
        addAndMakeVisible (knob);
    }

    setUpButton (nextButton, "nasta", "NÄSTA",
                 "Ny variant av allt, med samma känsla. Frysta spår står kvar och ger känslan (ARV).", nextBounds);
    nextButton.setColour (juce::TextButton::buttonColourId, ArmColours::sodium);
    nextButton.setColour (juce::TextButton::textColourOffId, ArmColours::ground);
    // Each NÄSTA asks for a fresh seed, so two clicks post two different variants; TILLBAKA needs
    // no seed.
    nextButton.onClick = [this] { processor.postToEngine ({ NextAll, 0, processor.nextVariantSeed(), 0 }); };

    setUpButton (backButton, "tillbaka", "TILLBAKA", "Stega bakåt genom de 16 senaste varianterna. Inget går förlorat.",
                 backBounds);
    backButton.onClick = [this] { processor.postToEngine ({ Back, 0, 0, 0 }); };

    setUpButton (randomButton, "slumpa", "SLUMPA ALLT",
                 "Slumpa allt: tonart, groove, färg och alla spår, inom gränser som låter bra. ÅNGRA tar tillbaka.",
                 randomBounds);
    randomButton.setColour (juce::TextButton::buttonColourId, ArmColours::sodium.withAlpha (0.3f));
    randomButton.onClick = [this] { processor.randomiseAll(); };

    setUpButton (undoButton, "angra", "ÅNGRA", "Tillbaka till hur det var före senaste slumpen eller presetet.",
                 undoBounds);
    undoButton.onClick = [this] { processor.undo(); };
    // Starts disabled when there is nothing to undo; refresh keeps this up to date.
    undoButton.setEnabled (processor.getUndoDepth() > 0);

    for (auto* button : { &nextButton, &backButton, &randomButton, &undoButton })
        addAndMakeVisible (*button);

    for (int i = 0; i < numLanes; ++i)
    {
        auto& strip = lanes[(size_t) i];
        // Each strip's open callback opens the shared workshop for the lane that asked.
        strip = std::make_unique<LaneStrip> (processor, i, [this] (int lane) { workshop.openFor (lane); });
        strip->setComponentID ("lane" + juce::String (i));
        strip->setBounds (laneX, laneTop + laneHeight * i, laneWidth, laneHeight);
        addAndMakeVisible (*strip);
    }

    boxes.setComponentID ("boxes");
    boxes.setBounds (boxesBounds);
    addAndMakeVisible (boxes);
    guld.setComponentID ("guld");
    guld.setBounds (timelineBounds);
    // The hooks are set before the timeline is shown, so it never calls one that is still empty.
    installTimelineHooks();
    addAndMakeVisible (guld);

    workshop.setComponentID ("workshop");
    workshop.setBounds (workshopBounds);
    // Workshop, about card and no-sound card are added hidden, each later than the lanes, so each
    // covers them when shown. The no-sound card is added last and sits above the other two.
    addChildComponent (workshop);
    about.setComponentID ("about");
    about.setBounds (0, 0, designWidth, designHeight);
    addChildComponent (about);
    noSound.setComponentID ("ingetljud");
    noSound.setBounds (0, 0, designWidth, designHeight);
    // Runs the standalone app's retry hook when there is one, then checks the device again to show
    // or hide the card.
    noSound.onTryAgain = [this] {
        if (auto& again = standalone::deviceHooks().tryAgain)
            again();
        showWhetherSoundComesOut();
    };
    addChildComponent (noSound);
    // The first check is made here, so a dead device is reported before the first timer tick.
    showWhetherSoundComesOut();

    barCounter = counterBounds;
    barWord = sprak::trU ("TAKT ");
    stopWord = sprak::trU ("STOPP");
    counterTip = sprak::trU ("Takträknaren: takten som spelas nu. Fyllningen visar hur högt Bågen står.");
    // counterText is still empty here, so this first call always builds the counter's text.
    updateCounter();

    startTimer (viewIntervalMs);
}

// The timer is stopped before any members are destroyed.
VirlContent::~VirlContent() { stopTimer(); }

// A workshop lane of -1 means the workshop was closed.
PanelMemory VirlContent::remember() const
{
    return { guld.getSelection(), guld.isUserSelected(), workshop.isVisible() ? workshop.getLane() : -1 };
}

void VirlContent::restore (const PanelMemory& memory)
{
    guld.restoreSelection (memory.selection, memory.userSelected);
    if (memory.workshopLane >= 0)
        workshop.openFor (memory.workshopLane);
}

// The about card is checked before the workshop, and at most one overlay closes per call. The
// no-sound card is never closed here. The result tells whether anything was closed.
bool VirlContent::closeOverlay()
{
    for (auto* overlay : std::initializer_list<juce::Component*> { &about, &workshop })
    {
        if (overlay->isVisible())
        {
            overlay->setVisible (false);
            return true;
        }
    }
    return false;
}

juce::String VirlContent::tooltipAt (juce::Point<int> where) const
{
    return barCounter.contains (where) ? counterTip : juce::String();
}

void VirlContent::installTimelineHooks()
{
    auto& engine = processor.getEngine();
    guld.productName = sprak::trU ("VIRL");
    // Out-of-range lanes are clamped, so laneName (-1) gives the first lane's name.
    guld.laneName = [] (int lane) { return sprak::trU (laneName[(size_t) juce::jlimit (0, numLanes - 1, lane)]); };
    guld.laneCount = numLanes;
    guld.bookmarkCount = Engine::bookmarkSlots;
    // Each call reads the slot's atomic position and valid flag as they are now. i is clamped, so
    // -1 reads slot 0.
    guld.bookmarks = [&engine] (int i) {
        const auto slot = (size_t) juce::jlimit (0, Engine::bookmarkSlots - 1, i);
        return gv::BookmarkSlot { engine.bookmarkPosition[slot].load(), engine.bookmarkValid[slot].load() };
    };
    guld.onBookmark = [this] { processor.setBookmark(); };
    // The slot travels in the message's fourth field.
    guld.onRecall = [this] (int slot) { processor.postToEngine ({ RecallBookmark, 0, 0, slot }); };
    // Exports run on the processor's export thread, so closing the window never waits for one; the
    // processor hands each its way to the recording, which keeps the recorder's size still while a
    // slice is copied.
    guld.exportRunner = [&owner = processor] (gv::ExportJob job) { owner.runExport (std::move (job)); };
}

// A preset's item id is its list index + 1, since a ComboBox treats id 0 as nothing selected.
// Presets with an empty name are skipped but still take up their index, so id - 1 always points
// back into the list.
void VirlContent::buildPresetBox()
{
    presetBox.setComponentID ("preset");
    presetBox.setTextWhenNothingSelected ("PRESET");
    juce::String family;
    const auto& list = presets();
    for (int k = 0; k < (int) list.size(); ++k)
    {
        const auto& preset = list[(size_t) k];
        // A heading is added only when the family changes to a non-empty one, so the list is
        // expected to keep each family's presets together.
        if (preset.family != family)
        {
            family = preset.family;
            if (family.isNotEmpty())
                presetBox.addSectionHeading (family);
        }
        if (preset.name.isNotEmpty())
            presetBox.addItem (preset.name, k + 1);
    }
    presetBox.onChange = [this] {
        if (const int id = presetBox.getSelectedId(); id >= 1)
            processor.applyPreset (id - 1);
    };
    // The current preset is selected without notification, so onChange does not apply it a second
    // time.
    shownPreset = processor.getCurrentPreset();
    if (shownPreset >= 0)
        presetBox.setSelectedId (shownPreset + 1, juce::dontSendNotification);
    presetBox.setBounds (presetBounds);
    addAndMakeVisible (presetBox);
}

// Example: groove {592,12,132,26} grows to {588,8,140,34} and EGEN to {724,8,66,34}; their union
// is {588,8,202,34}.
juce::Rectangle<int> VirlContent::grooveTarget() const
{
    const auto grow = [] (juce::Rectangle<int> r) { return r.expanded (growGrooveTarget); };
    return grow (grooveCombo.getBounds()).getUnion (grow (egenButton.getBounds()));
}

void VirlContent::useDrumLoop (const juce::File& loop)
{
    if (! loop.existsAsFile())
        return;
    // The processor outlives this panel (a language switch replaces it), so the answer goes there.
    auto& tree = processor.parameters();
    // The callback holds the tree directly and the panel only through a SafePointer. Selecting
    // EGEN works even after the panel is gone; the "no groove" notice appears only while the panel
    // still exists.
    processor.extractGrooveFrom (loop, [&tree, safe = juce::Component::SafePointer<VirlContent> (this)] (bool taken) {
        if (taken)
            selectCustomGroove (tree);
        else if (safe != nullptr)
            safe->boxes.setNotice (sprak::trU ("ingen groove i loopen"));
    });
}

void VirlContent::chooseGroove()
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    // The chooser is kept in a member so it stays alive until its async callback runs. A new
    // choice replaces the earlier chooser.
    chooser = std::make_unique<juce::FileChooser> (sprak::tr (utf8 ("Välj ett trumloop")), music,
                                                   "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3");
    juce::Component::SafePointer<VirlContent> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc) {
                              // The panel may already be gone when the chooser answers.
                              if (safe == nullptr)
                                  return;
                              const auto file = fc.getResult();
                              if (file.existsAsFile())
                                  safe->useDrumLoop (file);
                          });
}

void VirlContent::refresh()
{
    // readView reports whether a new snapshot arrived. Lanes, boxes and counter are updated only
    // then; the preset, undo and device checks below run on every call.
    const bool fresh = processor.getEngine().readView ([this] (const View& v) { view = v; });
    if (fresh)
    {
        for (auto& strip : lanes)
            strip->setView (view);
        boxes.setView (view);
        updateCounter();
    }

    // Asking the box for its selection walks its menu and allocates: compare with what it was given.
    if (const int p = processor.getCurrentPreset(); p >= 0 && p != shownPreset)
    {
        // A negative current preset changes nothing, so the last preset shown stays selected.
        shownPreset = p;
        if (presetBox.getSelectedId() != p + 1)
            presetBox.setSelectedId (p + 1, juce::dontSendNotification);
    }
    undoButton.setEnabled (processor.getUndoDepth() > 0);
    showWhetherSoundComesOut();
}

void VirlContent::showWhetherSoundComesOut()
{
    // Only the standalone app answers; inside a host the question does not arise.
    const auto& isOpen = standalone::deviceHooks().isOpen;
    // The card shows only when the hook exists and reports that no device is open.
    const bool silent = isOpen && ! isOpen();
    // Nothing happens unless visibility has to change, so refresh can call this on every tick.
    if (silent == noSound.isVisible())
        return;
    noSound.setVisible (silent);
    if (silent)
        noSound.toFront (false);
}

void VirlContent::updateCounter()
{
    // The fill spans the counter's inner width times the arc level: width 86 at level 0.5 gives 40
    // px.
    const int fill = juce::jmax (0, (int) ((float) (barCounter.getWidth() - 6) * view.arcLevel));
    // While stopped, the bar number does not matter, so a bar change alone does not count as a
    // change of words.
    const bool wordsChanged = view.playing != counterPlaying || (view.playing && view.bar != counterBar);
    if (! wordsChanged && fill == counterFill && counterText.isNotEmpty())
        return;
    counterPlaying = view.playing;
    counterBar = view.bar;
    counterFill = fill;
    if (wordsChanged || counterText.isEmpty())
        counterText = view.playing ? barWord + juce::String (view.bar + 1) : stopWord;
    repaint (barCounter);
}

void VirlContent::paint (juce::Graphics& g)
{
    g.fillAll (ArmColours::ground);

    // Only captions the dirty region touches are drawn again.
    for (const auto& caption : captions)
        if (g.clipRegionIntersects (caption.area))
            label (g, caption.area, utf8 (caption.text), ArmColours::muted, 9.5f, juce::Justification::centredLeft);

    // Everything below paints the counter, so nothing more is drawn when the counter lies outside
    // the dirty region.
    if (! g.clipRegionIntersects (barCounter))
        return;
    const auto box = barCounter.toFloat();
    g.setColour (ArmColours::raised);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (ArmColours::cold.withAlpha (0.8f));
    g.fillRoundedRectangle (box.getX() + 3.0f, box.getY() + 3.0f, (float) counterFill,
                            juce::jmax (0.0f, box.getHeight() - 6.0f), 3.0f);
    // The text is inset 6 px on each side and drawn in the ground colour over the fill.
    label (g,
           { barCounter.getX() + 6, barCounter.getY(), juce::jmax (0, barCounter.getWidth() - 12),
             barCounter.getHeight() },
           counterText, ArmColours::ground, 10.0f, juce::Justification::centred);
}

} // namespace vl
