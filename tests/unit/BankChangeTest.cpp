// Producers of material never undo each other: a change that finds another installed between its
// copy and its install is made again on top of it (FABRIK on the message thread meeting a radio
// chop or a ghost refresh on the pool, or an import meeting either).
#include "AudioFixtures.h"
#include "TestSupport.h"

#include "material/MergeImport.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

std::shared_ptr<const vl::Virl> marker (int box)
{
    auto chip = std::make_shared<vl::Virl>();
    chip->left.assign (4800, 0.1f);
    chip->right = chip->left;
    chip->box = box;
    return chip;
}

bool holds (const vl::Bank& bank, int box, const std::shared_ptr<const vl::Virl>& chip)
{
    const auto& b = bank.boxes[(size_t) box];
    return std::find (b.begin(), b.end(), chip) != b.end();
}

enum class Inner
{
    fabrik,
    import
};

struct Interleaving
{
    const char* name;
    Inner inner;
};

class BankChange : public testing::TestWithParam<Interleaving>
{
};

TEST_P (BankChange, AChangeThatLandsMeanwhileIsKept)
{
    VirlProcessor processor;
    const auto file = juce::File::createTempFile (".wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (virltest::writeAudio (wav, file, virltest::drumLoop (2, 44100.0, 2.0), 44100.0, 16));
    // Material from somewhere else first, so FABRIK visibly replaces it.
    const auto foreign = marker (0);
    processor.changeBank ([&] (const vl::Bank* current) {
        auto bank = vl::deriveBank (current);
        bank->boxes[0] = { foreign };
        bank->factory[0] = false;
        return bank;
    });

    const auto before = processor.currentBankCopy();
    const auto ghost = marker (vl::ghostBox);
    int attempts = 0;
    processor.changeBank ([&] (const vl::Bank* current) {
        if (attempts++ == 0) // the other producer installs between this one's copy and its install
        {
            if (GetParam().inner == Inner::fabrik)
                processor.restoreFactoryBank();
            else
                processor.chopIntoBank (file, vl::importMaxChips, vl::importMaxSeconds, 7u);
        }
        return vl::replaceGhostBox (current, { ghost });
    });
    file.deleteFile();

    EXPECT_EQ (attempts, 2) << "the ghost refresh was made again on the newer bank";
    const auto bank = processor.currentBankCopy();
    EXPECT_TRUE (holds (*bank, vl::ghostBox, ghost)) << "the ghost refresh survives";
    if (GetParam().inner == Inner::fabrik)
    {
        EXPECT_FALSE (holds (*bank, 0, foreign)) << "FABRIK survives";
        EXPECT_TRUE (bank->factory[0]);
    }
    else
    {
        size_t imported = 0;
        for (int box = 0; box < 5; ++box)
            for (const auto& chip : bank->boxes[(size_t) box])
                imported += holds (*before, box, chip) ? 0 : 1;
        EXPECT_GT (imported, 0u) << "the import survives";
    }
}

INSTANTIATE_TEST_SUITE_P (Producers, BankChange,
                          testing::Values (Interleaving { "fabrikDuringAGhostRefresh", Inner::fabrik },
                                           Interleaving { "importDuringAGhostRefresh", Inner::import }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
