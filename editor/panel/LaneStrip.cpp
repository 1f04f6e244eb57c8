// The lane strip: controls bound to the lane's parameters, the picture painted from the last View.
#include "editor/panel/LaneStrip.h"

#include "editor/language/Sprak.h"
#include "editor/look/ArmColours.h"
#include "editor/panel/LanePicture.h"
#include "engine/EngineParams.h"
#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <cstring>

namespace vl
{

namespace
{
struct KnobBinding
{
    bool global;
    const char* id;
    const char* caption;
    bool translated; // captions painted as stored: only words with an English entry are looked up
};

// Used for every lane but the kick: all four knobs go through lid, so each lane gets its own
// copies of these parameters.
constexpr std::array<KnobBinding, 4> laneKnobs { { { false, "niva", "NIVÅ", true },
                                                   { false, "drift", "DRIFT", false },
                                                   { false, "tathet", "TÄTHET", true },
                                                   { false, "farg", "FÄRG", true } } };
// The kick lane keeps its own NIVÅ but binds the other three knobs to shared parameters whose ids
// are used as given.
constexpr std::array<KnobBinding, 4> kickKnobs { { { false, "niva", "NIVÅ", true },
                                                   { true, "k_ton", "TON", false },
                                                   { true, "k_langd", "LÄNGD", true },
                                                   { true, "k_klick", "KLICK", false } } };

// Example: a fargShift of 0.08 adds the "brighter" word to the caption, while -0.03 adds nothing.
constexpr float fargShown = 0.05f; // a colour shift smaller than this is not worth a word
} // namespace

LaneStrip::LaneStrip (VirlProcessor& p, int laneIndex, std::function<void (int)> open)
    : processor (p),
      lane (laneIndex),
      onOpen (std::move (open))
{
    auto& tree = processor.parameters();
    const bool kick = lane == 0;
    // The name is translated once and reused for the button text and both tooltips.
    const auto name = sprak::trU (laneName[(size_t) lane]);

    nameButton.setButtonText (name);
    nameButton.setComponentID ("name");
    nameButton.setColour (juce::TextButton::buttonColourId, ArmColours::raised);
    nameButton.setColour (juce::TextButton::textColourOffId, ArmColours::lane (lane));
    nameButton.setTooltip (sprak::trU ("Öppna verkstaden för ") + name);
    nameButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // onOpen may be empty, so the click checks it before calling.
    nameButton.onClick = [this] {
        if (onOpen)
            onOpen (lane);
    };
    addAndMakeVisible (nameButton);

    // Both tables hold four rows, one per knob, so index k pairs a binding with knob k.
    const auto& bindings = kick ? kickKnobs : laneKnobs;
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        const auto& b = bindings[k];
        auto& knob = knobs[k];
        knob.setComponentID ("knob" + juce::String ((int) k + 1));
        // A global binding uses its id as written; any other is turned into this lane's id by lid.
        knob.attach (tree, b.global ? juce::String (b.id) : lid (lane, b.id),
                     b.translated ? sprak::trU (b.caption) : juce::String::fromUTF8 (b.caption));
        knob.slider.setColour (juce::Slider::rotarySliderFillColourId, ArmColours::lane (lane));
        addAndMakeVisible (knob);
    }

    // The kick's toggle mutes it (parameter "tyst"); every other lane's toggle freezes it
    // (parameter "frys").
    toggle.setButtonText (kick ? "TYST" : "FRYS");
    toggle.setComponentID ("toggle");
    toggle.setTooltip (kick ? juce::String::fromUTF8 ("Tysta kicken. Den muteras aldrig av sig själv: den är ankaret.")
                            : juce::String::fromUTF8 ("Lås spåret som det är. Håll FRYS och tryck NÄSTA = ARV: nya "
                                                      "varianter som ärver det frysta."));
    toggle.setColour (juce::TextButton::buttonOnColourId, ArmColours::concrete);
    toggle.attach (tree, lid (lane, kick ? "tyst" : "frys"));
    toggle.addListener (this); // the frozen outline follows the toggle, also when the host moves it
    addAndMakeVisible (toggle);

    // The kick gets no NÄSTA button. resized still gives the hidden button its 50 px, so the
    // kick's pattern area starts at the same x as every other lane's.
    if (! kick)
    {
        nextButton.setButtonText (sprak::trU ("NÄSTA"));
        nextButton.setComponentID ("next");
        nextButton.setTooltip (juce::String::fromUTF8 ("Ny variant av bara det här spåret, med samma känsla."));
        // Each click asks the processor for a new variant seed and posts it with the lane index,
        // so only this lane changes.
        nextButton.onClick = [this] { processor.postToEngine ({ NextLane, lane, processor.nextVariantSeed(), 0 }); };
        addAndMakeVisible (nextButton);
    }

    die.setComponentID ("die");
    die.accent = ArmColours::lane (lane);
    die.setTooltip (sprak::trU ("Slumpa ") + name
                    + sprak::trU (": nya inställningar inom gränser som passar spåret, och ett nytt mönster."));
    die.onClick = [this] { processor.randomiseLane (lane); };
    addAndMakeVisible (die);

    // These words are translated once here, so updateCaption and paint can use them without
    // looking anything up.
    stepsWord = sprak::trU (" steg");
    brighterWord = sprak::trU (" · ljusare");
    darkerWord = sprak::trU (" · mörkare");
    restingText = sprak::trU ("vilar (Bågen)");
    patternTip = sprak::trU ("Spårets mönster runt spelhuvudet. Klicka för att öppna verkstaden.");
    // The starting values captionLength -1 and captionShift 2 can never match, so this first call
    // always builds a caption, from the default-constructed view.
    updateCaption();
}

LaneStrip::~LaneStrip() { toggle.removeListener (this); }

// The only button listened to is the toggle. Repainting the pattern area is enough, because the
// frozen outline is drawn there.
void LaneStrip::buttonClicked (juce::Button*) { repaint (patternArea); }

void LaneStrip::setView (const View& fresh)
{
    const auto l = (size_t) lane;
    using juce::exactlyEqual;
    // Only this lane's slots and the shared position are compared. A change in another lane's data
    // repaints nothing here.
    const bool same = exactlyEqual (fresh.position16, view.position16) && exactlyEqual (fresh.step[l], view.step[l])
        && exactlyEqual (fresh.meter[l], view.meter[l]) && exactlyEqual (fresh.gate[l], view.gate[l])
        && exactlyEqual (fresh.flash[l], view.flash[l])
        && std::memcmp (&fresh.patterns[l], &view.patterns[l], sizeof (Pattern)) == 0;
    // The snapshot is stored even when nothing shown changed, so getView always returns the latest
    // one.
    view = fresh;
    if (same)
        return;
    updateCaption();
    repaint (patternArea);
}

void LaneStrip::updateCaption()
{
    const auto& pattern = view.patterns[(size_t) lane];
    const int m = juce::jmax (1, pattern.length);
    // Sorts the colour shift into brighter (1), darker (-1) or neither (0), with fargShown as the
    // dead zone.
    const int shift = pattern.fargShift > fargShown ? 1 : pattern.fargShift < -fargShown ? -1 : 0;
    // The caption is rebuilt only when the length or the sign of the shift changes. Example:
    // length 16 with fargShift 0.2 gives "16" + stepsWord + brighterWord.
    if (m == captionLength && shift == captionShift)
        return;
    captionLength = m;
    captionShift = shift;
    caption = juce::String (m) + stepsWord + (shift > 0 ? brighterWord : shift < 0 ? darkerWord : juce::String());
}

juce::String LaneStrip::tooltipAt (juce::Point<int> where) const
{
    return patternArea.contains (where) ? patternTip : juce::String();
}

void LaneStrip::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (patternArea.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                           : juce::MouseCursor::NormalCursor);
}

void LaneStrip::mouseUp (const juce::MouseEvent& e)
{
    // Pressed and released on the pattern, as a click is; a press dragged off it opens nothing.
    if (patternArea.contains (e.getMouseDownPosition()) && patternArea.contains (e.getPosition()) && onOpen)
        onOpen (lane);
}

void LaneStrip::resized()
{
    // The strip is inset 4 px at the sides and 3 px top and bottom. jmax keeps a tiny strip from
    // getting a negative size.
    auto area = juce::Rectangle<int> (4, 3, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 6));
    const int h = area.getHeight();
    // take never removes more than is left, so a narrow strip gives later controls zero width
    // instead of bounds that spill out.
    const auto take = [&area] (int width) { return area.removeFromLeft (juce::jmin (width, area.getWidth())); };

    // The fixed columns add up to 364 px (66, four knobs of 40, 44, 50, 24 and five 4 px gaps). At
    // a lane width of 784 this leaves 776 - 364 = 412 px for the pattern.
    nameButton.setBounds (take (66).reduced (0, 9));
    take (4);
    for (auto& knob : knobs)
        knob.setBounds (take (40).withHeight (h));
    take (4);
    toggle.setBounds (take (44).reduced (0, 12));
    take (4);
    nextButton.setBounds (take (50).reduced (0, 12));
    take (4);
    die.setBounds (take (24).withSizeKeepingCentre (22, 22));
    take (4);
    patternArea = area;
}

void LaneStrip::paint (juce::Graphics& g)
{
    g.setColour (ArmColours::panel);
    g.fillRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f),
                            5.0f);
    // The picture is laid out and drawn only when the dirty region touches the pattern area, so
    // repaints of other parts skip it.
    if (g.clipRegionIntersects (patternArea))
        paintPicture (g);
}

void LaneStrip::paintPicture (juce::Graphics& g)
{
    const auto area = patternArea.toFloat();
    const float px = area.getX(), py = area.getY(), pw = area.getWidth(), ph = area.getHeight();
    const auto colour = ArmColours::lane (lane);
    const auto l = (size_t) lane;

    // The background is filled before the clip is narrowed, so its rounded corners are drawn in
    // full.
    g.setColour (ArmColours::ground);
    g.fillRoundedRectangle (area, 4.0f);
    // Bars near the right edge are wider than the margin they are tested against: keep them inside.
    const juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (patternArea);

    // The layout is recomputed from the stored view on every paint. Nothing from an earlier layout
    // is kept.
    const auto pic = layOutLane (view, lane, area);
    for (int i = 0; i < pic.gridCount; ++i)
    {
        const auto& line = pic.grid[(size_t) i];
        // Bar lines run nearly the full height at line2 colour; beat lines are shorter and
        // fainter.
        if (line.bar)
        {
            g.setColour (ArmColours::line2);
            g.fillRect ((float) line.x, py + 2.0f, 1.0f, ph - 4.0f);
        }
        else
        {
            g.setColour (ArmColours::line.withAlpha (0.6f));
            g.fillRect ((float) line.x, py + 8.0f, 1.0f, ph - 16.0f);
        }
    }

    // Step bars grow upward from a floor 4 px above the bottom, which leaves room for the 2 px
    // level meter.
    const float floor = py + ph - 4.0f;
    for (int i = 0; i < pic.barCount; ++i)
    {
        const auto& bar = pic.bars[(size_t) i];
        g.setColour (colour.withAlpha (bar.alpha));
        g.fillRoundedRectangle (bar.x, floor - bar.height, bar.width, bar.height, 1.5f);
        // A reversed step is marked by a 2 px notch in the ground colour across its top, at the
        // bar's own alpha.
        if (bar.reverse)
        {
            g.setColour (ArmColours::ground.withAlpha (bar.alpha));
            g.fillRect (bar.x, floor - bar.height, bar.width, 2.0f);
        }
    }

    // The playhead's alpha goes from 0.25 with no flash to 0.85 at a flash of 1.
    g.setColour (ArmColours::text.withAlpha (0.6f * view.flash[l] + 0.25f));
    g.fillRect (pic.playX - 1.0f, py + 1.0f, 2.0f, ph - 2.0f);

    const auto textArea = juce::Rectangle<float> (px + 6.0f, py + 3.0f, pw - 12.0f, ph - 6.0f);
    g.setFont (captionFont);
    g.setColour (ArmColours::muted);
    g.drawText (caption, textArea, juce::Justification::topRight, false);
    // The resting word is never shown for the kick; other lanes show it while their gate is below
    // one half.
    if (lane != 0 && view.gate[l] < 0.5f)
    {
        g.setColour (ArmColours::muted.withAlpha (0.8f));
        g.drawText (restingText, textArea, juce::Justification::bottomRight, false);
    }

    // The meter is scaled by 1.4 and clamped: a level of 0.5 fills 70 % of the width, and anything
    // from about 0.72 up fills all of it.
    const float level = juce::jlimit (0.0f, 1.0f, 1.4f * view.meter[l]);
    g.setColour (colour.withAlpha (0.7f));
    g.fillRect (px + 2.0f, py + ph - 2.0f, (pw - 4.0f) * level, 2.0f);

    // Only non-kick lanes draw the frozen outline, since the kick's toggle means mute, not freeze.
    if (lane != 0 && toggle.getToggleState())
    {
        g.setColour (ArmColours::concrete.withAlpha (0.8f));
        g.drawRoundedRectangle (px + 0.5f, py + 0.5f, pw - 1.0f, ph - 1.0f, 4.0f, 1.4f);
    }
}

} // namespace vl
