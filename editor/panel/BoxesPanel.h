// The boxes panel: how much material each box holds, feeding the library, the radio and the ghost's source.
#pragma once

#include "editor/controls/DiceButton.h"
#include "editor/controls/MiniKnob.h"
#include "editor/controls/ParamCombo.h"
#include "editor/controls/ParamToggle.h"
#include "engine/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VirlProcessor;

namespace vl
{

class BoxesPanel : public juce::Component, public juce::TooltipClient
{
public:
    static constexpr int boxRows = 6; // KLICK, TICK, RÖST, TON, BRUS and the ghost box
    static constexpr juce::uint32 noticeMs = 4000;

    // Message thread, like everything here.
    explicit BoxesPanel (VirlProcessor& processor);
    ~BoxesPanel() override;

    // A fresh engine snapshot (about 30 a second). Repaints only when a count or the status changed.
    void setView (const View& fresh);

    // The load chooser's answer: every path, in order, in one call to addToLibrary; none when cancelled.
    void takeChosen (const juce::Array<juce::File>& results);
    // Files and folders chosen or dropped: "hackar…" while they are looked through, then a word on
    // any that could not be read.
    void addFiles (const juce::StringArray& paths);
    // A short message in the status line for a few seconds (already in the active language).
    void setNotice (const juce::String& text);
    // HÄMTA VALMA: VALMA's last saved sound into the ghost box, or a word that there is none.
    void fetchValma();

    // The status line as it stands after the last setView (or refreshStatus).
    const juce::String& getStatus() const { return status; }
    void refreshStatus();

    // One tick per 10 chips, at most 40.
    static int ticksFor (int chips);
    // The tick's height as a fraction of its band: the same box always shows the same skyline.
    static float tickHeight (int k);

    juce::Rectangle<int> getBoxList() const { return boxList; }
    juce::Rectangle<int> getStatusArea() const { return statusArea; }
    const View& getView() const { return view; }

    // The box rows' tip, where the pointer rests on them.
    juce::String tooltipAt (juce::Point<int> where) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void chooseFiles();
    void paintBoxRow (juce::Graphics& g, int box, juce::Rectangle<int> row);

    VirlProcessor& processor;
    View view;
    juce::TextButton loadButton, factoryButton, clearButton, fetchButton;
    DiceButton die { "slump" };
    ParamToggle radioToggle;
    ParamCombo radioRate, ghostSource;
    MiniKnob channel;
    juce::Rectangle<int> boxList, statusArea, ghostTitle;
    std::unique_ptr<juce::FileChooser> chooser;

    // What the status line is made of; its text is rebuilt only when one of these changes.
    struct StatusKey
    {
        bool busy = false;
        int files = -1;
        int unreadable = 0;
        bool live = false;
        bool notice = false;
        bool operator== (const StatusKey&) const = default;
    };
    StatusKey statusKey;
    juce::String status;
    juce::String notice;
    juce::uint32 noticeTime = 0;
    juce::String choppingWord, filesWord, factoryWord, valmaMark, unreadableWord, rowsTip;
};

} // namespace vl
