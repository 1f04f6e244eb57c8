// The global knob: slider above, caption and value text below.
#include "editor/controls/Knob.h"

#include "editor/language/Sprak.h"
#include "editor/look/ArmColours.h"
#include "editor/look/ArmLnF.h"

namespace vl
{

void setUpRotary (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Passing true stops the knob at both ends rather than wrapping past them.
    slider.setRotaryParameters (knobStart, knobEnd, true);
    // Double-click reset stays off until bindSlider knows a default to return to.
    slider.setDoubleClickReturnValue (false, 0.0);
}

std::unique_ptr<juce::SliderParameterAttachment> bindSlider (juce::Slider& slider,
                                                             juce::AudioProcessorValueTreeState& tree,
                                                             const juce::String& parameterID)
{
    auto* parameter = tree.getParameter (parameterID);
    // With an unknown ID the slider stays unbound and keeps its current value, and reset stays
    // off.
    if (parameter == nullptr)
    {
        slider.setDoubleClickReturnValue (false, 0.0);
        return nullptr;
    }
    // Slider moves go to the parameter through the tree's undo manager, and parameter changes move
    // the slider.
    auto attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);
    // The default is stored normalised 0..1; convertFrom0to1 puts it in the slider's own range.
    // Alt-click resets as well as double-click.
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                      juce::ModifierKeys::altModifier);
    return attachment;
}

juce::String sliderValueLine (const juce::RangedAudioParameter* parameter, juce::Slider& slider)
{
    if (parameter == nullptr)
        return {};
    return shownName (*parameter) + ": " + slider.getTextFromValue (slider.getValue());
}

Knob::Knob()
{
    setUpRotary (slider);
    // The value text is painted by the knob, not the slider, so each move needs a repaint.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

// The attachment goes first, while the slider it listens to still exists.
Knob::~Knob() { attachment.reset(); }

void Knob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                   const juce::String& newCaption)
{
    // The old binding is dropped before bindSlider attaches the slider to the new parameter.
    attachment.reset();
    caption = newCaption;
    attachment = bindSlider (slider, tree, parameterID);
    // The parameter is kept only when binding worked, so valueLine stays empty for an unknown ID.
    parameter = attachment != nullptr ? tree.getParameter (parameterID) : nullptr;
    repaint();
}

juce::String Knob::valueLine() { return sliderValueLine (parameter, slider); }

// The bottom 26 px are left for the caption and value text that paint draws.
void Knob::resized() { slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 26)); }

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // c is the text band, at most 26 px, and c1 the caption row, at most 12. At height 80 the
    // caption takes y 54–66 and the value 66–80. At height 20 the caption takes 12 px and the
    // value only 8.
    const int c = juce::jmin (h, 26), c1 = juce::jmin (c, 12);
    g.setColour (ArmColours::muted);
    g.setFont (captionFont);
    g.drawText (sprak::tr (caption), 0, h - c, w, c1, juce::Justification::centred, true);
    g.setColour (ArmColours::text);
    g.setFont (valueFont);
    g.drawText (slider.getTextFromValue (slider.getValue()), 0, h - c + c1, w, c - c1, juce::Justification::centred,
                true);
}

} // namespace vl
