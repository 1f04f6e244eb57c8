// The logo: painted type and bars; a click opens the about card.
#include "editor/panel/Logo.h"

#include "editor/language/Sprak.h"
#include "editor/look/ArmColours.h"

namespace vl
{

Logo::Logo() : product (sprak::trU ("VIRL")), family (sprak::trU ("GRUVLAN")), maker (sprak::trU ("Trevlor AUDIO")) {}

Logo::~Logo() = default;

float Logo::barHeight (int i) { return 6.0f + 4.0f * (float) ((7 * i) % 5); }

void Logo::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int a = std::min (h, 48), b = std::min (h - a, 12), c = std::min (h - a - b, 12);

    g.setColour (ArmColours::sodium);
    g.setFont (juce::Font (juce::FontOptions (44.0f, juce::Font::bold)).withHorizontalScale (0.85f));
    g.drawText (product, 0, 0, w, a, juce::Justification::centredLeft, true);
    g.setFont (juce::FontOptions (9.5f, juce::Font::bold));
    g.drawText (family, 0, a, w, b, juce::Justification::centredLeft, true);
    g.setColour (ArmColours::muted);
    g.setFont (juce::FontOptions (9.0f));
    g.drawText (maker, 0, a + b, w, std::max (0, c), juce::Justification::centredLeft, true);

    // At the logo's width of 160 the ninth bar starts at its edge and is clipped away.
    for (int i = 0; i < 9; ++i)
    {
        const float height = barHeight (i);
        g.setColour (i % 3 == 0 ? ArmColours::cold : ArmColours::sodium.withAlpha (0.8f));
        g.fillRoundedRectangle (firstBarX + barStep * (float) i, barBase - height, barWidth, height, 1.5f);
    }
}

void Logo::mouseEnter (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void Logo::mouseUp (const juce::MouseEvent& e)
{
    // A press dragged off the logo is someone changing their mind.
    if (onClick && getLocalBounds().contains (e.getPosition()))
        onClick();
}

} // namespace vl
