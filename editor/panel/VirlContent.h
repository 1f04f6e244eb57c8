// The main panel at its 1000 × 640 design size: header controls, variant buttons, lane strips, workshop,
// boxes panel, GULD timeline, logo and about card.
#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/ParamCombo.h"
#include "editor/panel/AboutOverlay.h"
#include "editor/panel/BoxesPanel.h"
#include "editor/panel/LaneStrip.h"
#include "editor/panel/Logo.h"
#include "editor/panel/NoSoundNotice.h"
#include "editor/panel/Workshop.h"
#include "engine/View.h"
#include "family/GuldTimeline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VirlProcessor;

namespace vl
{

// What a rebuild in the other language carries over: the GULD selection and whether it follows the
// recording, and the lane the workshop is open for (-1: closed).
struct PanelMemory
{
    gv::Selection selection;
    bool userSelected = false;
    int workshopLane = -1;
};

class VirlContent : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 640;
    static constexpr int viewIntervalMs = 33; // 30 pictures a second

    // Message thread. Builds every control bound to its parameter; starts the view timer.
    explicit VirlContent (VirlProcessor& processor);
    ~VirlContent() override;

    // Where a dropped drum loop becomes the EGEN groove: the groove combo and EGEN…, grown by 4.
    juce::Rectangle<int> grooveTarget() const;
    // Message thread: hands a drum loop to the groove extraction; EGEN is selected when it takes.
    void useDrumLoop (const juce::File& loop);

    // Message thread: one view tick, also what the timer runs.
    void refresh();

    PanelMemory remember() const;
    void restore (const PanelMemory& memory);
    // Esc: hides the about card, else the workshop. False when neither was open.
    bool closeOverlay();

    // The bar counter's tip, where the pointer rests on it (it is painted, not a component).
    juce::String tooltipAt (juce::Point<int> where) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    const View& getView() const { return view; }
    juce::Rectangle<int> getBarCounter() const { return barCounter; }
    const juce::String& getCounterText() const { return counterText; }
    int getCounterFill() const { return counterFill; }
    Workshop& getWorkshop() { return workshop; }
    BoxesPanel& getBoxes() { return boxes; }
    gv::GuldTimeline& getTimeline() { return guld; }
    Logo& getLogo() { return logo; }
    AboutOverlay& getAbout() { return about; }
    NoSoundNotice& getNoSoundNotice() { return noSound; }
    LaneStrip& getLane (int i) { return *lanes[(size_t) i]; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { refresh(); }
    void chooseGroove();
    void buildPresetBox();
    void updateCounter();
    void installTimelineHooks();
    void showWhetherSoundComesOut();

    VirlProcessor& processor;
    View view;
    Logo logo;
    juce::ComboBox presetBox;
    ParamCombo keyCombo, scaleCombo, grooveCombo, arcLengthCombo, oneCombo, ageCombo;
    juce::TextButton egenButton, nextButton, backButton, randomButton, undoButton;
    std::array<Knob, 6> knobs;
    std::array<std::unique_ptr<LaneStrip>, 8> lanes;
    BoxesPanel boxes;
    Workshop workshop;
    gv::GuldTimeline guld;
    AboutOverlay about;
    NoSoundNotice noSound;
    juce::Rectangle<int> barCounter;
    std::unique_ptr<juce::FileChooser> chooser;
    int shownPreset = -1;

    // The counter repaints only when its words or its arc fill change.
    juce::String counterText;
    juce::String barWord, stopWord, counterTip;
    bool counterPlaying = false;
    std::int64_t counterBar = -1;
    int counterFill = -1;
};

// Message thread: makes the groove choice the custom one, as a host-notified change.
void selectCustomGroove (juce::AudioProcessorValueTreeState& tree);

} // namespace vl
