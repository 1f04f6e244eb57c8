// The instance's timer against its destructor, which a host may run on a thread of its own.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vl
{

// JUCE's stopTimer does not wait for a callback already running on the message thread, and an LV2
// host frees an instance on its own thread: a callback could go on touching the members the
// destructor tears down. The gate lets the destructor shut callbacks out and wait for one under
// way. Each side's steps are separate functions, so a test can run them in every order.
class TimerGate
{
public:
    // Message thread, step "announce": a callback is about to look.
    void announce() noexcept { busy.store (true, std::memory_order_seq_cst); }
    // Message thread, step "look", after announce: the instance is closing; touch nothing of it.
    bool closed() const noexcept { return closing.load (std::memory_order_seq_cst); }
    // Message thread, step "leave": the callback touches nothing of the instance any more.
    void leave() noexcept { busy.store (false, std::memory_order_seq_cst); }

    // Destructor, step "close": no callback starts work from here on.
    void close() noexcept { closing.store (true, std::memory_order_seq_cst); }
    // Destructor, step "wait", after close: no callback is inside.
    bool idle() const noexcept { return ! busy.load (std::memory_order_seq_cst); }

    // The callback's steps: true when it may do its work, then leave() must follow.
    bool enter() noexcept
    {
        announce();
        if (! closed())
            return true;
        leave();
        return false;
    }

    // The destructor's steps. Never from inside the callback, which would wait for itself.
    void closeAndWait() noexcept
    {
        close();
        while (! idle())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

private:
    std::atomic<bool> busy { false };
    std::atomic<bool> closing { false };
};

// A timer whose tick never runs once its owner began closing. JUCE may already have picked the
// timer for a callback it is about to make, even after stopTimer returned; so the timer itself
// (and its gate) is freed on the message thread, after any such callback, and that callback finds
// the gate closed.
class GatedTimer final : private juce::Timer
{
public:
    explicit GatedTimer (std::function<void()> tickToRun) : tick (std::move (tickToRun)) {}

    void start (int intervalMs) { startTimer (intervalMs); }

    // Any thread but inside the tick. When this returns, no tick runs or will run.
    static void close (std::unique_ptr<GatedTimer> timer)
    {
        if (timer == nullptr)
            return;
        timer->stopTimer();
        timer->gate.closeAndWait();
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        if (manager == nullptr || manager->isThisTheMessageThread())
            return; // a callback JUCE picked would run on this very thread: none can be pending
        std::shared_ptr<GatedTimer> last (std::move (timer));
        juce::MessageManager::callAsync ([last] {});
    }

private:
    void timerCallback() override
    {
        if (! gate.enter())
            return;
        tick();
        gate.leave();
    }

    TimerGate gate;
    std::function<void()> tick;
};

} // namespace vl
