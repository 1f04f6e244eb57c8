// The processor owns the installed bank and keeps replaced ones alive while voices may still play them.
#include "plugin/VirlProcessor.h"

#include "material/Factory.h"

void VirlProcessor::installBank (std::shared_ptr<vl::Bank> bank)
{
    if (bank == nullptr)
        return;
    const juce::ScopedLock lock (bankLock);
    installLocked (std::move (bank));
}

void VirlProcessor::changeBank (const BankChange& change)
{
    for (;;)
    {
        const auto base = currentBankCopy();
        auto next = change (base.get());
        if (next == nullptr)
            return;
        const juce::ScopedLock lock (bankLock);
        if (currentBank == base)
        {
            installLocked (std::move (next));
            return;
        }
        // Another change was installed meanwhile (FABRIK on the message thread while a job
        // chopped): redo this one on top of it, so neither is lost.
    }
}

void VirlProcessor::installLocked (std::shared_ptr<vl::Bank> bank)
{
    bank->generation = ++bankGenerations;
    auto replaced = std::move (currentBank);
    currentBank = std::move (bank);
    engine.bank.store (currentBank.get(), std::memory_order_seq_cst);
    // Retired only after the pointer changed, so the chunk count it notes covers every chunk
    // that could have loaded the old one.
    vl::retire (retiredBanks, std::move (replaced), juce::Time::getMillisecondCounter(), engine.bankUse);
}

std::shared_ptr<const vl::Bank> VirlProcessor::currentBankCopy() const
{
    const juce::ScopedLock lock (bankLock);
    return currentBank;
}

void VirlProcessor::restoreFactoryBank()
{
    auto fresh = vl::factory::build (vl::factory::defaultSeed);
    const auto current = currentBankCopy();
    vl::carryGhostBox (*fresh, current.get());
    installBank (std::move (fresh));
}

size_t VirlProcessor::retiredBankCount() const
{
    const juce::ScopedLock lock (bankLock);
    return retiredBanks.size();
}
