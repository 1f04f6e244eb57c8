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
    juce::File written;
    recording.readWith ([&] (const gv::GuldRecorder& recorder) { written = write (recorder); });
    return written;
}
