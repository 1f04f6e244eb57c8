// The recorder's rings as the pool sees them: reads and commits ahead of the writer, kept apart
// from a resize.
#pragma once

#include "family/GuldRecorder.h"
#include "material/StereoSource.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vl
{

// The message thread resizes (prepareToPlay, audio stopped); the pool's jobs read the newest
// seconds for a ghost refresh and commit the ring's memory. One lock keeps a resize from
// happening under a read or a commit. The audio thread writes the rings without it.
class GuardedRecorder
{
public:
    explicit GuardedRecorder (gv::GuldRecorder& r) : recorder (r) {}

    // Runs resize (which may reallocate the rings) with no read or commit under way.
    void resizeWith (const std::function<void()>& resize);

    // Runs use with the newest `seconds` of the ring, read as floats where they lie, and the
    // ring's rate, with no resize under way; false, without calling it, when the ring is not
    // sized. The audio thread writes on meanwhile, past those frames.
    bool readNewest (double seconds, const std::function<void (const StereoSource& newest, double sampleRate)>& use);

    // Runs read (an export of a selection) with no resize under way.
    void readWith (const std::function<void (const gv::GuldRecorder&)>& read);
    // Commits the whole ring's memory in slices, so a waiting resize never waits long; gives up
    // between slices once stop is set.
    void commitAll (const std::atomic<bool>& stop);

private:
    gv::GuldRecorder& recorder;
    std::mutex lock;
};

} // namespace vl
