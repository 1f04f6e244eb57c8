// A 24-bit stereo WAV written whole or not at all.
#pragma once

#include "render/OutputFile.h"

#include "host/Wav.h"

#include <cstdint>
#include <string>

namespace vr
{

class WavFile
{
public:
    explicit WavFile (const std::string& path) : file (path) {}

    bool open (uint32_t sampleRate, std::string& error);
    /** Left and right: a write that fails (a full disk) is remembered and reported by close(). */
    void write (const float* left, const float* right, uint32_t frames);
    /** Completes the file under its temporary name. */
    bool close (std::string& error);
    /** Moves the completed file into its place, once every file of the render is complete. */
    bool commit (std::string& error) { return file.commit (error); }

private:
    OutputFile file;
    vh::WavWriter wav;
    int failure = 0; // the errno of the first write that failed
};

} // namespace vr
