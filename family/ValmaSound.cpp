// Where VALMA's last saved sound lives, and a plain WAV writer for it.
#include "family/ValmaSound.h"

#include "family/RingLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

namespace gv
{

namespace
{
// Stores v low byte first, which WAV's little-endian fields need whatever the host's byte order.
void put16 (std::vector<char>& out, std::uint16_t v)
{
    out.push_back ((char) (v & 0xff));
    out.push_back ((char) (v >> 8));
}

void put32 (std::vector<char>& out, std::uint32_t v)
{
    put16 (out, (std::uint16_t) (v & 0xffff));
    put16 (out, (std::uint16_t) (v >> 16));
}

void putTag (std::vector<char>& out, const char* tag) { out.insert (out.end(), tag, tag + 4); }

// Non-finite samples become silence, and the rest are clamped to ±1 and scaled by 32767. For
// example, 0.5 becomes 16384 (lround of 16383.5) and -2 becomes -32767.
std::int16_t toPcm (float x)
{
    if (! std::isfinite (x))
        return 0;
    return (std::int16_t) std::lround (std::clamp (x, -1.0f, 1.0f) * 32767.0f);
}
} // namespace

std::filesystem::path valmaSoundPath (const std::filesystem::path& home)
{
    // The WAV sits in the ring file's folder, so it follows ringFilePath's resolution of the
    // configuration folder.
    return ringFilePath (home).parent_path() / "valma-senaste.wav";
}

bool writeValmaSound (const std::filesystem::path& file, std::span<const float> left, std::span<const float> right,
                      int sampleRate)
{
    const auto frames = std::min (left.size(), right.size());
    constexpr std::uint32_t channels = 2, bytesPerSample = 2;
    const auto dataBytes = frames * channels * bytesPerSample;
    // The RIFF size field holds 36 + dataBytes in 32 bits, so larger data is refused. The 36
    // counts the header bytes after that field, making 44 in all.
    if (sampleRate <= 0 || dataBytes > 0xffffffffu - 36)
        return false;

    std::vector<char> bytes;
    bytes.reserve (44 + dataBytes);
    putTag (bytes, "RIFF");
    put32 (bytes, (std::uint32_t) (36 + dataBytes));
    putTag (bytes, "WAVE");
    putTag (bytes, "fmt ");
    put32 (bytes, 16);
    put16 (bytes, 1); // integer PCM
    put16 (bytes, channels);
    put32 (bytes, (std::uint32_t) sampleRate);
    // Byte rate and block align: at 48,000 Hz this gives 192,000 bytes per second and 4 bytes per
    // frame.
    put32 (bytes, (std::uint32_t) sampleRate * channels * bytesPerSample);
    put16 (bytes, channels * bytesPerSample);
    put16 (bytes, bytesPerSample * 8);
    putTag (bytes, "data");
    put32 (bytes, (std::uint32_t) dataBytes);
    for (std::size_t i = 0; i < frames; ++i)
    {
        // The cast to unsigned keeps the two's-complement bits, so put16 stores the signed sample
        // unchanged.
        put16 (bytes, (std::uint16_t) toPcm (left[i]));
        put16 (bytes, (std::uint16_t) toPcm (right[i]));
    }

    std::error_code error;
    // A failure here is not checked itself; the file write below then fails and reports false.
    std::filesystem::create_directories (file.parent_path(), error);
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), (std::streamsize) bytes.size());
        if (! out.good())
        {
            std::filesystem::remove (temporary, error);
            return false;
        }
    }
    std::filesystem::rename (temporary, file, error);
    if (! error)
        return true;
    // The temporary is removed so that no stray .tmp stays beside the ring.
    std::filesystem::remove (temporary, error);
    return false;
}

} // namespace gv
