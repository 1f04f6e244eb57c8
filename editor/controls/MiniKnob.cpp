// The small knob: one line below the slider shows the caption, or the value while it is dragged.
#include "editor/controls/MiniKnob.h"

#include "editor/controls/Knob.h"
#include "editor/look/ArmColours.h"

namespace vl
{

MiniKnob::MiniKnob()
{
    setUpRotary (slider);
    slider.onValueChange = [this] { repaint(); };
    slider.onDragStart = [this] {
        showingValue = true;
        repaint();
    };
    slider.onDragEnd = [this] {
        showingValue = false;
        repaint();
    };
    addAndMakeVisible (slider);
}

MiniKnob::~MiniKnob() { attachment.reset(); }

void MiniKnob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                       const juce::String& newCaption)
{
    attachment.reset();
    caption = newCaption;
    attachment = bindSlider (slider, tree, parameterID);
    slider.setTooltip (caption);
    repaint();
}

void MiniKnob::resized() { slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 11)); }

void MiniKnob::paint (juce::Graphics& g)
{
    const int e = juce::jmin (getHeight(), 11);
    const auto area = juce::Rectangle<int> (0, getHeight() - e, getWidth(), e);
    if (showingValue)
    {
        g.setColour (ArmColours::text);
        g.setFont (valueFont);
        g.drawText (slider.getTextFromValue (slider.getValue()), area, juce::Justification::centred, false);
    }
    else
    {
        g.setColour (ArmColours::muted);
        g.setFont (captionFont);
        g.drawText (caption, area, juce::Justification::centred, false);
    }
}

} // namespace vl
