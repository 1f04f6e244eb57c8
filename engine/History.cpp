// Variants and the way back: NÄSTA, a lane's own next variant, TILLBAKA, bookmarks and restore.
#include "engine/Engine.h"
#include "engine/Variant.h"

#include "family/Random.h"
#include "patterns/Generate.h"

#include <cstring>

namespace vl
{

namespace
{
// Compares each lane's current pattern byte for byte with the entry's; seeds are not compared, so
// two states that differ only in seed count as the same.
bool samePatterns (const HistoryEntry& entry, const Roll& roll)
{
    for (int lane = 0; lane < numLanes; ++lane)
        if (std::memcmp (&entry.patterns[(size_t) lane], &roll.lanes[(size_t) lane].currentPattern, sizeof (Pattern))
            != 0)
            return false;
    return true;
}

void capture (HistoryEntry& entry, const Roll& roll)
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        entry.patterns[(size_t) lane] = roll.lanes[(size_t) lane].currentPattern;
        entry.seeds[(size_t) lane] = roll.lanes[(size_t) lane].laneSeed;
    }
}

// Maps any slot number, negative included, into 0..bookmarkSlots−1: C++ `%` keeps the sign, so
// slot −1 gives −1, plus bookmarkSlots, then modulo again gives bookmarkSlots−1.
int slotOf (std::int32_t slot)
{
    return ((slot % Engine::bookmarkSlots) + Engine::bookmarkSlots) % Engine::bookmarkSlots;
}
} // namespace

// A negative bar counter is reported as bar 0.
std::int64_t Engine::barStamp() const { return std::max<std::int64_t> (0, bar.load (std::memory_order_relaxed)); }

void Engine::pushHistory()
{
    // The newest entry sits one before the head. If it already holds the current patterns, nothing
    // is pushed, so repeated presses without a change leave a single entry.
    if (historyCount >= 1 && samePatterns (history[(size_t) ((historyHead + historySize - 1) % historySize)], roll))
        return;
    capture (history[(size_t) historyHead], roll);
    historyHead = (historyHead + 1) % historySize;
    // The count saturates at historySize, so once the ring is full each push overwrites the oldest
    // entry.
    historyCount = std::min (historyCount + 1, historySize);
}

void Engine::nextAll (std::uint32_t seed, const Gens& gens)
{
    // The state is pushed before the variant is applied, so TILLBAKA returns to what played before
    // this press.
    pushHistory();
    seedAll = seed;
    const auto stamp = barStamp();
    applyVariant (roll, seed, gens, stamp);
    lastMutBar = stamp;
}

void Engine::nextLane (int lane, std::uint32_t seed, const Gens& gens)
{
    // Lane 0 has no variant of its own, and lanes outside range are ignored.
    if (lane < 1 || lane >= numLanes)
        return;
    pushHistory();
    const auto& gen = gens[(size_t) lane];
    if (gen.frys)
        roll.inherit (lane, gen, seed, barStamp());
    else
        roll.setBase (lane, generate (lane, gen, seed), seed, barStamp());
}

void Engine::back (const Gens& gens)
{
    if (historyCount == 0)
        return;
    // Pops the newest entry without pushing the current state, so each further call steps one
    // entry further back.
    historyHead = (historyHead + historySize - 1) % historySize;
    --historyCount;
    takeEntry (history[(size_t) historyHead], gens);
}

// Unfrozen lanes take the entry's patterns and seeds as new bases from the current bar on.
void Engine::takeEntry (const HistoryEntry& entry, const Gens& gens)
{
    const auto stamp = barStamp();
    for (int lane = 0; lane < numLanes; ++lane)
        if (! gens[(size_t) lane].frys)
            roll.setBase (lane, entry.patterns[(size_t) lane], entry.seeds[(size_t) lane], stamp);
    lastMutBar = stamp;
}

void Engine::setBookmark (std::int32_t slot)
{
    const int i = slotOf (slot);
    capture (bookmarks[(size_t) i], roll);
    // The slot is flagged valid only after its patterns and position are written.
    bookmarkPosition[(size_t) i].store (recorderPosition(), std::memory_order_relaxed);
    bookmarkValid[(size_t) i].exchange (true);
}

void Engine::recallBookmark (std::int32_t slot, const Gens& gens)
{
    const int i = slotOf (slot);
    // Recalling a slot that was never set does nothing.
    if (bookmarkValid[(size_t) i].load())
        takeEntry (bookmarks[(size_t) i], gens);
}

void Engine::restoreRoll (std::uint32_t request)
{
    // A restored project supersedes a preset's variant still waiting for its moment, and what
    // was pressed after it.
    deferredVariant.pending = false;
    deferredVariant.nextCount = 0;
    rollRequestServed = request;
    const auto& restoreSnapshot = restoreSnapshots[(size_t) liveRestoreSnapshot.load (std::memory_order_acquire)];
    for (int i = 0; i < numLanes; ++i)
    {
        const auto& saved = restoreSnapshot.lanes[i];
        // Unlike takeEntry, every lane is restored, frozen or not, and each keeps the base bar it
        // was saved with rather than the current bar.
        roll.setBase (i, saved.basePattern, saved.seed, saved.baseBar);
    }
    seedAll = restoreSnapshot.seedAll;
    lastMutBar = -1;
    resync = true;
}

} // namespace vl
