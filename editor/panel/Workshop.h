// The workshop: a panel over the lane strips with one lane's less common settings.
#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/ParamCombo.h"
#include "editor/controls/ParamToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VirlProcessor;

namespace vl
{

class Workshop : public juce::Component
{
public:
    explicit Workshop (VirlProcessor& processor);
    ~Workshop() override = default;

    // Message thread. Binds every control to lane's parameters and shows the workshop on top.
    void openFor (int lane);
    int getLane() const { return lane; }
    juce::ComboBox& getOutputCombo() { return outputCombo; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VirlProcessor& processor;
    int lane = 0;
    std::array<Knob, 6> knobs;
    ParamCombo ageCombo, drawerCombo;
    ParamToggle muteToggle;
    // Not a parameter: where a lane's sound goes is the mix's business, never automated or part of a preset.
    juce::ComboBox outputCombo;
    juce::TextButton closeButton;
    juce::Rectangle<int> ageArea, drawerArea, outputArea, descriptionArea;
};

} // namespace vl
