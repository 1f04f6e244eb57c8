// Paints the language button in the language that is active now.
#include "editor/language/Knapp.h"

#include "editor/language/Sprak.h"

namespace sprak
{

void Knapp::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // A half-pixel inset puts the 1 px outline on pixel centres inside the bounds.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                           juce::jmax (0.0f, (float) getHeight() - 1.0f));
    g.setColour (highlighted ? on.withAlpha (0.7f) : frame);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // Text is 72% of the inner height, capped at 11.
    g.setFont (juce::FontOptions (juce::jmin (0.72f * ((float) getHeight() - 1.0f), 11.0f), juce::Font::bold));
    // Before the stored choice is loaded, Swedish shows as active, matching tr, which leaves texts
    // untranslated then.
    const bool english = laddat() && lage();
    // Each half holds one label; the active one takes the on colour.
    const float half = r.getWidth() / 2.0f;
    g.setColour (english ? off : on);
    g.drawText ("SV", juce::Rectangle<float> (0.5f, 0.5f, half, r.getHeight()), juce::Justification::centred, false);
    g.setColour (english ? on : off);
    g.drawText ("EN", juce::Rectangle<float> (0.5f + half, 0.5f, half, r.getHeight()), juce::Justification::centred,
                false);
}

} // namespace sprak
