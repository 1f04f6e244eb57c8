// A text button that toggles a switch parameter.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

class ParamToggle : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    ~ParamToggle() override;

    // Message thread. A click toggles the button and with it the parameter. May be called again to rebind.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

private:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;
};

} // namespace vl
