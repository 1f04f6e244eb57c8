// Size hints on the X window a host embeds the plug-in's window through, so the host's frame lets
// it shrink again.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

// Message thread. When `editor` sits in a window without a title bar of its own (a host embeds it),
// tells that X window the smallest and largest size the editor takes and its size now. An embedding
// toolkit that finds no minimum takes the last size the plug-in asked for as one, and the window can
// then grow but never shrink. A window with a title bar (the standalone app) keeps its own hints.
void hintEmbeddedWindowSize (juce::Component& editor, juce::Rectangle<int> smallest, juce::Rectangle<int> largest);

} // namespace vl
