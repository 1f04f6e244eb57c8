// The standalone app's word over the panel when no audio device would open: an instrument that cannot
// play should say so rather than show empty lanes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vl
{

class NoSoundNotice : public juce::Component
{
public:
    static constexpr int cardWidth = 520, cardHeight = 170;

    // Message thread. The texts are taken in the active language.
    NoSoundNotice();
    ~NoSoundNotice() override;

    // What FÖRSÖK IGEN does (the app looks for a device again).
    std::function<void()> onTryAgain;

    const juce::String& getTitle() const { return title; }
    const juce::String& getMessage() const { return message; }
    juce::TextButton& getTryAgainButton() { return tryAgain; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> card() const;

    juce::String title, message;
    juce::TextButton tryAgain;
};

} // namespace vl
