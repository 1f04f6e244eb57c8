// A square die that shows a random face when clicked; what else a click does is its owner's.
#pragma once

#include "editor/look/ArmColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vl
{

// Where the pips of a face sit, as fractions of the die's side.
struct Pips
{
    std::array<juce::Point<float>, 6> at {};
    int count = 0;
};
Pips pipsOf (int face);

class DiceButton : public juce::Button
{
public:
    explicit DiceButton (const juce::String& name);
    ~DiceButton() override = default;

    juce::Colour accent = ArmColours::sodium;
    int face = 5; // 1..6

    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

} // namespace vl
