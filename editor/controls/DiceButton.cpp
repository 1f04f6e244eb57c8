// The die: a random face per click, drawn with the standard pip layouts.
#include "editor/controls/DiceButton.h"

namespace vl
{

// The pointer cursor marks the die as clickable; what a roll does beyond the new face is up to the
// owner's onClick.
DiceButton::DiceButton (const juce::String& name) : juce::Button (name)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Builds a face from three rules. An odd face gets the centre pip, 2 and up get one diagonal, 4
// and up the other diagonal, and 6 adds the middle row. Face 5 is the centre plus four corners,
// five pips; face 6 is two diagonals plus two middles, six.
Pips pipsOf (int face)
{
    Pips p;
    const auto add = [&p] (float x, float y) { p.at[(size_t) p.count++] = { x, y }; };
    if (face % 2 == 1)
        add (0.5f, 0.5f);
    if (face >= 2)
    {
        add (0.27f, 0.27f);
        add (0.73f, 0.73f);
    }
    if (face >= 4)
    {
        add (0.73f, 0.27f);
        add (0.27f, 0.73f);
    }
    if (face == 6)
    {
        add (0.27f, 0.5f);
        add (0.73f, 0.5f);
    }
    return p;
}

void DiceButton::clicked()
{
    // One source for every die in the process, seeded on the first roll.
    static juce::Random dice = [] {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    // nextInt (6) gives 0..5, so the face is 1..6.
    face = 1 + dice.nextInt (6);
    repaint();
}

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // This is the side of the largest square inside a 1 px margin, never below zero. A 30×20
    // button gives s = 18, centred horizontally.
    const float s = (float) juce::jmax (0, juce::jmin (getWidth() - 2, getHeight() - 2));
    const auto square = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f)
                            .withSizeKeepingCentre (s, s);

    // A pressed state outranks hover in all three colours.
    const auto fill = down ? accent : highlighted ? accent.withAlpha (0.35f) : ArmColours::raised;
    const auto outline = down || highlighted ? accent : ArmColours::line2;
    const auto pips = down ? ArmColours::ground : highlighted ? ArmColours::text : accent;

    const float corner = 0.22f * s;
    g.setColour (fill);
    g.fillRoundedRectangle (square, corner);
    g.setColour (outline);
    // Inset by half the 1 px stroke so the outline stays inside the filled square.
    g.drawRoundedRectangle (square.reduced (0.5f), corner, 1.0f);

    // Each pip's diameter scales with the side; pip centres are fractions of s, shifted by d/2.
    // With s = 18, d ≈ 3.06 and the centre pip sits 9 px in.
    const float d = 0.17f * s;
    g.setColour (pips);
    const auto layout = pipsOf (face);
    for (int i = 0; i < layout.count; ++i)
        g.fillEllipse (square.getX() + layout.at[(size_t) i].x * s - d / 2.0f,
                       square.getY() + layout.at[(size_t) i].y * s - d / 2.0f, d, d);
}

} // namespace vl
