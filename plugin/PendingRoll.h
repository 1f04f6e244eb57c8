// Roll changes posted to the engine that it may not have taken yet, so that a save returns the roll
// the instance is about to play, not the one it played before (a host saving right after loading
// a project, or while the plug-in is deactivated, bypassed or has not yet run a block).
#pragma once

#include "engine/RollSnapshot.h"
#include "engine/Variant.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace vl
{

// Message and host threads; the audio thread never touches it, so the lock never meets audio.
class PendingRoll
{
public:
    // A restore is about to be posted: its request number. It supersedes any older request.
    std::uint32_t noteRestore (const RollSnapshot& roll);

    // A preset's variant with seed is about to be posted: its request number.
    std::uint32_t noteVariant (std::uint32_t seed);

    // The command carrying request could not be posted, so the engine will never take it.
    void forget (std::uint32_t request);

    // What a save keeps: the published roll (which includes every request up to served), with
    // the requests the engine has not taken yet applied on top; a waiting variant takes the
    // lanes' settings gens and lands at bar.
    RollSnapshot rollToSave (const RollSnapshot& published, std::uint32_t served, const LaneGens& gens,
                             std::int64_t bar) const;

private:
    struct Restore
    {
        std::uint32_t request;
        RollSnapshot roll;
    };
    struct Variant
    {
        std::uint32_t request;
        std::uint32_t seed;
    };

    mutable std::mutex lock;
    std::uint32_t requests = 0;
    std::optional<Restore> restore;
    std::optional<Variant> variant;
};

} // namespace vl
