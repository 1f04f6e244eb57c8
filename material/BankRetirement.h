// Replaced banks kept alive until the audio thread has shown that nothing it holds reads them.
#pragma once

#include "material/BankHandOver.h"
#include "material/Virl.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

// The least time a replaced bank is kept, whatever the audio thread reports.
constexpr std::uint32_t bankGraceMs = 5000;

struct RetiredBank
{
    std::shared_ptr<const Bank> bank;
    std::uint32_t retiredAtMs = 0;    // millisecond counter when it was replaced
    std::uint64_t startedAtRetire = 0; // chunks begun just after the replacement
};

// Appends `bank` (if set). Call under bankLock after the engine's bank pointer was replaced,
// never on the audio thread.
void retire (std::vector<RetiredBank>& retired, std::shared_ptr<const Bank> bank, std::uint32_t nowMs,
             const BankUse& use);

// Drops every entry no chunk ever loaded (neverLoaded), and every one that has served its grace
// time and that the audio thread has shown it no longer reads: every chunk begun by its
// replacement has finished (so none still holds the old pointer) and no voice holds a chip of it.
// The others keep their order. Ages are unsigned
// 32-bit differences, so a wrap of the counter is harmless. Call under bankLock on the thread
// that may free (the message thread's timer).
void releaseRetired (std::vector<RetiredBank>& retired, std::uint32_t nowMs, const BankUse& use);

} // namespace vl
