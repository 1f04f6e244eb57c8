// The no-sound card: the dimmed panel, what is wrong and what to do, and a button to look again.
#include "editor/panel/NoSoundNotice.h"

#include "editor/language/Sprak.h"
#include "editor/look/ArmColours.h"

namespace vl
{

namespace
{
constexpr int inset = 28;
} // namespace

NoSoundNotice::NoSoundNotice()
    : title (sprak::trU ("INGET LJUD UT")),
      message (sprak::trU ("Ingen ljudenhet gick att öppna, så VIRL kan inte spela. Starta JACK eller PipeWire, eller "
                           "välj en enhet under Options."))
{
    tryAgain.setButtonText (sprak::trU ("FÖRSÖK IGEN"));
    tryAgain.setComponentID ("forsok");
    tryAgain.setColour (juce::TextButton::buttonColourId, ArmColours::sodium);
    tryAgain.setColour (juce::TextButton::textColourOffId, ArmColours::ground);
    tryAgain.onClick = [this] {
        if (onTryAgain)
            onTryAgain();
    };
    addAndMakeVisible (tryAgain);
}

NoSoundNotice::~NoSoundNotice() = default;

juce::Rectangle<int> NoSoundNotice::card() const
{
    return getLocalBounds().withSizeKeepingCentre (cardWidth, cardHeight);
}

void NoSoundNotice::resized()
{
    const auto c = card();
    tryAgain.setBounds (c.getX() + inset, c.getBottom() - inset - 30, 150, 30);
}

void NoSoundNotice::paint (juce::Graphics& g)
{
    // The panel stays faintly visible below: this is the instrument, waiting for an output.
    g.fillAll (ArmColours::ground.withAlpha (0.9f));
    const auto c = card();
    g.setColour (ArmColours::panel);
    g.fillRoundedRectangle (c.toFloat(), 8.0f);
    g.setColour (ArmColours::sodium);
    g.drawRoundedRectangle (c.toFloat().reduced (0.5f), 8.0f, 1.2f);

    auto text = c.reduced (inset, inset - 6);
    g.setFont (juce::FontOptions (24.0f, juce::Font::bold));
    g.drawText (title, text.removeFromTop (34), juce::Justification::centredLeft, true);
    g.setColour (ArmColours::text);
    g.setFont (juce::FontOptions (14.0f));
    g.drawFittedText (message, text.removeFromTop (54), juce::Justification::topLeft, 3);
}

} // namespace vl
