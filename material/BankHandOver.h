// The installed bank's hand-over between its owner and the audio thread, one atomic step at a time.
// Each side's steps are small functions, so a test can run them in every order the threads could.
#pragma once

#include "material/Virl.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace vl
{

// What the audio thread tells the bank's owner about its chunks. Wall-clock time cannot tell
// whether a chunk or a voice still reads a bank (a host may stop calling the plug-in for minutes
// and then resume), so only these reports let a replaced bank go.
//
// Every install numbers its bank's generation one higher, and the pointer only ever moves to a
// newer bank, so the generations the chunks load never decrease: that is what lets the owner tell
// a bank no chunk loaded from one that some chunk did.
class BankUse
{
public:
    static constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    // Voices that can hold a chip at once: six on each of the six chip lanes, and room to spare.
    static constexpr int holderSlots = 64;
    using Holdings = std::array<std::uint64_t, holderSlots>;

    BankUse()
    {
        for (auto& h : holding)
            h.store (none, std::memory_order_relaxed);
    }

    // Audio thread, step "count": at the start of a chunk, before it loads the bank pointer.
    void chunkStarting() noexcept { started.fetch_add (1, std::memory_order_seq_cst); }

    // Audio thread, step "loaded": right after the chunk loaded the bank pointer, with the
    // generation of the bank it found.
    void chunkLoaded (std::uint64_t generation) noexcept
    {
        lastLoaded.store (generation, std::memory_order_relaxed);
        loads.fetch_add (1, std::memory_order_seq_cst);
    }

    // Audio thread, step "done": at the end of a chunk, the bank generation each voice still
    // reads a chip of (none for a silent voice). The bank the chunk itself loaded is no longer
    // read once the chunk is over; the next chunk loads the pointer afresh.
    void chunkDone (const Holdings& voices) noexcept
    {
        for (size_t i = 0; i < voices.size(); ++i)
            holding[i].store (voices[i], std::memory_order_relaxed);
        finished.fetch_add (1, std::memory_order_seq_cst);
    }

    // Message thread while the audio thread is stopped (prepare, release): every voice was
    // silenced, so nothing is held. No chunk runs then, so the counts stay.
    void nothingHeld() noexcept
    {
        for (auto& h : holding)
            h.store (none, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_seq_cst);
    }

    // Any thread: chunks begun, chunks that have loaded their bank, chunks finished, so far.
    std::uint64_t chunksStarted() const noexcept { return started.load (std::memory_order_seq_cst); }
    std::uint64_t chunksLoaded() const noexcept { return loads.load (std::memory_order_seq_cst); }
    std::uint64_t chunksFinished() const noexcept { return finished.load (std::memory_order_seq_cst); }

    // Any thread, after chunksLoaded(): the generation loaded by that chunk or a later one.
    std::uint64_t lastLoadedGeneration() const noexcept { return lastLoaded.load (std::memory_order_relaxed); }

    // Any thread, after chunksFinished(): whether a voice read a chip of this generation as of
    // that chunk or a later one. A voice only ever takes a chip of the bank its chunk loaded, so
    // once no chunk that could load a replaced bank still runs, a bank no voice holds stays so.
    bool holds (std::uint64_t generation) const noexcept
    {
        for (const auto& h : holding)
            if (h.load (std::memory_order_relaxed) == generation)
                return true;
        return false;
    }

private:
    std::array<std::atomic<std::uint64_t>, holderSlots> holding;
    std::atomic<std::uint64_t> started { 0 };
    std::atomic<std::uint64_t> loads { 0 };
    std::atomic<std::uint64_t> finished { 0 };
    std::atomic<std::uint64_t> lastLoaded { 0 };
};

// Audio thread, step "load": the bank this chunk plays, read once after chunkStarting (and
// followed by chunkLoaded with its generation) and used until chunkDone.
inline const Bank* loadChunkBank (const std::atomic<const Bank*>& pointer) noexcept
{
    return pointer.load (std::memory_order_seq_cst);
}

// Owner, under its lock, step "store": from here on every chunk that starts loads bank.
inline void storeBank (std::atomic<const Bank*>& pointer, const Bank* bank) noexcept
{
    pointer.store (bank, std::memory_order_seq_cst);
}

// Owner, any time after the bank of this generation was replaced (step "compare", and every timer
// tick after): true when no chunk ever loaded it, so no chunk and no voice ever saw it and it may
// be freed at once. Started is read first: when every chunk begun by then had loaded its bank and
// the newest of those is older than this one, none of them took it (the generations they load
// never decrease), and every chunk begun later loads a newer pointer. A host that stops calling
// the plug-in thus keeps at most the bank it last played, however many are installed meanwhile.
inline bool neverLoaded (const BankUse& use, std::uint64_t generation) noexcept
{
    const auto started = use.chunksStarted();
    const auto loaded = use.chunksLoaded();
    return loaded >= started && use.lastLoadedGeneration() < generation;
}

// Owner, any time after the bank was replaced: the chunks begun by then; once as many have
// finished, none of those that could have loaded it still runs.
inline std::uint64_t chunksThatMayHoldIt (const BankUse& use) noexcept { return use.chunksStarted(); }

} // namespace vl
