/*
 * Keeps one groove under a lock and sends it to the engine: take stores and sends it (a default
 * Groove when empty), and resend sends again only a held one.
 */
#include "plugin/CustomGroove.h"

namespace vl
{

void CustomGroove::take (const std::optional<Groove>& next)
{
    const std::lock_guard guard (lock);
    groove = next;
    engine.setCustomDna (groove.value_or (Groove {}));
}

void CustomGroove::resend()
{
    const std::lock_guard guard (lock);
    if (groove)
        engine.setCustomDna (*groove);
}

std::optional<CustomGroove::Groove> CustomGroove::held() const
{
    const std::lock_guard guard (lock);
    return groove;
}

} // namespace vl
