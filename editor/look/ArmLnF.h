// The look and feel that redraws JUCE's stock buttons, combo boxes and rotary sliders in the palette.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

class ArmLnF : public juce::LookAndFeel_V4
{
public:
    ~ArmLnF() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;
};

// The palette as JUCE colour IDs; the editor sets it before anything is drawn.
void setColourTable (juce::LookAndFeel& lookAndFeel);

// The knobs' 270° sweep from lower left to lower right, 0 rad pointing up.
constexpr float knobStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float knobEnd = 2.75f * juce::MathConstants<float>::pi;

} // namespace vl
