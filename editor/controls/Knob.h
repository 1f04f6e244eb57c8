// A rotary control bound to a parameter, with its caption and value text painted below it.
#pragma once

#include "editor/controls/ValueTip.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

class Knob : public juce::Component, public ValueTip
{
public:
    Knob();
    ~Knob() override;

    // Message thread. Binds to the parameter with that ID (an unknown ID leaves the knob inert) and
    // sets the caption, painted translated. May be called again to rebind.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                 const juce::String& caption);

    juce::Slider slider;

    juce::String valueLine() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String caption;
    const juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    juce::Font captionFont { juce::FontOptions (9.5f) };
    juce::Font valueFont { juce::FontOptions (11.0f, juce::Font::bold) };
};

// Shared by Knob and MiniKnob: rotary, dragged either way, no text box, stops at both ends.
void setUpRotary (juce::Slider& slider);

// Binds slider to the tree's parameter and makes a double-click or Alt-click return it to the
// parameter's default. Null when the tree has no such parameter.
std::unique_ptr<juce::SliderParameterAttachment> bindSlider (juce::Slider& slider,
                                                             juce::AudioProcessorValueTreeState& tree,
                                                             const juce::String& parameterID);

// "Name: value" for a slider bound to parameter; empty without one.
juce::String sliderValueLine (const juce::RangedAudioParameter* parameter, juce::Slider& slider);

} // namespace vl
