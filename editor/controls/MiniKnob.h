// The small knob of lane strips, the workshop and the boxes panel: a caption that turns into the value
// while the pointer rests on it, while it is dragged and for a moment after anything else moves it.
#pragma once

#include "editor/controls/ValueTip.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

class MiniKnob : public juce::Component, public ValueTip, private juce::Timer
{
public:
    // How long a value moved by the host, a preset or a die stays in place of the caption.
    static constexpr int automationHoldMs = 1500;

    MiniKnob();
    ~MiniKnob() override;

    // Message thread. Binds to the parameter with that ID; the caption is painted as given (owners
    // translate it) and becomes the slider's tooltip. May be called again to rebind.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                 const juce::String& caption);

    juce::Slider slider;

    bool isShowingValue() const { return dragging || hovering || automated; }
    const juce::String& getCaption() const { return caption; }
    // The line under the knob as painted now.
    juce::String shownText();

    juce::String valueLine() override;
    bool tooltipAddsToValue() const override { return false; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    void valueMoved();

    juce::String caption;
    const juce::RangedAudioParameter* parameter = nullptr;
    bool dragging = false, hovering = false, automated = false;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    juce::Font captionFont { juce::FontOptions (9.0f) };
    juce::Font valueFont { juce::FontOptions (9.0f, juce::Font::bold) };
};

} // namespace vl
