// Size hints on the X window a host embeds the plug-in's window through.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/HostWindowHints.h"

#include <cmath>

namespace vl
{

void hintEmbeddedWindowSize (juce::Component& editor, juce::Rectangle<int> smallest, juce::Rectangle<int> largest)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = editor.getPeer();
    if (peer == nullptr || &peer->getComponent() == &editor
        || (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0)
        return;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (display == nullptr || window == 0)
        return;

    // Hints count physical pixels.
    const auto scale = peer->getPlatformScaleFactor() * (double) juce::Component::getApproximateScaleFactorForComponent (&editor);
    const auto px = [scale] (int v) { return std::max (1, (int) std::lround (v * scale)); };
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x11->xAllocSizeHints();
    if (hints == nullptr)
        return;
    hints->flags = PMinSize | PMaxSize | PBaseSize;
    hints->min_width = px (smallest.getWidth());
    hints->min_height = px (smallest.getHeight());
    hints->max_width = px (largest.getWidth());
    hints->max_height = px (largest.getHeight());
    // The size it has now is the one it prefers: never below the smallest.
    hints->base_width = std::max (hints->min_width, px (editor.getWidth()));
    hints->base_height = std::max (hints->min_height, px (editor.getHeight()));
    x11->xSetWMNormalHints (display, window, hints);
    x11->xFree (hints);
   #else
    juce::ignoreUnused (editor, smallest, largest);
   #endif
}

} // namespace vl
