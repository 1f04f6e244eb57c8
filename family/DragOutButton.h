// A button that hands out a freshly written file: dragged out of the window it becomes an external
// file drag, clicked it saves the file and says so.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace gv
{

class DragOutButton : public juce::TextButton
{
public:
    // Receives the written file on the message thread, or File() when nothing was written.
    using Delivery = std::function<void (const juce::File&)>;

    static constexpr int dragDistance = 6; // pixels from the press that make a drag, not a click

    explicit DragOutButton (const juce::String& buttonText = {});
    ~DragOutButton() override;

    // Message thread. Writes the file (its owner decides on which thread) and calls the delivery
    // with it on the message thread.
    std::function<void (Delivery)> provider;
    // Message thread: a click wrote this file.
    std::function<void (const juce::File&)> onSaved;
    // Starts the external drag of one file and calls finished when it is over; false when no drag
    // could start. The default is the window system's file drag from this button's window.
    std::function<bool (const juce::File&, std::function<void()> finished)> startDrag;

    bool isDragging() const { return dragging; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void deliverDrag (const juce::File& file);

    bool dragging = false;
    bool awaitingFile = false; // a drag asked for its file and has not had it yet
    bool pressed = false;      // the mouse button is still held, so a window-system drag can follow it
    bool draggedThisPress = false; // a press that became a drag is no click, wherever it is let go

    JUCE_DECLARE_WEAK_REFERENCEABLE (DragOutButton)
};

} // namespace gv
