// Shared test helpers: a running JUCE message loop, the audio-thread audit and a scriptable play head.
#pragma once

#include "AudioThreadAudit.h"

#include "family/GuldRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>

namespace virltest
{

// Runs the JUCE message loop on this (the message) thread for the given time.
void pumpMessages (int milliseconds);

// Everything a recorder's length asks for, brought at once, as the timer's ticks bring it in a
// host while audio runs.
inline void supplyRecorder (gv::GuldRecorder& recorder)
{
    while (recorder.supply())
    {
    }
}

struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// A size limit for the files this process writes, as a disk that fills up meets the writer: a write
// past it fails (SIGXFSZ, which would end the process, is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes) : oldHandler (std::signal (SIGXFSZ, SIG_IGN))
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
    }
    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    void (*oldHandler) (int);
    rlimit saved {};
};

} // namespace virltest
