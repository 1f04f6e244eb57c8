// The about card: a dimmed window, the card with its hazard band, and the story laid out once.
#include "editor/panel/AboutOverlay.h"

#include "editor/language/Ordlista.h"
#include "editor/language/Sprak.h"
#include "editor/look/ArmColours.h"

namespace vl
{

namespace
{
// This name is drawn as-is between the two paragraphs and never goes through the translator.
const char* const properName = "Gruvlan"; // the yard's name, the same in every language

juce::Font regular (float height) { return juce::FontOptions (height); }

juce::Font bold (float height) { return juce::FontOptions (height, juce::Font::bold); }

// The text layout colours its runs by glyph count, so a ligature (the "fi" of "first") would shift
// every later colour by one letter. A zero-width non-joiner after each f keeps one glyph per letter.
juce::String withoutLigatures (const juce::String& text)
{
    // Only lower-case f is followed by U+200C, because replace is case-sensitive here. Capital F
    // is left as it is.
    return text.replace ("f", juce::String::fromUTF8 ("f\u200c"));
}
} // namespace

// The story is assembled from five runs, each with its own font and colour, and laid out once at
// textWidth. paint only draws the finished layout.
AboutOverlay::AboutOverlay (const juce::String& product, const juce::String& version)
    : productName (product),
      versionLine (version),
      family (sprak::trU ("GRUVLAN")),
      maker (sprak::trU ("TREVLOR AUDIO")),
      headline (sprak::trU ("Byggt i ett båtvarv.")),
      separator (sprak::trU ("  ·  ")),
      closeHint (sprak::trU ("Klicka för att stänga"))
{
    // The word list holds the two story paragraphs right after the headline.
    const auto& firstParagraph = sprak::kOrdlista[1].svenska;
    const auto& secondParagraph = sprak::kOrdlista[2].svenska;
    const auto body = regular (14.5f), accent = bold (14.5f);
    // Every run passes through withoutLigatures, so each run's colour covers the same letters the
    // layout later draws.
    const auto piece = [this] (const juce::String& text, const juce::Font& font, juce::Colour colour) {
        story.append (withoutLigatures (text), font, colour);
    };
    piece (sprak::trU (firstParagraph), body, ArmColours::text);
    piece (juce::String::fromUTF8 (properName), accent, ArmColours::sodium);
    piece (sprak::trU (secondParagraph), body, ArmColours::text);
    piece (sprak::trU ("VIRL"), accent, ArmColours::sodium);
    piece (sprak::trU (" är svarven i Gruvlan: allt du matar in hackas till virl, sorteras i lådor och byggs om till "
                       "minimal techno som ändras lite hela tiden. Du väljer, maskinen pillar. Och det landar alltid "
                       "på ettan."),
           body, ArmColours::text);
    story.setLineSpacing (5.0f);
    story.setJustification (juce::Justification::left);
    story.setWordWrap (juce::AttributedString::byWord);
    // Laying out at the fixed width of 592 fixes the story's height here, and paint uses it for
    // the drawing rectangle.
    storyLayout.createLayout (story, (float) textWidth);
}

AboutOverlay::~AboutOverlay() = default;

// Example: a 1000 × 700 area puts the card at (160, 90). An area smaller than the card gives
// negative offsets, so the card overhangs it on both sides.
juce::Rectangle<int> AboutOverlay::cardIn (juce::Rectangle<int> area)
{
    return { area.getX() + (area.getWidth() - cardWidth) / 2, area.getY() + (area.getHeight() - cardHeight) / 2,
             cardWidth, cardHeight };
}

// The footer entry is built exactly as paint draws it: the product name and the version joined by
// the separator.
juce::StringArray AboutOverlay::lines() const
{
    return { family, maker, headline, productName + separator + versionLine, closeHint };
}

void AboutOverlay::paint (juce::Graphics& g)
{
    // The whole component is dimmed with 90% ground, so the editor behind shows only faintly.
    g.fillAll (ArmColours::ground.withAlpha (0.9f));

    const auto card = cardIn (getLocalBounds());
    const float x0 = (float) card.getX(), y0 = (float) card.getY();
    g.setColour (ArmColours::panel);
    g.fillRoundedRectangle (card.toFloat(), 8.0f);
    g.setColour (ArmColours::sodium);
    // The outline is inset by half a pixel on every side so its 1.2-pixel stroke stays inside the
    // filled card.
    g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, (float) cardWidth - 1.0f, (float) cardHeight - 1.0f, 8.0f, 1.2f);
    paintHazard (g, card);

    // Every line sits at a fixed offset from the card top: title 38, maker 86, headline 128, story
    // 170, footer 480.
    const int x = card.getX() + textInset, y = card.getY();
    g.setColour (ArmColours::sodium);
    // The title is 46-point bold, narrowed to 80% width.
    g.setFont (juce::Font (juce::FontOptions (46.0f, juce::Font::bold)).withHorizontalScale (0.8f));
    g.drawText (family, x, y + 38, textWidth, 48, juce::Justification::centredLeft, true);
    g.setColour (ArmColours::muted);
    g.setFont (regular (10.5f));
    g.drawText (maker, x, y + 86, textWidth, 16, juce::Justification::centredLeft, true);
    g.setColour (ArmColours::text);
    g.setFont (bold (24.0f));
    g.drawText (headline, x, y + 128, textWidth, 30, juce::Justification::centredLeft, true);

    // The drawing rectangle is 4 pixels taller than the layout itself.
    storyLayout.draw (
        g, juce::Rectangle<float> ((float) x, (float) (y + 170), (float) textWidth, storyLayout.getHeight() + 4.0f));

    g.setColour (ArmColours::muted);
    g.setFont (regular (10.5f));
    g.drawText (productName + separator + versionLine, x, y + 480, textWidth, 18, juce::Justification::centredLeft,
                true);
    // The footer and the closing hint share one row, one justified left and the other right.
    g.drawText (closeHint, x, y + 480, textWidth, 18, juce::Justification::centredRight, true);
}

// The band is clipped to the card's top, one pixel in from each side, so stripe ends beyond it are
// not drawn. Each stripe is a right-leaning parallelogram 10 wide, one every 20 pixels, from x0 +
// 1 up to x0 + 661: 34 stripes.
void AboutOverlay::paintHazard (juce::Graphics& g, juce::Rectangle<int> card)
{
    const float x0 = (float) card.getX(), y0 = (float) card.getY();
    // ScopedSaveState restores the clip when this function returns, so the text painted afterwards
    // is not confined to the band.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (card.getX() + 1, card.getY(), cardWidth - 2, hazardHeight);
    g.setColour (ArmColours::sodium);
    juce::Path stripes;
    for (float x = x0 + 1.0f; x < x0 + (float) cardWidth - 1.0f; x += (float) hazardStep)
    {
        stripes.startNewSubPath (x, y0 + hazardHeight);
        stripes.lineTo (x + 10.0f, y0);
        stripes.lineTo (x + 20.0f, y0);
        stripes.lineTo (x + 10.0f, y0 + hazardHeight);
        stripes.closeSubPath();
    }
    g.fillPath (stripes);
}

// A click anywhere on the overlay, on the card or the dimmed area, hides it. The component is
// hidden, not deleted.
void AboutOverlay::mouseDown (const juce::MouseEvent&) { setVisible (false); }

} // namespace vl
