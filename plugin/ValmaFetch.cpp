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

// The file's first seconds as the ghost refresh takes them.
bool takeValma (const vl::FileAudio& read, std::vector<float>& left, std::vector<float>& right, double& sampleRate)
{
    if (read.status != vl::FileAudio::Status::read || read.audio.getNumSamples() == 0)
        return false;
    const auto& audio = read.audio;
    left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    right.assign (audio.getReadPointer (1), audio.getReadPointer (1) + audio.getNumSamples());
    sampleRate = read.sampleRate;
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
    readThen (file, gv::valmaSoundSeconds, [this, seed, alive, onDone] (const vl::FileAudio& read) {
        std::vector<float> left, right;
        double sampleRate = 0.0;
        const bool cut = takeValma (read, left, right, sampleRate) && cutIntoGhostBox (left, right, sampleRate, seed);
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
    if (! valmaFetched.load())
        return false;
    // The file is read again each time: VALMA may have saved a newer sound since.
    const auto wait = isNonRealtime() ? readWait : ghostReadWait;
    return takeValma (readNow (valmaSoundFile(), gv::valmaSoundSeconds, wait), left, right, sampleRate);
}
