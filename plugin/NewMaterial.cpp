// The boxes panel's die: new material from the library when it has files, else from the factory.
#include "plugin/VirlProcessor.h"

#include "material/Factory.h"
#include "material/MergeImport.h"

bool VirlProcessor::newMaterial()
{
    if (materialJobs.load() > 0)
        return false; // a die rolled again while its last material is still being cut changes nothing

    juce::File file;
    {
        const juce::ScopedLock lock (sourceLock);
        if (! library.isEmpty())
            file = juce::File (library[random.nextInt (library.size())]);
    }
    // Factory material from a seed of chance: the fixed seed is FABRIK's.
    const auto seed = (std::uint32_t) random.nextInt();

    ++materialJobs;
    queueJob ([this, file, seed] {
        if (file != juce::File())
        {
            // Merging keeps box 5: the ghost lane plays on what it had until its next refresh.
            chopIntoBank (file, vl::importMaxChips, vl::importMaxSeconds);
        }
        else
        {
            auto fresh = vl::factory::build (seed);
            vl::carryGhostBox (*fresh, currentBankCopy().get());
            installBank (std::move (fresh));
        }
        --materialJobs;
    });
    return true;
}
