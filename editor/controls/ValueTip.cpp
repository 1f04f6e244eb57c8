// The value line of a tooltip and the window that shows it.
#include "editor/controls/ValueTip.h"

#include "editor/language/Sprak.h"

namespace vl
{

namespace
{
// The control c is part of: a knob's slider, a combo's label, or the control itself.
ValueTip* valueTipOf (juce::Component& c)
{
    for (auto* at = &c; at != nullptr; at = at->getParentComponent())
        if (auto* tip = dynamic_cast<ValueTip*> (at))
            return tip;
    return nullptr;
}
} // namespace

juce::String shownName (const juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName (64);
    if (const auto whole = sprak::tr (name); whole != name)
        return whole;
    auto words = juce::StringArray::fromTokens (name, " ", "");
    for (auto& word : words)
        word = sprak::tr (word);
    return words.joinIntoString (" ");
}

juce::String tooltipFor (juce::Component& c)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&c);
    const auto own = client != nullptr ? client->getTooltip() : juce::String();
    auto* tip = valueTipOf (c);
    if (tip == nullptr)
        return own;
    const auto line = tip->valueLine();
    if (line.isEmpty())
        return own;
    return own.isEmpty() || ! tip->tooltipAddsToValue() ? line : line + "\n" + own;
}

juce::String TipWindow::getTipFor (juce::Component& c)
{
    // The framework shows nothing while a button is held or the window is in the background; a
    // control without a tooltip of its own (the radio rate) still tells its value.
    const bool shows = juce::Process::isForegroundProcess()
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        && ! c.isCurrentlyBlockedByAnotherModalComponent();
    return shows ? tooltipFor (c) : juce::String();
}

} // namespace vl
