// Chips' memory kept for the next chop: a chip made here comes back when its last owner lets go.
#pragma once

#include "material/Virl.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vl
{

// A producer that chops again and again (the ghost refresh, every few seconds) keeps one, so its
// chips neither ask the kernel for fresh pages nor wait for them to be cleared. A chip returns
// only when nothing owns it any more: the banks that held it have been released, which happens
// only once the audio thread has shown that no chunk and no voice reads them. So a chip's memory
// is written again only when no one can be reading it.
//
// Chips come back on whichever thread drops them last (the timer releasing banks, a job, the
// editor), never on the audio thread, which owns no chip; the lock is held only to move a chip
// on or off the shelf. Chips outliving the shelf are freed as usual when they go.
class ChipShelf
{
public:
    // What the shelf keeps at most: past it a returning chip's memory goes back to the system.
    // Three refreshes' chips of the longest slices fit; a refresh's usually take far less.
    static constexpr std::size_t keptBytes = std::size_t { 24 } << 20;

    ChipShelf();
    ~ChipShelf();
    ChipShelf (const ChipShelf&) = delete;
    ChipShelf& operator= (const ChipShelf&) = delete;

    // Any thread but the audio thread: a chip holding left and right (the same length), its other
    // fields at a new chip's values. Its memory is a shelved chip's when one holds enough.
    std::shared_ptr<Virl> make (std::span<const float> left, std::span<const float> right);

    // Any thread: chips on the shelf, waiting to be used again, and the bytes they hold.
    std::size_t shelvedCount() const;
    std::size_t shelvedBytes() const;

    struct Shelf;

private:
    std::shared_ptr<Shelf> shelf;
};

} // namespace vl
