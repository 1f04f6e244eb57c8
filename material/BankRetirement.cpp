// Retirement and release of replaced banks.
#include "material/BankRetirement.h"

#include <algorithm>
#include <utility>

namespace vl
{

void retire (std::vector<RetiredBank>& retired, std::shared_ptr<const Bank> bank, std::uint32_t nowMs,
             const BankUse& use)
{
    if (bank == nullptr)
        return;
    // startedAtRetire is counted after the pointer was replaced. Once that many chunks have
    // finished, every chunk that could have loaded the old bank is over.
    retired.push_back ({ std::move (bank), nowMs, chunksThatMayHoldIt (use) });
}

void releaseRetired (std::vector<RetiredBank>& retired, std::uint32_t nowMs, const BankUse& use)
{
    std::erase_if (retired, [&] (const RetiredBank& entry) {
        const auto generation = entry.bank->generation;
        if (neverLoaded (use, generation))
            return true;
        // The bank is kept for bankGraceMs even when the counts already allow its release.
        return nowMs - entry.retiredAtMs > bankGraceMs && use.chunksFinished() >= entry.startedAtRetire
            && ! use.holds (generation);
    });
}

} // namespace vl
