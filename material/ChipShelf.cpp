#include "material/ChipShelf.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vl
{

struct ChipShelf::Shelf
{
    std::mutex lock;
    bool open = true;
    std::vector<std::unique_ptr<Virl>> chips;
    std::size_t bytes = 0;
};

namespace
{
std::size_t bytesOf (const Virl& chip) { return (chip.left.capacity() + chip.right.capacity()) * sizeof (float); }

std::size_t roomOf (const Virl& chip) { return std::min (chip.left.capacity(), chip.right.capacity()); }

// The deleter of every chip the shelf makes: the chip goes back on the shelf instead of away.
struct ReturnToShelf
{
    std::shared_ptr<ChipShelf::Shelf> to;

    void operator() (Virl* chip) const noexcept
    {
        std::unique_ptr<Virl> returned (chip);
        {
            const std::lock_guard guard (to->lock);
            if (to->open && to->bytes + bytesOf (*returned) <= ChipShelf::keptBytes)
            {
                try
                {
                    to->chips.push_back (std::move (returned));
                    to->bytes += bytesOf (*to->chips.back());
                }
                catch (const std::bad_alloc&)
                {
                }
            }
        }
        // A chip the shelf does not keep is freed here, outside the lock.
    }
};
} // namespace

ChipShelf::ChipShelf() : shelf (std::make_shared<Shelf>()) {}

ChipShelf::~ChipShelf()
{
    std::vector<std::unique_ptr<Virl>> freed;
    {
        const std::lock_guard guard (shelf->lock);
        shelf->open = false;
        freed.swap (shelf->chips);
        shelf->bytes = 0;
    }
}

std::shared_ptr<Virl> ChipShelf::make (std::span<const float> left, std::span<const float> right)
{
    const std::size_t frames = left.size();
    std::unique_ptr<Virl> chip;
    {
        const std::lock_guard guard (shelf->lock);
        auto& chips = shelf->chips;
        // The smallest that holds the slice; without one the largest, which then grows: the shelf
        // keeps as many chips as a refresh makes, of the sizes its slices take.
        auto best = chips.end();
        for (auto it = chips.begin(); it != chips.end(); ++it)
        {
            const auto room = roomOf (**it);
            if (best == chips.end())
                best = it;
            else if (const auto bestRoom = roomOf (**best); bestRoom >= frames ? (room >= frames && room < bestRoom)
                                                                                 : room > bestRoom)
                best = it;
        }
        if (best != chips.end())
        {
            chip = std::move (*best);
            *best = std::move (chips.back());
            chips.pop_back();
            shelf->bytes -= bytesOf (*chip);
        }
    }
    if (chip == nullptr)
        chip = std::make_unique<Virl>();
    else
    {
        const Virl fresh;
        chip->sampleRate = fresh.sampleRate;
        chip->pitch = fresh.pitch;
        chip->brightness = fresh.brightness;
        chip->box = fresh.box;
    }
    chip->left.assign (left.begin(), left.end());
    chip->right.assign (right.begin(), right.end());
    return std::shared_ptr<Virl> (chip.release(), ReturnToShelf { shelf });
}

std::size_t ChipShelf::shelvedCount() const
{
    const std::lock_guard guard (shelf->lock);
    return shelf->chips.size();
}

std::size_t ChipShelf::shelvedBytes() const
{
    const std::lock_guard guard (shelf->lock);
    return shelf->bytes;
}

} // namespace vl
