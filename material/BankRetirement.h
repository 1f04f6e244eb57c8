// Replaced banks kept alive until the audio thread has shown that nothing it holds reads them.
#pragma once

#include "material/Virl.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace vl
{

// The least time a replaced bank is kept, whatever the audio thread reports.
constexpr std::uint32_t bankGraceMs = 5000;

// What the audio thread tells the bank's owner after every chunk. Wall-clock time cannot tell
// whether a voice still plays a chip (a host may stop calling the plug-in for minutes and then
// resume), so only this report lets a retired bank go.
class BankUse
{
public:
    static constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

    // Audio thread, at the start of a chunk, before it loads the bank pointer.
    void chunkStarting() noexcept { started.fetch_add (1, std::memory_order_seq_cst); }

    // Audio thread, at the end of a chunk: the oldest bank generation a sounding voice still
    // reads (none when no voice plays a chip). The bank the chunk itself loaded is no longer
    // read once the chunk is over; the next chunk loads the pointer afresh.
    void chunkDone (std::uint64_t oldestHeld) noexcept
    {
        oldest.store (oldestHeld, std::memory_order_relaxed);
        chunks.fetch_add (1, std::memory_order_seq_cst);
    }

    // Message thread while the audio thread is stopped (prepare, release): every voice was
    // silenced, so nothing is held.
    void nothingHeld() noexcept { chunkDone (none); }

    // Any thread: chunks finished so far. Read after the bank pointer was replaced (both
    // sequentially consistent), a chunk that may have loaded the old pointer is either counted
    // already or is the one still running.
    std::uint64_t chunksDone() const noexcept { return chunks.load (std::memory_order_seq_cst); }

    // Any thread, after chunksDone(): the oldest generation held as of that chunk or a later one.
    std::uint64_t oldestHeld() const noexcept { return oldest.load (std::memory_order_relaxed); }

    // Any thread: chunks begun so far. Read before a bank pointer is stored and again after it was
    // replaced, an unchanged count proves that no chunk ever loaded the bank in between.
    std::uint64_t chunksStarted() const noexcept { return started.load (std::memory_order_seq_cst); }

private:
    std::atomic<std::uint64_t> oldest { none };
    std::atomic<std::uint64_t> chunks { 0 };
    std::atomic<std::uint64_t> started { 0 };
};

struct RetiredBank
{
    std::shared_ptr<const Bank> bank;
    std::uint32_t retiredAtMs = 0;    // millisecond counter when it was replaced
    std::uint64_t chunksAtRetire = 0; // BankUse::chunksDone() just after the replacement
};

// Appends `bank` (if set). Call under bankLock after the engine's bank pointer was replaced,
// never on the audio thread.
void retire (std::vector<RetiredBank>& retired, std::shared_ptr<const Bank> bank, std::uint32_t nowMs,
             const BankUse& use);

// Drops every entry that has served its grace time and that the audio thread has shown it no
// longer reads: a chunk has finished since the replacement (so no chunk still holds the old
// pointer) and no voice holds a bank that old. The others keep their order. Ages are unsigned
// 32-bit differences, so a wrap of the counter is harmless. Call under bankLock on the thread
// that may free (the message thread's timer).
void releaseRetired (std::vector<RetiredBank>& retired, std::uint32_t nowMs, const BankUse& use);

} // namespace vl
