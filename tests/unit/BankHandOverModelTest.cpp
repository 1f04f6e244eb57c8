// The bank hand-over run through every order in which the audio thread's steps and the owner's
// can meet. TSan sees only the orders that happen to run; a window of one atomic step between
// the count and the load of a chunk is too narrow for it, and this walks them all.
//
// The audio thread's chunk is: count (BankUse::chunkStarting), load (loadChunkBank), loaded
// (BankUse::chunkLoaded with the bank's generation), fire (the chunk reads its bank and every sounding voice's chip, and
// starts a voice on a chip of its bank),
// done (the chunk reads its bank once more, as publishing the view does, then BankUse::chunkDone
// with the generation each voice holds). The owner's install is: mark, store, compare
// (BankOwner::InstallSteps, the very steps every install is made of) and free (the caller drops
// a bank found never loaded, after leaving the lock); after the installs comes one timer tick.
#include "TestSupport.h"

#include "material/BankHandOver.h"
#include "plugin/BankOwner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <juce_core/juce_core.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr int installs = 3;
constexpr int banksInPlay = installs + 1; // the bank installed before audio starts, then one per install
constexpr int chunks = 2;
constexpr int stepsPerChunk = 5;
constexpr int audioSteps = stepsPerChunk * chunks;
constexpr int ownerSteps = 4 * installs + 1;

// One run of the model: the real owner and counts, banks that each hold one chip of their own,
// and the voices of the audio thread as raw pointers, as the engine keeps them.
class HandOverRun
{
public:
    HandOverRun()
    {
        for (int id = 0; id < banksInPlay; ++id)
        {
            auto chip = std::make_shared<vl::Virl>();
            chip->left.assign (4, 0.1f);
            chip->right.assign (4, 0.1f);
            auto bank = std::make_shared<vl::Bank>();
            bank->boxes[0].push_back (chip);
            watchBank[(size_t) id] = bank;
            watchChip[(size_t) id] = chip;
            rawBank[(size_t) id] = bank.get();
            rawChip[(size_t) id] = chip.get();
            fresh[(size_t) id] = std::move (bank);
        }
        owner.install (std::move (fresh[0]));
    }

    // Step k of the audio thread's program.
    void audioStep (int k)
    {
        switch (k % stepsPerChunk)
        {
            case 0: use.chunkStarting(); break;
            case 1: chunkBank = vl::loadChunkBank (pointer); break;
            case 2: use.chunkLoaded (chunkBank != nullptr ? chunkBank->generation : 0); break;
            case 3:
            {
                const int id = expectAlive (chunkBank, "a chunk reads the bank it loaded");
                for (const auto& voice : voices)
                    expectChipAlive (voice.chip, "a voice reads its chip");
                if (id >= 0)
                {
                    voices.push_back ({ chunkBank->boxes[0][0].get(), chunkBank->generation });
                    loadedBanks.insert (id);
                }
                break;
            }
            case 4:
            {
                expectAlive (chunkBank, "a chunk publishes what its bank holds");
                vl::BankUse::Holdings held;
                held.fill (vl::BankUse::none);
                for (size_t v = 0; v < voices.size(); ++v)
                    held[v] = voices[v].generation;
                use.chunkDone (held);
                break;
            }
        }
    }

    // Step k of the owner's program.
    void ownerStep (int k)
    {
        if (k == ownerSteps - 1)
        {
            owner.releaseRetired (juce::Time::getMillisecondCounter() + 600000u);
            return;
        }
        const int install = k / 4;
        switch (k % 4)
        {
            case 0:
                steps.emplace (owner, std::move (fresh[(size_t) install + 1]));
                steps->mark();
                break;
            case 1: steps->store(); break;
            case 2: unread = steps->compare(); break;
            case 3:
                unread.reset();
                steps.reset();
                break;
        }
    }

    // After a host stopped at a chunk's end and every timer tick since: nothing is kept but the
    // installed bank and the banks a voice still reads.
    void expectBoundedMemory()
    {
        owner.releaseRetired (juce::Time::getMillisecondCounter() + 1200000u);
        const auto installed = owner.current();
        for (int id = 0; id < banksInPlay; ++id)
        {
            if (watchBank[(size_t) id].expired())
                continue;
            const bool allowed = installed.get() == rawBank[(size_t) id] || loadedBanks.count (id) > 0;
            if (! allowed)
                fail ("bank " + std::to_string (id) + " is kept although no voice reads it");
        }
    }

    std::string failure;

private:
    struct Voice
    {
        const vl::Virl* chip;
        std::uint64_t generation;
    };

    void fail (const std::string& what)
    {
        if (failure.empty())
            failure = what;
    }

    int idOf (const vl::Bank* bank) const
    {
        const auto it = std::find (rawBank.begin(), rawBank.end(), bank);
        return it == rawBank.end() ? -1 : (int) (it - rawBank.begin());
    }

    int expectAlive (const vl::Bank* bank, const char* what)
    {
        const int id = idOf (bank);
        if (bank != nullptr && (id < 0 || watchBank[(size_t) id].expired()))
        {
            fail (std::string (what) + ", but it was freed");
            return -1;
        }
        return id;
    }

    void expectChipAlive (const vl::Virl* chip, const char* what)
    {
        const auto it = std::find (rawChip.begin(), rawChip.end(), chip);
        if (it == rawChip.end() || watchChip[(size_t) (it - rawChip.begin())].expired())
            fail (std::string (what) + ", but it was freed");
    }

    std::atomic<const vl::Bank*> pointer { nullptr };
    vl::BankUse use;
    vl::BankOwner owner { pointer, use };
    std::array<std::shared_ptr<vl::Bank>, banksInPlay> fresh;
    std::array<std::weak_ptr<const vl::Bank>, banksInPlay> watchBank;
    std::array<std::weak_ptr<const vl::Virl>, banksInPlay> watchChip;
    std::array<const vl::Bank*, banksInPlay> rawBank {};
    std::array<const vl::Virl*, banksInPlay> rawChip {};
    std::optional<vl::BankOwner::InstallSteps> steps;
    std::shared_ptr<const vl::Bank> unread;
    const vl::Bank* chunkBank = nullptr;
    std::vector<Voice> voices;
    std::set<int> loadedBanks;
};

// Every way of merging the owner's whole program with the first audioCount steps of the audio
// thread's (a host that stops calling the plug-in after them), as a string of 'a' and 'o'.
void forEachOrder (int audioLeft, int ownerLeft, std::string& order, const std::function<void (const std::string&)>& run)
{
    if (audioLeft == 0 && ownerLeft == 0)
    {
        run (order);
        return;
    }
    for (const char side : { 'a', 'o' })
    {
        int& left = side == 'a' ? audioLeft : ownerLeft;
        if (left == 0)
            continue;
        --left;
        order.push_back (side);
        forEachOrder (audioLeft, ownerLeft, order, run);
        order.pop_back();
        ++left;
    }
}

TEST (BankHandOverModel, NoOrderOfStepsReadsAFreedBankOrKeepsOneNoChunkRead)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // One thread runs every order itself: nothing here for a sanitizer to see, and under one the
    // millions of orders take many minutes.
    GTEST_SKIP();
#endif
    long runs = 0;
    std::string firstFailure;
    for (int audioCount = 0; audioCount <= audioSteps; ++audioCount)
    {
        // A host only stops between runs, so the memory bound is promised at chunk ends; a stop
        // after any step must still never read freed memory.
        const bool atChunkEnd = audioCount % stepsPerChunk == 0;
        std::string order;
        forEachOrder (audioCount, ownerSteps, order, [&] (const std::string& steps) {
            ++runs;
            HandOverRun model;
            int audio = 0, ownerAt = 0;
            for (const char side : steps)
                side == 'a' ? model.audioStep (audio++) : model.ownerStep (ownerAt++);
            if (atChunkEnd)
                model.expectBoundedMemory();
            if (! model.failure.empty() && firstFailure.empty())
                firstFailure = model.failure + " in the order " + steps + " (a = audio step, o = owner step)";
        });
    }
    EXPECT_EQ (firstFailure, "");
    EXPECT_EQ (runs, 1961256) << "every merge of the 13 owner steps with the first 0..10 audio steps";
}

} // namespace
