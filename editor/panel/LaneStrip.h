// One lane's strip: its everyday controls and a live picture of its pattern around the playhead.
#pragma once

#include "editor/controls/DiceButton.h"
#include "editor/controls/MiniKnob.h"
#include "editor/controls/ParamToggle.h"
#include "engine/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class VirlProcessor;

namespace vl
{

class LaneStrip : public juce::Component, public juce::TooltipClient, private juce::Button::Listener
{
public:
    // Message thread. onOpen opens the workshop for this lane.
    LaneStrip (VirlProcessor& processor, int lane, std::function<void (int)> onOpen);
    ~LaneStrip() override;

    // Message thread: a fresh engine snapshot. Repaints the picture only when what it shows changed.
    void setView (const View& fresh);

    juce::Rectangle<int> getPatternArea() const { return patternArea; }
    const View& getView() const { return view; }

    // The pattern area's tip, where the pointer rests on it.
    juce::String tooltipAt (juce::Point<int> where) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    // A click on the pattern opens the workshop, like the lane's name.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void buttonClicked (juce::Button*) override;
    void updateCaption();
    void paintPicture (juce::Graphics& g);

    VirlProcessor& processor;
    const int lane;
    std::function<void (int)> onOpen;

    juce::TextButton nameButton;
    juce::TextButton nextButton;
    ParamToggle toggle;
    DiceButton die { "slump" };
    std::array<MiniKnob, 4> knobs;
    juce::Rectangle<int> patternArea;
    View view;

    // Texts are fixed per language (a switch rebuilds the panel); the caption changes with the pattern.
    juce::String stepsWord, brighterWord, darkerWord, restingText, patternTip;
    juce::String caption;
    int captionLength = -1, captionShift = 2;
    juce::Font captionFont { juce::FontOptions (9.0f, juce::Font::bold) };
};

} // namespace vl
