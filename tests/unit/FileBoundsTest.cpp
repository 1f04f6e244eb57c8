// Files whose headers lie: whatever rate, channel count or length a header claims, reading a file
// costs at most the bounds of plugin/AudioFileReading.h, and never spins or waits for ever.
#include "AudioFixtures.h"

#include "plugin/AudioFileReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using Bytes = std::vector<char>;

void put (Bytes& out, std::uint64_t value, int bytes, bool bigEndian = false)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((char) ((value >> (8 * (bigEndian ? bytes - 1 - i : i))) & 0xff));
}

void tag (Bytes& out, const char* fourCharacters) { out.insert (out.end(), fourCharacters, fourCharacters + 4); }

// A header, then what the file really holds (a short pattern), then, for a sparse file, a hole up to
// the length the header claims: the file's size agrees with the header, its disk blocks do not.
struct Claim
{
    double rate;
    int channels;
    int bits;
    std::uint64_t dataBytes;
    bool sparse;
};

bool writeClaim (const juce::File& file, const Bytes& header, const Claim& claim)
{
    Bytes bytes (header);
    for (int i = 0; i < 4096; ++i)
        bytes.push_back ((char) (i * 37));
    if (! file.replaceWithData (bytes.data(), bytes.size()))
        return false;
    if (! claim.sparse)
        return true;
    return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) (header.size() + claim.dataBytes)) == 0;
}

bool wav (const juce::File& file, const Claim& claim)
{
    const auto frameBytes = (std::uint64_t) claim.channels * (std::uint64_t) claim.bits / 8;
    Bytes h;
    tag (h, "RIFF");
    put (h, std::min<std::uint64_t> (0xffffffffu, 36 + claim.dataBytes), 4);
    tag (h, "WAVE");
    tag (h, "fmt ");
    put (h, 16, 4);
    put (h, 1, 2);
    put (h, (std::uint64_t) claim.channels, 2);
    put (h, (std::uint64_t) claim.rate, 4);
    put (h, (std::uint64_t) claim.rate * frameBytes, 4);
    put (h, frameBytes, 2);
    put (h, (std::uint64_t) claim.bits, 2);
    tag (h, "data");
    put (h, claim.dataBytes, 4);
    return writeClaim (file, h, claim);
}

// AIFF keeps its rate as an 80-bit extended float.
void putExtended (Bytes& out, double value)
{
    int exponent = 0;
    const double mantissa = std::frexp (value, &exponent); // value = mantissa · 2^exponent, mantissa in [0.5, 1)
    put (out, value == 0.0 ? 0 : (std::uint64_t) (16382 + exponent), 2, true);
    put (out, value == 0.0 ? 0 : (std::uint64_t) std::ldexp (mantissa, 64), 8, true);
}

bool aiff (const juce::File& file, const Claim& claim)
{
    const auto frames = claim.dataBytes / ((std::uint64_t) claim.channels * (std::uint64_t) claim.bits / 8);
    Bytes h;
    tag (h, "FORM");
    put (h, std::min<std::uint64_t> (0xffffffffu, 46 + claim.dataBytes), 4, true);
    tag (h, "AIFF");
    tag (h, "COMM");
    put (h, 18, 4, true);
    put (h, (std::uint64_t) claim.channels, 2, true);
    put (h, std::min<std::uint64_t> (0xffffffffu, frames), 4, true);
    put (h, (std::uint64_t) claim.bits, 2, true);
    putExtended (h, claim.rate);
    tag (h, "SSND");
    put (h, std::min<std::uint64_t> (0xffffffffu, 8 + claim.dataBytes), 4, true);
    put (h, 0, 4, true);
    put (h, 0, 4, true);
    return writeClaim (file, h, claim);
}

// A real FLAC file of a third of a second whose stream header claims 2^36 − 1 frames.
bool flacClaimingForever (const juce::File& file, const Claim& claim)
{
    juce::FlacAudioFormat flac;
    if (! virltest::writeAudio (flac, file, virltest::drumLoop (claim.channels, claim.rate, 0.3), claim.rate,
                                claim.bits))
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 26)
        return false;
    // STREAMINFO follows "fLaC" and its block header; the frame count is the low 36 bits of its bytes 10..17.
    auto* total = static_cast<unsigned char*> (bytes.getData()) + 8 + 13;
    total[0] = (unsigned char) (total[0] | 0x0f);
    for (int i = 1; i < 5; ++i)
        total[i] = 0xff;
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

constexpr std::uint64_t fourGigabytes = 0xffffff00u;
constexpr std::int64_t mostFrames = vl::mostDecodedBytes / 8;

struct Header
{
    const char* name;
    const char* extension;
    std::function<bool (const juce::File&, const Claim&)> write;
    Claim claim;
    // Frames read when positive; unreadable when 0; when boundByFileSize, as many as the file's
    // bytes can carry.
    std::int64_t frames;
};

constexpr std::int64_t boundByFileSize = -1;

// Resident memory as the kernel's page tables show it now, counted page by page rather than from
// the running totals the status file keeps, whatever allocated it.
std::int64_t residentKiB()
{
    std::ifstream rollup ("/proc/self/smaps_rollup");
    for (std::string line; std::getline (rollup, line);)
        if (line.rfind ("Rss:", 0) == 0)
            return std::stoll (line.substr (4));
    return -1;
}

class LyingHeader : public testing::TestWithParam<Header>
{
protected:
    juce::File dir = juce::File::createTempFile ("lying");
    LyingHeader() { dir.createDirectory(); }
    ~LyingHeader() override { dir.deleteRecursively(); }
};

TEST_P (LyingHeader, CostsNoMoreThanTheBounds)
{
    const auto& c = GetParam();
    const auto file = dir.getChildFile (juce::String ("claim") + c.extension);
    ASSERT_TRUE (c.write (file, c.claim)) << c.name;
    const auto expected = c.frames == boundByFileSize
        ? std::min<std::int64_t> ((std::int64_t) (240 * c.claim.rate), file.getSize() * vl::mostFramesPerFileByte)
        : c.frames;

    const auto before = residentKiB();
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    const bool read = vl::readAudioFile (file, 240.0, audio, rate);
    const auto grownMiB = (double) (residentKiB() - before) / 1024.0;
    std::cout << c.name << ": " << (read ? audio.getNumSamples() : 0) << " frames read, resident memory "
              << grownMiB << " MiB more\n";

    EXPECT_EQ (read, expected > 0);
    if (read)
    {
        EXPECT_EQ (audio.getNumSamples(), expected);
        EXPECT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ (rate, c.claim.rate);
    }
    // The decoded floats and a little for the reader: nowhere near what the header claims.
    const double boundMiB = (double) expected * 8.0 / (1 << 20) + 32.0;
    EXPECT_LE (grownMiB, boundMiB);
}

INSTANTIATE_TEST_SUITE_P (
    Files, LyingHeader,
    testing::Values (
        // A tiny file that claims four gigabytes at a rate no recording has.
        Header { "Wav1MHz4GBSparse", ".wav", wav, { 1e6, 2, 16, fourGigabytes, true }, 0 },
        Header { "Wav9MHz4GBSparse", ".wav", wav, { 9e6, 2, 16, fourGigabytes, true }, 0 },
        Header { "WavNoRate", ".wav", wav, { 0.0, 2, 16, 8192, false }, 0 },
        // The highest rate a user's audio has: read, but only as many frames as the bound holds.
        Header { "Wav384kHz4GBSparse", ".wav", wav, { 384000.0, 2, 16, fourGigabytes, true }, mostFrames },
        Header { "WavMono96kHz4GBSparse", ".wav", wav, { 96000.0, 1, 24, fourGigabytes, true }, mostFrames },
        // Four minutes at 48 kHz fit the bound whole.
        Header { "Wav48kHz4GBSparse", ".wav", wav, { 48000.0, 2, 16, fourGigabytes, true }, 240 * 48000 },
        // Four gigabytes claimed, four kilobytes there: a file cut short is not read.
        Header { "Wav4GBIn4KB", ".wav", wav, { 48000.0, 2, 16, fourGigabytes, false }, 0 },
        // A frame wider than a WAV or AIFF reader's buffer: it would read nothing, for ever.
        Header { "Wav2000Channels", ".wav", wav, { 48000.0, 2000, 32, 2000 * 4 * 400, false }, 0 },
        Header { "Wav65535Channels", ".wav", wav, { 48000.0, 65535, 8, 65535 * 4, false }, 0 },
        Header { "Aiff2000Channels", ".aiff", aiff, { 48000.0, 2000, 32, 2000 * 4 * 400, false }, 0 },
        Header { "Aiff1GHz4GBSparse", ".aiff", aiff, { 1e9, 2, 16, fourGigabytes, true }, 0 },
        // A compressed file is believed only as far as its bytes can carry sound.
        Header { "FlacClaimingForever", ".flac", flacClaimingForever, { 48000.0, 2, 16, 0, false }, boundByFileSize }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
