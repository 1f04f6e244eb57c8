// Audio files for tests and fuzz seeds, written with JUCE's own writers.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace virltest
{

// A short drum-ish loop: clicks, noise bursts and a tone, so the chopper finds several kinds of chip.
juce::AudioBuffer<float> drumLoop (int channels, double rate, double seconds);

// Writes audio to file in format at bits per sample (the best quality where the format has a choice).
bool writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate,
                 int bits);

} // namespace virltest
