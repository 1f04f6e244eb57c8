// The language button "SV | EN": shows which language is active, the editor switches on a click.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprak
{

class Knapp : public juce::Button
{
public:
    explicit Knapp (const juce::String& name) : juce::Button (name) {}
    ~Knapp() override = default;

    juce::Colour on { 0xffff8a1f };
    juce::Colour off { 0xff8b8e91 };
    juce::Colour frame { 0xff34383b };

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

} // namespace sprak
