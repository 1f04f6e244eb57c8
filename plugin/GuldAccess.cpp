// What the GULD timeline asks of the instance: bookmarks in turn, the recorder held still for each
// slice of an export, and a thread for exports that outlives every window.
#include "plugin/VirlProcessor.h"

void VirlProcessor::setBookmark()
{
    const int n = bookmarkSlotCounter;
    postToEngine ({ vl::SetBookmark, 0, 0, n % vl::Engine::bookmarkSlots });
    // Counted even when the queue was full: the next press takes the next slot all the same.
    bookmarkSlotCounter = n + 1;
}

void VirlProcessor::readRecorder (const std::function<void (const gv::GuldRecorder&)>& read)
{
    recording.readWith (read);
}

void VirlProcessor::runExport (gv::ExportJob job) { exports.run (std::move (job)); }
