// Ownership of the installed chip bank and of the replaced ones still held for the audio thread.
#pragma once

#include "material/BankHandOver.h"
#include "material/BankRetirement.h"
#include "material/Virl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vl
{

// Every thread but the audio thread may call any of these; they share one lock, held only for
// pointer swaps and list edits (never while chopping, reading files or building banks). The
// audio thread never takes it: it reads the installed bank through `enginePointer`, and reports
// what it still holds through `use`.
class BankOwner
{
public:
    BankOwner (std::atomic<const Bank*>& enginePointer, const BankUse& use) : engineBank (enginePointer), bankUse (use)
    {}

    // Makes bank current, numbering its generation; the replaced one is retired.
    void install (std::shared_ptr<Bank> bank);

    // Installs change (current bank); when another install lands meanwhile, the change is made
    // again on that one, so concurrent producers never undo each other. change may run more than
    // once; returning nullptr installs nothing.
    using Change = std::function<std::shared_ptr<Bank> (const Bank* current)>;
    void change (const Change& make);

    std::shared_ptr<const Bank> current() const;

    // The timer (the rendering thread offline): frees retired banks that have served their time
    // and that nothing reads any more. nowMs is on the clock retirements are stamped with.
    void releaseRetired (std::uint32_t nowMs);
    size_t retiredCount() const;

    // The audio thread: an offline render counts the grace in the audio it has made, not in
    // wall-clock time, where a bounce makes a new bank every few dozen milliseconds and would
    // keep sixty of them at once. While audioMs is set, retirements are stamped with it.
    void countGraceInAudio (std::uint32_t audioMs);
    void countGraceInWallClock();

    // One install in the steps the audio thread can come between: every install is made of them,
    // in this order, under the owner's lock; the hand-over's model test drives them one by one.
    class InstallSteps
    {
    public:
        InstallSteps (BankOwner& owner, std::shared_ptr<Bank> bank) : to (owner), incoming (std::move (bank)) {}
        // Numbers the bank's generation: one higher than every bank before it.
        void mark();
        // The engine's pointer names the new bank from here on.
        void store();
        // The replaced bank when no chunk can ever have read it, for the caller to free once the
        // lock is left; otherwise it joins the retired ones and nullptr comes back.
        std::shared_ptr<const Bank> compare();

    private:
        BankOwner& to;
        std::shared_ptr<Bank> incoming;
        std::shared_ptr<const Bank> replaced;
    };

private:
    // Returns the replaced bank when no chunk can ever have read it, for the caller to free once
    // the lock is left; otherwise it joins the retired ones.
    std::shared_ptr<const Bank> installLocked (std::shared_ptr<Bank> bank);

    std::atomic<const Bank*>& engineBank;
    const BankUse& bankUse;
    mutable std::mutex lock;
    std::shared_ptr<const Bank> installed;
    std::vector<RetiredBank> retired;
    std::uint64_t generations = 0;
    std::atomic<bool> graceInAudio { false };
    std::atomic<std::uint32_t> audioNowMs { 0 };

    std::uint32_t graceClockNow() const;
};

} // namespace vl
