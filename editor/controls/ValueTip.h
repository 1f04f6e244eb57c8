// Tooltips that tell a control's value: the parameter's name and its value as the host shows it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vl
{

// A control bound to a parameter, whose tooltip opens with "name: value".
class ValueTip
{
public:
    virtual ~ValueTip() = default;
    // "Sväng: 70 %" in the active language; empty while the control is unbound.
    virtual juce::String valueLine() = 0;
    // False where the control's own tooltip only repeats its caption.
    virtual bool tooltipAddsToValue() const { return true; }
};

// Message thread. The parameter's name in the active language: looked up whole, else word by word,
// so a lane's "TICK ålder" reads "TICK age" in English.
juce::String shownName (const juce::AudioProcessorParameter& parameter);

// Message thread. What the tooltip window shows over c: the value line of the control c belongs to
// (if any), then c's own tooltip.
juce::String tooltipFor (juce::Component& c);

// The editor's tooltip window: the framework's rules for when a tip shows, with the value lines added.
class TipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;
    juce::String getTipFor (juce::Component& c) override;
};

} // namespace vl
