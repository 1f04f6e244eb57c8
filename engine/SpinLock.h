// A spin lock for the few places where the audio thread may only try a lock and other threads
// hold one for a handful of instructions.
#pragma once

#include <atomic>
#include <thread>

namespace vl
{

class SpinLock
{
public:
    // Any thread but the audio thread: waits, yielding, until the lock is free.
    void lock() noexcept
    {
        while (flag.test_and_set (std::memory_order_acquire))
            while (flag.test (std::memory_order_relaxed))
                std::this_thread::yield();
    }

    // Any thread, the audio thread included: never waits.
    bool tryLock() noexcept { return ! flag.test_and_set (std::memory_order_acquire); }

    void unlock() noexcept { flag.clear (std::memory_order_release); }

private:
    std::atomic_flag flag;
};

// Scoped lock for the waiting side.
class SpinLockGuard
{
public:
    explicit SpinLockGuard (SpinLock& l) noexcept : held (l) { held.lock(); }
    ~SpinLockGuard() { held.unlock(); }
    SpinLockGuard (const SpinLockGuard&) = delete;
    SpinLockGuard& operator= (const SpinLockGuard&) = delete;

private:
    SpinLock& held;
};

} // namespace vl
