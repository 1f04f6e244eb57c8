// Audio files for tests and fuzz seeds.
#include "AudioFixtures.h"

#include <cmath>

namespace virltest
{

juce::AudioBuffer<float> drumLoop (int channels, double rate, double seconds)
{
    // The length is cut to whole frames, so 44100 Hz for 2.0 s gives 88200 frames.
    const int frames = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (channels, frames);
    audio.clear();
    // A fixed seed makes the noise bursts the same on every run, so files built from this loop do
    // not change between runs.
    juce::Random random (17);
    // Only whole quarter-second beats are filled: 88200 frames hold eight beats of 11025 exactly,
    // and any shorter tail stays silent from the clear above.
    const int beat = (int) (rate * 0.25);
    for (int start = 0, k = 0; start + beat <= frames; start += beat, ++k)
        for (int i = 0; i < beat; ++i)
        {
            const double t = i / rate;
            float v = 0.0f;
            // Every fourth beat is a 220 Hz tone dying away, the other even beats a noise burst,
            // and the odd beats a 40-sample click of alternating sign fading to zero.
            if (k % 4 == 0)
                v = (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) * std::exp (-t * 6.0));
            else if (k % 2 == 0)
                v = (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-t * 40.0);
            else
                v = i < 40 ? 0.9f * (i % 2 == 0 ? 1.0f : -1.0f) * (1.0f - i / 40.0f) : 0.0f;
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, start + i, v * 0.8f);
        }
    return audio;
}

bool writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate,
                 int bits)
{
    // The old file is deleted first so the stream starts on an empty file rather than writing
    // after what was there.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {},
                                format.getQualityOptions().size() > 0 ? 5 : 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it exists, so ownership passes to it here; on failure above,
    // the unique_ptr still deletes the stream.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

} // namespace virltest
