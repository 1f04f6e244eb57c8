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
    InstallSteps steps (*this, std::move (bank));
    steps.mark();
    steps.store();
    return steps.compare();
}

void BankOwner::InstallSteps::mark() { incoming->generation = ++to.generations; }

void BankOwner::InstallSteps::store()
{
    replaced = std::move (to.installed);
    to.installed = std::move (incoming);
    storeBank (to.engineBank, to.installed.get());
}

std::shared_ptr<const Bank> BankOwner::InstallSteps::compare()
{
    // A host that stops calling the plug-in would otherwise collect every bank made meanwhile
    // until audio resumed: one that no chunk ever loaded can go now.
    if (replaced != nullptr && neverLoaded (to.bankUse, replaced->generation))
        return std::move (replaced);
    // Retired only after the pointer changed, so the chunk count it notes covers every chunk
    // that could have loaded the old one.
    retire (to.retired, std::move (replaced), to.graceClockNow(), to.bankUse);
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

void BankOwner::countGraceInAudio (std::uint32_t audioMs)
{
    audioNowMs.store (audioMs);
    graceInAudio.store (true);
}

void BankOwner::countGraceInWallClock() { graceInAudio.store (false); }

// A bank retired on one clock and weighed on the other only serves a grace the wrong length;
// whether anything still reads it is decided by the chunk and voice counts, which hold anyway.
std::uint32_t BankOwner::graceClockNow() const
{
    return graceInAudio.load() ? audioNowMs.load() : juce::Time::getMillisecondCounter();
}

size_t BankOwner::retiredCount() const
{
    const std::lock_guard guard (lock);
    return retired.size();
}

} // namespace vl
