// The logo in the main panel's corner: the product and family names, the maker and a row of level bars.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vl
{

class Logo : public juce::Component
{
public:
    Logo();
    ~Logo() override;

    // Message thread: what a click released over the logo does (the main panel opens the about card).
    std::function<void()> onClick;

    // The bar's height for i = 0..8; the heights never line up into a meter reading.
    static float barHeight (int i);
    static constexpr float firstBarX = 116.0f, barStep = 5.5f, barBase = 34.0f, barWidth = 3.0f;

    // Product, family and maker, as painted.
    juce::StringArray lines() const { return { product, family, maker }; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::String product, family, maker;
};

} // namespace vl
