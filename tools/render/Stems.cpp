// The lanes as stems: one 24-bit stereo WAV per lane, taken from the lanes' own outputs.
#include "render/Stems.h"

namespace vr
{

const std::array<const char*, stemCount>& stemFileNames()
{
    // The order matches the lanes' outputs. Entry k is written from output pair k + 1.
    static const std::array<const char*, stemCount> names { "kick.wav", "bas.wav", "klick.wav", "tick.wav",
                                                            "rost.wav", "ton.wav", "luft.wav",  "spoke.wav" };
    return names;
}

bool Stems::open (const std::string& folder, uint32_t sampleRate, std::string& error)
{
    for (int k = 0; k < stemCount; ++k)
    {
        // The files are opened in order, and the loop stops at the first that fails. The ones
        // already opened stay uncommitted, so their temporary files go when Stems is destroyed.
        files[(size_t) k] = std::make_unique<WavFile> (folder + "/" + stemFileNames()[(size_t) k]);
        if (! files[(size_t) k]->open (sampleRate, error))
            return false;
    }
    return true;
}

void Stems::write (const float* const* channels, int numChannels, uint32_t frames)
{
    for (int k = 0; k < stemCount; ++k)
    {
        // Channels 0 and 1 are the main pair, so lane 0 takes 2 and 3 and lane 7 takes 16 and 17.
        // A lane whose pair is missing is not written.
        const int left = 2 * k + 2, right = 2 * k + 3;
        if (right < numChannels)
            files[(size_t) k]->write (channels[left], channels[right], frames);
    }
}

bool Stems::close (std::string& error)
{
    // A null entry means open stopped before reaching it.
    for (auto& file : files)
        if (file != nullptr && ! file->close (error))
            return false;
    return true;
}

bool Stems::commit (std::string& error)
{
    // Stops at the first file that cannot be moved; the files after it stay under their temporary
    // names.
    for (auto& file : files)
        if (file != nullptr && ! file->commit (error))
            return false;
    return true;
}

} // namespace vr
