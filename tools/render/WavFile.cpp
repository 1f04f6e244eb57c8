// A 24-bit stereo WAV written whole or not at all.
#include "render/WavFile.h"

#include <cerrno>
#include <cstring>

namespace vr
{

bool WavFile::open (uint32_t sampleRate, std::string& error)
{
    if (wav.open (file.temporaryPath(), 2, sampleRate, error))
        return true;
    // The message names the final path, not the temporary one.
    error = "cannot write " + file.path() + ": " + std::strerror (errno);
    return false;
}

void WavFile::write (const float* left, const float* right, uint32_t frames)
{
    const float* stereo[2] = { left, right };
    // errno is cleared so that a failure which sets no errno can be told apart; it is then
    // reported as EFBIG. After the first failure, later blocks are not written.
    errno = 0;
    if (failure == 0 && ! wav.write (stereo, frames))
        failure = errno != 0 ? errno : EFBIG;
}

bool WavFile::close (std::string& error)
{
    errno = 0;
    // The writer is closed even after a failed write. The failure recorded first is the one
    // reported, with EIO when closing sets no errno.
    const bool closed = wav.close (error);
    if (failure == 0 && ! closed)
        failure = errno != 0 ? errno : EIO;
    if (failure != 0)
    {
        error = "cannot write " + file.path() + ": " + std::strerror (failure);
        return false;
    }
    return true;
}

} // namespace vr
