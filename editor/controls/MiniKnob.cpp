// The small knob: one line below the slider shows the caption, or the value while someone looks at it.
#include "editor/controls/MiniKnob.h"

#include "editor/controls/Knob.h"
#include "editor/look/ArmColours.h"

namespace vl
{

MiniKnob::MiniKnob()
{
    setUpRotary (slider);
    slider.onValueChange = [this] { valueMoved(); };
    slider.onDragStart = [this] {
        dragging = true;
        repaint();
    };
    slider.onDragEnd = [this] {
        dragging = false;
        repaint();
    };
    // The slider covers most of the knob: its enter and exit count as the knob's own.
    slider.addMouseListener (this, false);
    addAndMakeVisible (slider);
}

MiniKnob::~MiniKnob()
{
    slider.removeMouseListener (this);
    attachment.reset();
}

void MiniKnob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                       const juce::String& newCaption)
{
    attachment.reset();
    caption = newCaption;
    attachment = bindSlider (slider, tree, parameterID);
    parameter = attachment != nullptr ? tree.getParameter (parameterID) : nullptr;
    slider.setTooltip (caption);
    // Binding sets the slider to the parameter: that is no one moving it.
    automated = false;
    stopTimer();
    repaint();
}

void MiniKnob::valueMoved()
{
    // A move the pointer did not make: the host's automation, a preset, a die, the other window.
    if (! dragging && ! hovering)
    {
        automated = true;
        startTimer (automationHoldMs);
    }
    repaint();
}

void MiniKnob::timerCallback()
{
    stopTimer();
    automated = false;
    repaint();
}

void MiniKnob::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void MiniKnob::mouseExit (const juce::MouseEvent&)
{
    // Moving between the caption and the slider leaves one and enters the other.
    hovering = isMouseOver (true);
    repaint();
}

juce::String MiniKnob::valueLine() { return sliderValueLine (parameter, slider); }

juce::String MiniKnob::shownText()
{
    return isShowingValue() ? slider.getTextFromValue (slider.getValue()) : caption;
}

void MiniKnob::resized() { slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 11)); }

void MiniKnob::paint (juce::Graphics& g)
{
    const int e = juce::jmin (getHeight(), 11);
    const auto area = juce::Rectangle<int> (0, getHeight() - e, getWidth(), e);
    const bool value = isShowingValue();
    g.setColour (value ? ArmColours::text : ArmColours::muted);
    g.setFont (value ? valueFont : captionFont);
    g.drawText (shownText(), area, juce::Justification::centred, false);
}

} // namespace vl
