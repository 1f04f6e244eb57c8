// The caption painter.
#include "editor/look/Label.h"

#include "editor/language/Sprak.h"

namespace vl
{

// Translation happens at paint time, so a caption follows a language switch on its next repaint.
// The final false turns off the ellipsis when the text overflows the area.
void label (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float height,
            juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (juce::FontOptions (height, juce::Font::bold));
    g.drawText (sprak::tr (text), area, justification, false);
}

} // namespace vl
