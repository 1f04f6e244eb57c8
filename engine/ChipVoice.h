// One sample-playback voice of a chip lane: interpolated reading at any rate, forwards or backwards.
#pragma once

#include "material/Virl.h"

#include <cstdint>

namespace vl
{

struct ChipVoice
{
    static constexpr int fadeSamples = 96;   // release fade: 2 ms at 48 kHz, long enough not to click
    static constexpr int attackSamples = 32; // linear fade-in, so the first sample is silent

    // A raw pointer, so the audio thread never touches a reference count: the bank that held the
    // chip stays alive while the engine reports bankGeneration as held (see BankUse).
    const Virl* chip = nullptr;
    std::uint64_t bankGeneration = 0; // the bank the chip was taken from
    double position = 0.0;            // read position in chip frames
    double rate = 1.0;                // chip frames per output sample
    float gain = 0.0f;                // 0.85·velocity
    float leftGain = 0.0f, rightGain = 0.0f;
    int gate = 0; // samples left before the release fade starts
    int fade = 0; // release fade counter, 96 down to 1
    int age = 0;  // samples since start
    bool reverse = false;
    bool active = false;
    bool fading = false;

    // Audio thread: (re)starts the voice on chip, taking over whatever it was playing.
    void start (const Virl& chip, double rate, bool reverse, float velocity, float leftGain, float rightGain,
                int lengthSamples) noexcept;

    // Audio thread: the voice fades out over its release, at once.
    void release() noexcept
    {
        if (active && ! fading)
        {
            fading = true;
            fade = fadeSamples;
        }
    }

    // Audio thread: adds n samples to left and right; the voice stops when it runs off the chip
    // or its release fade ends.
    void render (float* left, float* right, int n) noexcept;
};

} // namespace vl
