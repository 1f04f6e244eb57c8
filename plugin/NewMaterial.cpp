// The boxes panel's die: new material from the library when it has files, else from the factory.
#include "plugin/VirlProcessor.h"

#include "material/MergeImport.h"

bool VirlProcessor::newMaterial()
{
    if (materialJobs.load() > 0)
        return false; // a die rolled again while its last material is still being cut changes nothing

    const auto file = library.pick ([this] (int size) { return random.nextInt (size); });
    // Factory material from a seed of chance: the fixed seed is FABRIK's.
    const auto seed = (std::uint32_t) random.nextInt();

    ++materialJobs;
    // Either way box 5 stays: the ghost lane plays on what it had until its next refresh.
    if (file)
    {
        readAndChop (*file, [this] (ChopOutcome) { --materialJobs; });
        return true;
    }
    queueJob ([this, seed] {
        installFactoryMaterial (seed);
        --materialJobs;
    });
    return true;
}

void VirlProcessor::queueFactoryBank()
{
    ++materialJobs;
    queueJob ([this] {
        restoreFactoryBank();
        --materialJobs;
    });
}
