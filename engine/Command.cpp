/*
 * Writers add commands to the ring one at a time under the spin lock, and the audio thread's drain
 * never takes that lock.
 */
#include "engine/Command.h"

namespace vl
{

bool CommandQueue::post (const Command& command)
{
    const SpinLockGuard guard (commandLock);
    const int write = writeIndex.load (std::memory_order_relaxed);
    if (numReady (readIndex.load (std::memory_order_acquire), write) >= size - 1)
        return false;
    commands[(size_t) write] = command;
    // The release half of this exchange makes the copied command visible before drain can see the
    // new write index.
    writeIndex.exchange ((write + 1) % size, std::memory_order_acq_rel);
    return true;
}

} // namespace vl
