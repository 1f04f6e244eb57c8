// A combo box that lists exactly the choices of the parameter it is bound to.
#pragma once

#include "editor/controls/ValueTip.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

class ParamCombo : public juce::ComboBox, public ValueTip
{
public:
    ~ParamCombo() override;

    // Message thread. Lists the parameter's choices as items 1, 2, 3, … and binds to it; a parameter
    // that is missing or not a choice leaves the combo empty. May be called again to rebind.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

    juce::String valueLine() override;

private:
    const juce::AudioParameterChoice* parameter = nullptr;
    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;
};

} // namespace vl
