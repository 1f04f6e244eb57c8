// The lanes as stems: one 24-bit stereo WAV per lane, taken from the lanes' own outputs.
#pragma once

#include "render/WavFile.h"

#include <array>
#include <memory>
#include <string>

namespace vr
{

constexpr int stemCount = 8;

/** The lanes' file names in the outputs' order: "kick.wav" ... "spoke.wav" (lower case ASCII). */
const std::array<const char*, stemCount>& stemFileNames();

class Stems
{
public:
    bool open (const std::string& folder, uint32_t sampleRate, std::string& error);
    /** A block of a render with every lane sent away: lane k is on channels 2k + 2 and 2k + 3. */
    void write (const float* const* channels, int numChannels, uint32_t frames);
    bool close (std::string& error);
    bool commit (std::string& error);

private:
    std::array<std::unique_ptr<WavFile>, stemCount> files;
};

} // namespace vr
