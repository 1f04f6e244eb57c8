// The small knob of lane strips and the workshop: a caption that turns into the value while dragged.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

class MiniKnob : public juce::Component
{
public:
    MiniKnob();
    ~MiniKnob() override;

    // Message thread. Binds to the parameter with that ID; the caption is painted as given (owners
    // translate it) and becomes the slider's tooltip. May be called again to rebind.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                 const juce::String& caption);

    juce::Slider slider;

    bool isShowingValue() const { return showingValue; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String caption;
    bool showingValue = false;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    juce::Font captionFont { juce::FontOptions (9.0f) };
    juce::Font valueFont { juce::FontOptions (9.0f, juce::Font::bold) };
};

} // namespace vl
