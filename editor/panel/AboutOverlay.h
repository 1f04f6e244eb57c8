// The about card laid over the whole window: who makes the family, a short story and what the product is.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

class AboutOverlay : public juce::Component
{
public:
    static constexpr int cardWidth = 680, cardHeight = 520;
    static constexpr int textInset = 44, textWidth = 592;
    static constexpr int hazardHeight = 10, hazardStep = 20;

    // Message thread. The texts are taken in the active language; a language switch builds a new card.
    AboutOverlay (const juce::String& productName, const juce::String& versionLine);
    ~AboutOverlay() override;

    // The card inside a component of this size, always 680 × 520, centred.
    static juce::Rectangle<int> cardIn (juce::Rectangle<int> area);

    const juce::AttributedString& getStory() const { return story; }
    const juce::TextLayout& getStoryLayout() const { return storyLayout; }
    // The single lines of the card, top to bottom: family, maker, headline, footer, closing hint.
    juce::StringArray lines() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void paintHazard (juce::Graphics& g, juce::Rectangle<int> card);

    juce::String productName, versionLine;
    juce::String family, maker, headline, separator, closeHint;
    juce::AttributedString story;
    juce::TextLayout storyLayout; // laid out once: the card's width never changes
};

} // namespace vl
