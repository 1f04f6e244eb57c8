// The drag-out button: a file asked for at the sixth pixel of a drag, or on a click.
#include "family/DragOutButton.h"

namespace gv
{

DragOutButton::DragOutButton (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    startDrag = [this] (const juce::File& file, std::function<void()> finished) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this,
                                                                           std::move (finished));
    };
}

DragOutButton::~DragOutButton() = default;

void DragOutButton::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    pressed = true;
    draggedThisPress = false;
}

void DragOutButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);
    if (dragging || draggedThisPress || provider == nullptr || e.getDistanceFromDragStart() < dragDistance)
        return;
    dragging = true;
    draggedThisPress = true;
    awaitingFile = true;
    provider ([safe = juce::WeakReference<DragOutButton> (this)] (const juce::File& file) {
        if (safe != nullptr)
            safe->deliverDrag (file);
    });
}

void DragOutButton::deliverDrag (const juce::File& file)
{
    awaitingFile = false;
    if (! file.existsAsFile())
    {
        dragging = false;
        return;
    }
    if (! pressed)
    {
        // Let go before the file was ready: it is saved all the same, so say where, as a click would.
        dragging = false;
        if (onSaved)
            onSaved (file);
        return;
    }
    // The window system's drag follows the held button; it ends with the release.
    const bool started = startDrag && startDrag (file, [safe = juce::WeakReference<DragOutButton> (this)] {
                             if (safe != nullptr)
                                 safe->dragging = false;
                         });
    if (! started)
        dragging = false;
}

void DragOutButton::mouseUp (const juce::MouseEvent& e)
{
    juce::TextButton::mouseUp (e);
    pressed = false;
    // A drag that came back near where it began already asked for its file: one gesture, one export.
    const bool click = ! draggedThisPress && e.getDistanceFromDragStart() < dragDistance
                    && getLocalBounds().contains (e.getPosition());
    if (! awaitingFile)
        dragging = false;
    if (! click || provider == nullptr)
        return;
    provider ([safe = juce::WeakReference<DragOutButton> (this)] (const juce::File& file) {
        if (safe != nullptr && file.existsAsFile() && safe->onSaved)
            safe->onSaved (file);
    });
}

} // namespace gv
