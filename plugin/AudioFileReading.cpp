#include "plugin/AudioFileReading.h"

#include "family/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

namespace
{
// A regular file already open, read where the reader asks: the same bytes a FileInputStream would
// give, from a descriptor that was checked to be a regular file before anything was read.
class RegularFileStream final : public juce::InputStream
{
public:
    explicit RegularFileStream (int opened) : fd (opened)
    {
        struct stat info = {};
        size = ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
    }
    ~RegularFileStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0)
            return false;
        position = newPosition;
        return true;
    }

    int read (void* destination, int bytes) override
    {
        int done = 0;
        while (done < bytes)
        {
            const auto n =
                ::pread (fd, static_cast<char*> (destination) + done, (size_t) (bytes - done), (off_t) position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += (int) n;
            position += n;
        }
        return done;
    }

private:
    int fd;
    juce::int64 size = 0;
    juce::int64 position = 0;
};

// A WAV or AIFF whose header promises more audio than the file holds was cut short (an interrupted
// copy or download); its reader would pad the missing part with silence, so it is not read at all.
bool isTruncatedPcm (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto format = reader.getFormatName();
    if (format != "WAV file" && format != "AIFF file")
        return false;
    const auto bytes =
        reader.lengthInSamples * (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return fileBytes < bytes;
}

bool isWithinBounds (const juce::AudioFormatReader& reader)
{
    return std::isfinite (reader.sampleRate) && reader.sampleRate >= lowestFileRate
        && reader.sampleRate <= highestFileRate && reader.numChannels >= 1
        && reader.numChannels <= (unsigned) mostFileChannels && reader.lengthInSamples >= 0;
}

} // namespace

const juce::StringArray& readableExtensions()
{
    static const juce::StringArray extensions { ".wav", ".bwf", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };
    return extensions;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file)
{
    std::vector<std::unique_ptr<juce::AudioFormat>> formats;
    formats.push_back (std::make_unique<juce::WavAudioFormat>());
    formats.push_back (std::make_unique<juce::AiffAudioFormat>());
    formats.push_back (std::make_unique<juce::FlacAudioFormat>());
    formats.push_back (std::make_unique<juce::OggVorbisAudioFormat>());
    formats.push_back (std::make_unique<juce::MP3AudioFormat>());
    for (auto& format : formats)
    {
        if (! format->canHandleFile (file))
            continue;
        const int fd = gv::openRegularFile (file.getFullPathName().toStdString());
        if (fd < 0)
            return nullptr; // no other reader would open it either
        auto stream = std::make_unique<RegularFileStream> (fd);
        const auto fileBytes = stream->getTotalLength();
        if (auto* reader = format->createReaderFor (stream.release(), true))
        {
            std::unique_ptr<juce::AudioFormatReader> opened (reader);
            return isTruncatedPcm (*opened, fileBytes) || ! isWithinBounds (*opened) ? nullptr : std::move (opened);
        }
    }
    return nullptr;
}

bool readAudioFile (const juce::File& file, double maxSeconds, juce::AudioBuffer<float>& audio, double& sampleRate,
                    const std::atomic<bool>* stop)
{
    const auto reader = openAudioFile (file);
    if (reader == nullptr)
        return false;

    // The length a header claims is believed only as far as the file's bytes can hold it.
    const auto limit = (juce::int64) std::floor (std::max (0.0, maxSeconds) * reader->sampleRate);
    const auto heldByFile = reader->input->getTotalLength() * mostFramesPerFileByte;
    const auto frames = std::min (
        { reader->lengthInSamples, limit, heldByFile, mostDecodedBytes / (2 * (juce::int64) sizeof (float)) });
    if (frames <= 0)
        return false;

    // Even within the bound, on a pool thread a failed allocation must make the file unreadable,
    // not end the host.
    try
    {
        audio.setSize (2, (int) frames);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // Not cleared first: every frame is read over, and touching hundreds of megabytes at once
    // would hold up a plug-in that is closing. A second or so at a time instead.
    constexpr int blockFrames = 1 << 16;
    for (int done = 0; done < (int) frames; done += blockFrames)
    {
        if (stop != nullptr && stop->load (std::memory_order_relaxed))
            return false;
        const int count = std::min (blockFrames, (int) frames - done);
        if (! reader->read (&audio, done, count, done, true, true))
            return false;
    }
    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, (int) frames);
    sampleRate = reader->sampleRate;
    return true;
}

FileAudio readFileAudio (const juce::File& file, double maxSeconds, const std::atomic<bool>& stop)
{
    FileAudio result;
    if (readAudioFile (file, maxSeconds, result.audio, result.sampleRate, &stop))
        result.status = FileAudio::Status::read;
    else
    {
        result.audio = {};
        result.status = stop.load() ? FileAudio::Status::stopped : FileAudio::Status::unreadable;
    }
    return result;
}

} // namespace vl
