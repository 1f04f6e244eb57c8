// HÄMTA VALMA: the sibling's last saved sound cut into the ghost box when the ring cannot bring it live.
#include "plugin/VirlProcessor.h"

#include "plugin/AudioFileReading.h"
#include "family/HomeFolder.h"
#include "family/ValmaSound.h"

namespace
{
// Nothing without a home folder, as for the ring beside it.
juce::File valmaSoundFile()
{
    const auto home = gv::homeFolder();
    return home.empty() ? juce::File() : juce::File (juce::String (gv::valmaSoundPath (home).string()));
}

bool readValma (const juce::File& file, std::vector<float>& left, std::vector<float>& right, double& sampleRate,
                const std::atomic<bool>& stop)
{
    juce::AudioBuffer<float> audio;
    if (! vl::readAudioFile (file, gv::valmaSoundSeconds, audio, sampleRate, &stop) || audio.getNumSamples() == 0)
        return false;
    left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    right.assign (audio.getReadPointer (1), audio.getReadPointer (1) + audio.getNumSamples());
    return true;
}
} // namespace

bool VirlProcessor::fetchValma (std::function<void (bool)> onDone)
{
    const auto file = valmaSoundFile();
    if (! file.existsAsFile())
        return false;

    const auto seed = (std::uint32_t) random.nextInt();
    std::weak_ptr<int> alive = aliveToken;
    ++materialJobs;
    queueJob ([this, file, seed, alive, onDone] {
        std::vector<float> left, right;
        double sampleRate = 0.0;
        const bool cut = readValma (file, left, right, sampleRate, stopJobs) && cutIntoGhostBox (left, right, sampleRate, seed);
        if (cut)
            valmaFetched = true;
        --materialJobs;
        juce::MessageManager::callAsync ([alive, onDone, cut] {
            if (alive.lock() != nullptr && onDone)
                onDone (cut);
        });
    });
    return true;
}

bool VirlProcessor::readFetchedValma (std::vector<float>& left, std::vector<float>& right, double& sampleRate)
{
    // The file is read again each time: VALMA may have saved a newer sound since.
    return valmaFetched.load() && readValma (valmaSoundFile(), left, right, sampleRate, stopJobs);
}
