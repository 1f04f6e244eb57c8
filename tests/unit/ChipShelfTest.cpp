// Chips' memory used again: never while anything owns the chip, always the same bits as a fresh chip.
#include "material/Chop.h"
#include "material/ChipShelf.h"
#include "material/Virl.h"

#include "family/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

std::vector<float> ramp (int n, float from)
{
    // Each sample differs by 0.001, so a chip whose memory still held an earlier ramp would fail
    // the equality checks.
    std::vector<float> x ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        x[(std::size_t) i] = from + 0.001f * (float) i;
    return x;
}

std::shared_ptr<vl::Virl> make (vl::ChipShelf& shelf, int frames, float from = 0.0f)
{
    // The right channel ramps from −from, so the two channels differ and a swap would show.
    const auto left = ramp (frames, from), right = ramp (frames, -from);
    return shelf.make (left, right);
}

TEST (ChipShelf, AChipLetGoLendsItsMemoryToTheNextWithNothingOfItLeft)
{
    vl::ChipShelf shelf;
    auto first = make (shelf, 1000, 0.5f);
    first->pitch = 57.0f;
    first->brightness = 0.9f;
    first->box = vl::ghostBox;
    first->sampleRate = 44100.0f;
    // The address is taken before the reset, which is what hands the memory to the shelf.
    const float* memory = first->left.data();
    first.reset();
    EXPECT_EQ (shelf.shelvedCount(), 1u);

    // A chip of 700 frames still takes the shelved 1000-frame memory, and every field must match a
    // default-built chip.
    const auto next = make (shelf, 700, 0.25f);
    EXPECT_EQ (next->left.data(), memory);
    EXPECT_EQ (next->left, ramp (700, 0.25f));
    EXPECT_EQ (next->right, ramp (700, -0.25f));
    const vl::Virl fresh;
    EXPECT_EQ (next->pitch, fresh.pitch);
    EXPECT_EQ (next->brightness, fresh.brightness);
    EXPECT_EQ (next->box, fresh.box);
    EXPECT_EQ (next->sampleRate, fresh.sampleRate);
    EXPECT_EQ (shelf.shelvedCount(), 0u);
}

TEST (ChipShelf, AChipABankStillHoldsIsNeverWrittenAgain)
{
    vl::ChipShelf shelf;
    auto bank = std::make_shared<vl::Bank>();
    bank->boxes[vl::ghostBox].push_back (make (shelf, 1000, 0.5f));
    const float* held = bank->boxes[vl::ghostBox][0]->left.data();

    // The chip's maker let go, but the bank (retired, say, with a voice reading it) has not.
    const auto other = make (shelf, 1000, 0.1f);
    EXPECT_NE (other->left.data(), held);
    EXPECT_EQ (bank->boxes[vl::ghostBox][0]->left, ramp (1000, 0.5f));

    bank.reset(); // released
    EXPECT_EQ (make (shelf, 1000)->left.data(), held);
}

TEST (ChipShelf, TakesTheSmallestChipThatHoldsTheSlice)
{
    vl::ChipShelf shelf;
    std::vector<std::shared_ptr<vl::Virl>> chips { make (shelf, 100), make (shelf, 5000), make (shelf, 1000) };
    const float* fits = chips[2]->left.data();
    chips.clear();
    ASSERT_EQ (shelf.shelvedCount(), 3u);
    // 900 frames fit in both the 1000- and 5000-frame chips; the smaller one is taken and the
    // 100-frame one is too small.
    EXPECT_EQ (make (shelf, 900)->left.data(), fits);
}

TEST (ChipShelf, KeepsNoMoreThanItsShareOfMemory)
{
    vl::ChipShelf shelf;
    const int frames = 100000; // 800 kB a chip
    std::vector<std::shared_ptr<vl::Virl>> chips;
    // A chip takes 2 channels × 4 bytes × 100000 frames = 800 kB. Five more than keptBytes holds
    // are made, and only the ones that fit stay shelved.
    const auto many = vl::ChipShelf::keptBytes / (2 * sizeof (float) * frames) + 5;
    for (std::size_t i = 0; i < many; ++i)
        chips.push_back (make (shelf, frames));
    chips.clear();
    EXPECT_LE (shelf.shelvedBytes(), vl::ChipShelf::keptBytes);
    EXPECT_EQ (shelf.shelvedCount(), many - 5);
}

TEST (ChipShelf, ChipsOutliveTheirShelf)
{
    std::shared_ptr<vl::Virl> chip;
    {
        vl::ChipShelf shelf;
        chip = make (shelf, 500, 0.3f);
        // This chip is made and released at once, so the shelf holds memory when it is destroyed.
        make (shelf, 300).reset();
    }
    EXPECT_EQ (chip->left, ramp (500, 0.3f));
    chip.reset(); // freed as any chip: the address sanitizer sees the rest
}

// A few seconds of hits and noise, cut again and again with the same work, as the ghost refresh
// does: every chop gives what a chop with fresh memory gives, to the bit, the later ones in the
// memory of the earlier ones.
TEST (ChipShelf, ChopsOnKeptMemoryGiveTheSameChips)
{
    constexpr int n = 4 * 48000;
    std::vector<float> left ((std::size_t) n), right ((std::size_t) n);
    gv::Rng rng (77);
    for (int i = 0; i < n; ++i)
    {
        // A decaying sine hit every 9000 samples, plus ±0.05 noise from a fixed seed, gives the
        // same input every run.
        const int sinceHit = i % 9000;
        const float hit = 0.8f * std::exp (-(float) sinceHit / 1500.0f) * std::sin (0.02f * (float) sinceHit);
        left[(std::size_t) i] = hit + 0.05f * (float) (2.0 * rng.uniform() - 1.0);
        right[(std::size_t) i] = hit + 0.05f * (float) (2.0 * rng.uniform() - 1.0);
    }
    // This is the overload without a ChopWork, so its chips use fresh memory and serve as the
    // reference.
    const auto fresh = vl::chop (left.data(), right.data(), n, 48000.0, 48, 1234, vl::ghostBox);
    ASSERT_GT (fresh.size(), 10u);

    // The same work is passed to every round, as the ghost refresh passes it to each chop.
    vl::ChopWork work;
    const vl::PlanarStereo audio (left.data(), right.data(), n);
    std::vector<const float*> memoryBefore;
    for (int round = 0; round < 3; ++round)
    {
        const auto chips = vl::chop (audio, 48000.0, 48, 1234, vl::ghostBox, work);
        ASSERT_EQ (chips.size(), fresh.size());
        int reused = 0;
        for (std::size_t c = 0; c < chips.size(); ++c)
        {
            EXPECT_EQ (chips[c]->left, fresh[c]->left) << "round " << round << ", chip " << c;
            EXPECT_EQ (chips[c]->right, fresh[c]->right) << "round " << round << ", chip " << c;
            EXPECT_EQ (chips[c]->pitch, fresh[c]->pitch);
            EXPECT_EQ (chips[c]->brightness, fresh[c]->brightness);
            EXPECT_EQ (chips[c]->box, fresh[c]->box);
            EXPECT_EQ (chips[c]->sampleRate, fresh[c]->sampleRate);
            // A chip counts as reused when its left channel sits at an address one of the previous
            // round's chips used.
            reused += std::find (memoryBefore.begin(), memoryBefore.end(), chips[c]->left.data()) != memoryBefore.end();
        }
        // Round 0 has no earlier chips, so reuse of every chip is only required from round 1 on.
        if (round > 0)
            EXPECT_EQ (reused, (int) chips.size()) << "round " << round;
        memoryBefore.clear();
        for (const auto& chip : chips)
            memoryBefore.push_back (chip->left.data());
    }
}

} // namespace
