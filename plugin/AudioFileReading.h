// Opening the user's audio files: the readable formats, and files that would cost too much, block or
// were cut short left alone.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vl
{

// What any one file may cost: the rates a user's audio can have, channels enough for any recording
// (a WAV or AIFF reader given more than about 1,400 spins for ever), and the floats it decodes to,
// four minutes of stereo at 48 kHz and a little more. A faster file gives fewer seconds.
constexpr double lowestFileRate = 1000.0;
constexpr double highestFileRate = 384000.0;
constexpr int mostFileChannels = 64;
constexpr std::int64_t mostDecodedBytes = std::int64_t { 96 } << 20;
// A compressed file decodes to at most this many frames per byte it holds: more than any codec gives
// for sound (a 32 kbit/s MP3 gives 12), so only a header's claim or silence, which the chopper cannot
// use anyway, is cut.
constexpr std::int64_t mostFramesPerFileByte = 128;

// File extensions the readers below take, lower case with the dot.
const juce::StringArray& readableExtensions();

// WAV, AIFF, FLAC, Ogg Vorbis and MP3, tried in that order by extension; null for anything else,
// for what is not a regular file (a FIFO, a device: never opened), for files that cannot be opened,
// for a rate or channel count outside the bounds above, and for a WAV or AIFF cut short of what its
// header promises.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file);

// The first frames of a file as two channels (a mono file in both), or false when unreadable: at
// most maxSeconds and at most mostDecodedBytes. Reads in blocks and gives up, returning false, as
// soon as stop (when given) is set.
bool readAudioFile (const juce::File& file, double maxSeconds, juce::AudioBuffer<float>& audio, double& sampleRate,
                    const std::atomic<bool>* stop = nullptr);

// A file's first seconds, handed from the thread that read them to the one that uses them.
struct FileAudio
{
    enum class Status
    {
        read,       // audio holds two channels at sampleRate
        unreadable, // damaged, unsupported, missing, not a regular file or beyond the bounds
        notRead,    // the reader did not get to it in time (a disk that hangs): try again later
        stopped     // the plug-in is closing
    };
    Status status = Status::notRead;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// readAudioFile into a FileAudio; stopped rather than unreadable when stop ended it.
FileAudio readFileAudio (const juce::File& file, double maxSeconds, const std::atomic<bool>& stop);

} // namespace vl
