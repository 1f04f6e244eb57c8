// What the GULD timeline asks of the instance: bookmarks in turn, and the recorder held still for an export.
#include "plugin/VirlProcessor.h"

void VirlProcessor::setBookmark()
{
    const int n = bookmarkSlotCounter;
    postToEngine ({ vl::SetBookmark, 0, 0, n % vl::Engine::bookmarkSlots });
    // Counted even when the queue was full: the next press takes the next slot all the same.
    bookmarkSlotCounter = n + 1;
}

juce::File VirlProcessor::writeFromRecorder (const std::function<juce::File (const gv::GuldRecorder&)>& write)
{
    // prepareToPlay takes the same lock before it may resize the rings.
    const juce::ScopedLock lock (recorderReadLock);
    return write (engine.recorder);
}
