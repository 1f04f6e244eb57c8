// Heap calls of the plug-in inside run(), for host tests that prove the audio thread allocates nothing.
#pragma once

#include "AudioThreadAudit.h"
#include "host/Instance.h"

#include <optional>

namespace virltest
{

/** Counts the heap calls the plug-in makes inside every run() while it observes (nothing of the host's). */
struct RunAllocations : vh::RunObserver
{
    void beforeRun() override { audit.emplace(); }
    void afterRun() override
    {
        allocations += audit->allocations();
        audit.reset();
    }
    std::optional<AudioThreadAudit> audit;
    int allocations = 0;
};

} // namespace virltest
