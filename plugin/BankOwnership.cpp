// The processor's side of the bank: installs, changes and FABRIK, through its BankOwner.
#include "plugin/VirlProcessor.h"

#include "material/Factory.h"

void VirlProcessor::installBank (std::shared_ptr<vl::Bank> bank) { banks.install (std::move (bank)); }

void VirlProcessor::changeBank (const BankChange& change) { banks.change (change); }

std::shared_ptr<const vl::Bank> VirlProcessor::currentBankCopy() const { return banks.current(); }

void VirlProcessor::restoreFactoryBank() { installFactoryMaterial (vl::factory::defaultSeed); }

void VirlProcessor::installFactoryMaterial (std::uint32_t seed)
{
    const std::shared_ptr<const vl::Bank> factory = vl::factory::build (seed);
    // Built once, outside the change: BankOwner::change may run the lambda again when another
    // install lands first, and each run then derives a fresh bank from this same factory bank and
    // carries over the ghost box of whichever bank is current at that run.
    changeBank ([&factory] (const vl::Bank* current) {
        auto fresh = vl::deriveBank (factory.get());
        vl::carryGhostBox (*fresh, current);
        return fresh;
    });
}

size_t VirlProcessor::retiredBankCount() const { return banks.retiredCount(); }
