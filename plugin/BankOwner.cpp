#include "plugin/BankOwner.h"

#include <juce_core/juce_core.h>

namespace vl
{

void BankOwner::install (std::shared_ptr<Bank> bank)
{
    if (bank == nullptr)
        return;
    const std::lock_guard guard (lock);
    installLocked (std::move (bank));
}

void BankOwner::change (const Change& make)
{
    for (;;)
    {
        const auto base = current();
        auto next = make (base.get());
        if (next == nullptr)
            return;
        const std::lock_guard guard (lock);
        if (installed == base)
        {
            installLocked (std::move (next));
            return;
        }
        // Another change was installed meanwhile (FABRIK on the message thread while a job
        // chopped): redo this one on top of it, so neither is lost.
    }
}

void BankOwner::installLocked (std::shared_ptr<Bank> bank)
{
    bank->generation = ++generations;
    auto replaced = std::move (installed);
    installed = std::move (bank);
    engineBank.store (installed.get(), std::memory_order_seq_cst);
    // Retired only after the pointer changed, so the chunk count it notes covers every chunk
    // that could have loaded the old one.
    retire (retired, std::move (replaced), juce::Time::getMillisecondCounter(), bankUse);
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
