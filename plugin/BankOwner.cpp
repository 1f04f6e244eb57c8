#include "plugin/BankOwner.h"

#include <juce_core/juce_core.h>

namespace vl
{

void BankOwner::install (std::shared_ptr<Bank> bank)
{
    if (bank == nullptr)
        return;
    std::shared_ptr<const Bank> unread;
    {
        const std::lock_guard guard (lock);
        unread = installLocked (std::move (bank));
    }
    // Freeing a bank's chips takes a while: never under the lock the timer and the editor share.
}

void BankOwner::change (const Change& make)
{
    for (;;)
    {
        const auto base = current();
        auto next = make (base.get());
        if (next == nullptr)
            return;
        std::shared_ptr<const Bank> unread;
        std::unique_lock guard (lock);
        if (installed == base)
        {
            unread = installLocked (std::move (next));
            guard.unlock();
            return;
        }
        // Another change was installed meanwhile (FABRIK on the message thread while a job
        // chopped): redo this one on top of it, so neither is lost.
    }
}

std::shared_ptr<const Bank> BankOwner::installLocked (std::shared_ptr<Bank> bank)
{
    bank->generation = ++generations;
    auto replaced = std::move (installed);
    const auto replacedMark = startedBeforeInstall;
    // Counted before the store: a chunk that loads the new pointer starts after it and moves the
    // count past this mark.
    startedBeforeInstall = bankUse.chunksStarted();
    installed = std::move (bank);
    engineBank.store (installed.get(), std::memory_order_seq_cst);
    // Every chunk from here on loads the new pointer. When none has started since the replaced
    // bank was stored, none ever read it: it can go now. A host that stops calling the plug-in
    // would otherwise collect every bank made meanwhile until audio resumed.
    if (bankUse.chunksStarted() == replacedMark)
        return replaced;
    // Retired only after the pointer changed, so the chunk count it notes covers every chunk
    // that could have loaded the old one.
    retire (retired, std::move (replaced), juce::Time::getMillisecondCounter(), bankUse);
    return nullptr;
}

std::shared_ptr<const Bank> BankOwner::current() const
{
    const std::lock_guard guard (lock);
    return installed;
}

void BankOwner::releaseRetired (std::uint32_t nowMs)
{
    const std::lock_guard guard (lock);
    vl::releaseRetired (retired, nowMs, bankUse);
}

size_t BankOwner::retiredCount() const
{
    const std::lock_guard guard (lock);
    return retired.size();
}

} // namespace vl
