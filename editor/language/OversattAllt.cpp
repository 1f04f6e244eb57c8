// Translates a finished component tree in place: button and label texts, combo items and tooltips.
#include "editor/language/Sprak.h"

namespace sprak
{

namespace
{
// Items are changed by ID, so entries whose ID is 0 are skipped.
void translateCombo (juce::ComboBox& combo)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (const int id = combo.getItemId (i); id != 0)
            combo.changeItemText (id, tr (combo.getItemText (i)));

    const auto nothing = tr (combo.getTextWhenNothingSelected());
    // Repaints only when the placeholder actually changed.
    if (nothing != combo.getTextWhenNothingSelected())
    {
        combo.setTextWhenNothingSelected (nothing);
        combo.repaint();
    }
    combo.setTextWhenNoChoicesAvailable (tr (combo.getTextWhenNoChoicesAvailable()));
    // Sent without notification, so the combo's listeners and parameter attachment do not react to
    // a relabel.
    combo.setText (tr (combo.getText()), juce::dontSendNotification);
}

// A component matching several of these types gets each step. The walk then recurses into every
// child.
void translate (juce::Component& c)
{
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        button->setButtonText (tr (button->getButtonText()));
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        label->setText (tr (label->getText()), juce::dontSendNotification);
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        translateCombo (*combo);
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c))
        tip->setTooltip (tr (tip->getTooltip()));

    for (auto* child : c.getChildren())
        translate (*child);
}
} // namespace

void oversattAllt (juce::Component& component)
{
    // Only English needs a pass; in Swedish or before loading, tr would return every text
    // unchanged.
    if (! laddat() || ! lage())
        return;
    translate (component);
}

} // namespace sprak
