// The parameter-bound toggle.
#include "editor/controls/ParamToggle.h"

namespace vl
{

ParamToggle::~ParamToggle() { attachment.reset(); }

void ParamToggle::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    attachment.reset();
    // The button must flip its own state on a click for the attachment to pass it on. An unknown
    // ID leaves it toggling unbound.
    setClickingTogglesState (true);
    if (auto* parameter = tree.getParameter (parameterID))
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *this, tree.undoManager);
}

} // namespace vl
