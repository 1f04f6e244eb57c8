// The parameter-bound combo box.
#include "editor/controls/ParamCombo.h"

namespace vl
{

ParamCombo::~ParamCombo() { attachment.reset(); }

void ParamCombo::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    attachment.reset();
    parameter = nullptr;
    clear (juce::dontSendNotification);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID));
    if (choice == nullptr)
        return;
    for (int i = 0; i < choice->choices.size(); ++i)
        addItem (choice->choices[i], i + 1);
    attachment = std::make_unique<juce::ComboBoxParameterAttachment> (*choice, *this, tree.undoManager);
    parameter = choice;
}

// The shown item, so the value reads in the window's language.
juce::String ParamCombo::valueLine() { return parameter != nullptr ? shownName (*parameter) + ": " + getText() : ""; }

} // namespace vl
