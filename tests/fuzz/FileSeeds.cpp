// Writes small valid WAV, AIFF, FLAC and Ogg Vorbis files, the MP3 fixture and a FIFO's selector, as
// seeds for the file fuzzer: from an empty corpus it rarely gets past the readers' headers. Each seed
// starts with the byte that picks its kind, as the fuzz target reads it.
#include "AudioFixtures.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: virl_FileSeeds <corpus folder>\n";
        return 2;
    }
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    corpus.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Kind
    {
        juce::AudioFormat* format;
        char selector; // the fuzz target's extension index
        int bits[3];
    };
    const Kind kinds[] = { { &wav, 0, { 8, 16, 24 } },
                           { &aiff, 1, { 8, 16, 24 } },
                           { &flac, 2, { 16, 24, 16 } },
                           { &ogg, 3, { 16, 16, 16 } } };

    int written = 0;
    for (const auto& kind : kinds)
        for (int variant = 0; variant < 3; ++variant)
        {
            // Short and at low rates: small seeds keep the fuzzer's inputs small and its runs fast.
            const int channels = variant == 1 ? 1 : 2;
            const double rate = variant == 2 ? 22050.0 : 8000.0;
            const auto temp = corpus.getChildFile ("seed.tmp");
            if (! virltest::writeAudio (*kind.format, temp, virltest::drumLoop (channels, rate, 0.3), rate,
                                        kind.bits[variant]))
                continue;
            juce::MemoryBlock bytes;
            temp.loadFileAsData (bytes);
            temp.deleteFile();
            juce::MemoryBlock seed (&kind.selector, 1);
            seed.append (bytes.getData(), bytes.getSize());
            const auto name =
                "seed-" + kind.format->getFormatName().removeCharacters (" ") + "-" + juce::String (variant);
            corpus.getChildFile (name).replaceWithData (seed.getData(), seed.getSize());
            ++written;
        }
    // No encoder for MP3 here: the tests' own small MP3 serves.
    const juce::File mp3 (VIRL_TEST_FIXTURES "/drum-loop.mp3");
    juce::MemoryBlock bytes;
    if (mp3.loadFileAsData (bytes))
    {
        const char selector = 4;
        juce::MemoryBlock seed (&selector, 1);
        seed.append (bytes.getData(), bytes.getSize());
        corpus.getChildFile ("seed-MP3").replaceWithData (seed.getData(), seed.getSize());
        ++written;
    }
    // The fuzz target's last kind: a FIFO where a file should be (the bytes after the selector are not used).
    const char fifo[] = { 5, 'R', 'I', 'F', 'F' };
    if (corpus.getChildFile ("seed-FIFO").replaceWithData (fifo, sizeof fifo))
        ++written;
    std::cout << "virl: " << written << " seeds in " << corpus.getFullPathName() << "\n";
    return written == 14 ? 0 : 1;
}
