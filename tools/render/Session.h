// One instance of the plug-in set up as the command line asks: the user's state, a preset, the
// lanes' outputs, then activated, ready to render.
#pragma once

#include "render/Options.h"

#include "host/Instance.h"

#include <memory>
#include <optional>
#include <string>

namespace vr
{

struct Setup
{
    std::string restoreText;   // a saved state to restore first, empty for none
    std::optional<int> preset; // a preset's list index, applied after the state
    bool lanesAway = false;    // every lane on its own output (KICK on channels 3-4 ... SPÖKE on 17-18)
    int next = 0;              // NÄSTA pressed this many times after the preset
    uint32_t nextSeed = 1;     // whence their seeds come
};

/** Null after printing why it failed. */
std::unique_ptr<vh::Instance> startSession (vh::World& world, const Options& o, const Setup& setup);

} // namespace vr
