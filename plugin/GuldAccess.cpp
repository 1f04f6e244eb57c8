// GULD at the instance: the length the user chose, bookmarks in turn, the recorder for exports and
// a thread for them that outlives every window.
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
    read (engine.recorder);
}

void VirlProcessor::keepRecorderSized()
{
    auto& recorder = engine.recorder;
    // Before the first prepare the recorder has no rate to size for; prepareToPlay does it then.
    if (recorder.lengthMinutes() != 0)
    {
        const auto* raw = apvts.getRawParameterValue ("guldmin");
        const int minutes = vl::guldMinutes[(size_t) std::clamp (raw != nullptr ? (int) raw->load() : 1, 0, 2)];
        // Hosts that never prepare again (LV2) and a restored project both get their length here.
        if (minutes != recorder.lengthMinutes())
            recorder.setLength (minutes);
    }
    recorder.supply();
}

void VirlProcessor::runExport (gv::ExportJob job) { exports.run (std::move (job)); }
