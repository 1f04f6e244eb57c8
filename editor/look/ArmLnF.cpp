// Drawing of buttons, combo boxes and knobs, and the colour table that goes with it.
#include "editor/look/ArmLnF.h"

#include "editor/look/ArmColours.h"

namespace vl
{

namespace
{
// This fill is used only for the knob's pointer. It is not one of the colour IDs that
// setColourTable sets.
const juce::Colour pointerColour { 0xfff2efe8 };
// This is the floor for getTextButtonFont's shrink. However long the text, the height stops here,
// and any width still missing is left to the stock text drawing.
constexpr float minimumButtonText = 8.0f; // still legible at the smallest window

// Bounds are inset by half a pixel so that a 1-pixel outline drawn on them covers whole pixels.
// Width and height are kept at zero or more for components under one pixel.
juce::Rectangle<float> insetByHalf (const juce::Component& c)
{
    return { 0.5f, 0.5f, juce::jmax (0.0f, (float) c.getWidth() - 1.0f),
             juce::jmax (0.0f, (float) c.getHeight() - 1.0f) };
}

// Returns an arc of the given radius between two angles, with 0 pointing up and angles growing
// clockwise. The final true starts it as a new sub-path, so it joins nothing before it.
juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}
} // namespace

// Maps the palette onto the JUCE colour IDs the stock components read. Buttons that are on and
// highlighted menu rows get dark ground text on the sodium fill.
void setColourTable (juce::LookAndFeel& l)
{
    using namespace ArmColours;
    l.setColour (juce::ResizableWindow::backgroundColourId, ground);
    l.setColour (juce::TextButton::buttonColourId, raised);
    l.setColour (juce::TextButton::buttonOnColourId, sodium);
    l.setColour (juce::TextButton::textColourOffId, text);
    l.setColour (juce::TextButton::textColourOnId, ground);
    l.setColour (juce::ComboBox::backgroundColourId, raised);
    l.setColour (juce::ComboBox::textColourId, text);
    l.setColour (juce::ComboBox::outlineColourId, line2);
    l.setColour (juce::ComboBox::arrowColourId, sodium);
    l.setColour (juce::PopupMenu::backgroundColourId, panel);
    l.setColour (juce::PopupMenu::textColourId, text);
    l.setColour (juce::PopupMenu::highlightedBackgroundColourId, sodium);
    l.setColour (juce::PopupMenu::highlightedTextColourId, ground);
    l.setColour (juce::PopupMenu::headerTextColourId, muted);
    l.setColour (juce::Slider::rotarySliderFillColourId, sodium);
    l.setColour (juce::Slider::textBoxTextColourId, text);
    l.setColour (juce::Slider::textBoxBackgroundColourId, raised);
    l.setColour (juce::Slider::textBoxOutlineColourId, line2);
    l.setColour (juce::Label::textColourId, text);
    l.setColour (juce::ListBox::backgroundColourId, panel);
    l.setColour (juce::ScrollBar::thumbColourId, line2);
    l.setColour (juce::ToggleButton::textColourId, text);
    l.setColour (juce::ToggleButton::tickColourId, sodium);
}

// The base colour comes from the toggle state first and is then brightened by the press (+0.15) or
// the hover (+0.06). A button that is both pressed and hovered takes only the press value.
void ArmLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                   bool highlighted, bool down)
{
    const auto r = insetByHalf (button);
    const bool on = button.getToggleState();
    const auto base = on ? button.findColour (juce::TextButton::buttonOnColourId) : background;
    const auto fill = down ? base.brighter (0.15f) : highlighted ? base.brighter (0.06f) : base;
    g.setColour (fill);
    g.fillRoundedRectangle (r, 4.0f);

    // An on button's outline uses its own fill, so it shows no separate rim. Otherwise the outline
    // is translucent sodium on hover and line2 at rest.
    g.setColour (on ? fill : highlighted ? ArmColours::sodium.withAlpha (0.6f) : ArmColours::line2);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

// The start size is half the button height, capped at 13. A 20-pixel button starts at 10 and a
// 30-pixel one at 13.
juce::Font ArmLnF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    juce::Font font (juce::FontOptions (juce::jmin (0.5f * (float) buttonHeight, 13.0f), juce::Font::bold));

    // Buttons are sized for their Swedish words; a longer translation ("CUSTOM…" for "EGEN…") gets
    // a smaller size instead of dots. The room is what the stock text drawing leaves between its
    // indents, and it may squeeze a line to 0.7 of its width by itself.
    const int corner = juce::jmin (button.getWidth(), button.getHeight()) / 2;
    // Example: on a 60 × 24 button the font is 12, corner is 12 and indent is min (7, 8) = 7. Room
    // is (60 − 14) / 0.75 ≈ 61.3, so text 80 wide shrinks the font to 12 × 61.3 / 80 ≈ 9.2.
    const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + corner / 2);
    const float room = (float) (button.getWidth() - 2 * indent) / 0.75f;
    const float needed = juce::GlyphArrangement::getStringWidth (font, button.getButtonText());
    // A button narrower than its two indents has no room. Its font then keeps the start size
    // instead of dropping to the 8-point floor.
    if (needed > room && room > 0.0f)
        font.setHeight (juce::jmax (minimumButtonText, font.getHeight() * room / needed));
    return font;
}

juce::Font ArmLnF::getPopupMenuFont() { return juce::FontOptions (14.0f); }

// The stock arrow-button rectangle is ignored. The arrow is drawn as a small down-pointing
// triangle between 18 and 10 pixels from the right edge, always in sodium. The outline turns
// sodium when the box or any child of it has keyboard focus.
void ArmLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                                           juce::jmax (0.0f, (float) height - 1.0f));
    g.setColour (ArmColours::raised);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.hasKeyboardFocus (true) ? ArmColours::sodium : ArmColours::line2);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const float w = (float) width, mid = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (w - 18.0f, mid - 2.0f, w - 10.0f, mid - 2.0f, w - 14.0f, mid + 3.0f);
    g.setColour (ArmColours::sodium);
    g.fillPath (arrow);
}

juce::Font ArmLnF::getComboBoxFont (juce::ComboBox&) { return juce::FontOptions (13.0f, juce::Font::bold); }

// The label is given 6 pixels on the left and 18 on the right, so it ends where the arrow begins
// at width − 18. The font is reassigned only when it differs, so repeated layout passes leave the
// label alone.
void ArmLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (6, 1, box.getWidth() - 24, box.getHeight() - 2);
    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
}

// Paints back to front: the full track arc, the value arc, a round body inside both arcs, and the
// pointer at the value angle.
void ArmLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                               float endAngle, juce::Slider& slider)
{
    const auto bounds =
        juce::Rectangle<int> (x + 2, y + 2, juce::jmax (0, width - 4), juce::jmax (0, height - 4)).toFloat();
    const float side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto centre = bounds.getCentre();

    // The stroke is 9% of the knob's side but at least 2.5. A 44-pixel area gives side 40, stroke
    // 3.6 and radius (40 − 3.6) / 2 = 18.2.
    const float stroke = juce::jmax (2.5f, 0.09f * side);
    const float radius = juce::jmax (0.0f, side - stroke) / 2.0f;
    const float angle = startAngle + position * (endAngle - startAngle);
    const juce::PathStrokeType type (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    g.setColour (ArmColours::line);
    g.strokePath (arc (centre, radius, startAngle, endAngle), type);

    // A range that runs through zero (a colour, a transposition) reads from 12 o'clock.
    const auto range = slider.getRange();
    // Example: for a −12..12 range the fill starts at the middle angle, so −6 fills from 12
    // o'clock leftward and +6 rightward. The jmin/jmax pair keeps the arc's start before its end
    // on either side.
    const float from = range.getStart() < 0.0 && range.getEnd() > 0.0 ? (startAngle + endAngle) / 2.0f : startAngle;
    // A disabled knob draws its value arc muted, whatever fill colour the slider carries.
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderFillColourId) : ArmColours::muted);
    g.strokePath (arc (centre, radius, juce::jmin (from, angle), juce::jmax (from, angle)), type);

    // The body sits 1.7 strokes in from the edge, which leaves a gap between it and the arcs. With
    // stroke 3.6 and side 40, the body is 40 − 12.24 = 27.76 across.
    const float inset = 1.7f * stroke;
    const float body = juce::jmax (0.0f, side - 2.0f * inset);
    const auto bodyArea = juce::Rectangle<float> (body, body).withCentre (centre);
    g.setColour (ArmColours::raised);
    g.fillEllipse (bodyArea);
    g.setColour (ArmColours::line2);
    g.drawEllipse (bodyArea, 1.0f);

    const float length = 0.32f * body;
    juce::Path pointer;
    // The pointer is built pointing up around the origin, starting 3 pixels inside the body's top.
    // It is then rotated by the value angle and moved to the centre, the same 0-up convention the
    // arcs use.
    pointer.addRoundedRectangle (-1.5f, -body / 2.0f + 3.0f, 3.0f, length, 1.5f);
    g.setColour (pointerColour);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre));
}

} // namespace vl
