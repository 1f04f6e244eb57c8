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
    const auto chunks = use.chunksDone();
    retired.push_back ({ std::move (bank), nowMs, chunks });
}

void releaseRetired (std::vector<RetiredBank>& retired, std::uint32_t nowMs, const BankUse& use)
{
    const auto chunks = use.chunksDone();
    const auto oldestHeld = use.oldestHeld();
    std::erase_if (retired, [&] (const RetiredBank& entry) {
        return nowMs - entry.retiredAtMs > bankGraceMs && chunks > entry.chunksAtRetire
            && oldestHeld > entry.bank->generation;
    });
}

} // namespace vl
