// The caption painter: bold text in the active language.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

// Draws sprak::tr of text in area, bold at the given height, without ellipsis.
void label (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float height,
            juce::Justification justification);

} // namespace vl
