// A ghost refresh from the instrument's own output, as an offline render makes one every eight
// seconds of audio on its rendering thread: the newest 30 s out of the recorder, cut into chips
// that replace the ghost box. Measured again and again on the same recording, so what is measured
// is a refresh once the instance has made a few, not the first one.
#include "plugin/VirlProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

struct JuceRuntime
{
    juce::ScopedJuceInitialiser_GUI gui;
};

void ghostRefresh (benchmark::State& state)
{
    static JuceRuntime runtime;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    VirlProcessor processor;
    // Offline, as a render: the recording gets its memory block by block, where in real time the
    // message thread's timer (which no one runs here) would bring it. Without it the recording
    // holds its first segment only, a few seconds, and a refresh cuts far less than 30 s.
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < (int) (40.0 * rate) / block; ++i) // more than the 30 s a refresh reads
        processor.processBlock (buffer, midi);

    processor.refreshSpoke (1234); // the first one of an instance, which sizes what it keeps
    for (auto _ : state)
        processor.refreshSpoke (1234);

    // What one refresh cut: the measure is only a 30-s refresh when these say so.
    double seconds = 0.0;
    processor.readRecorder ([&seconds] (const gv::GuldRecorder& r) {
        const auto held = r.window();
        seconds = std::min (30.0, (double) (held.end - held.begin) / r.sampleRate());
    });
    state.counters["seconds_cut"] = seconds;
    state.counters["chips"] = (double) processor.currentBankCopy()->boxes[vl::ghostBox].size();

    // Frames of the 30-s window, and the refresh's share of every frame an offline render plays.
    state.counters["ns_per_window_frame"] = benchmark::Counter (
        30.0 * rate * (double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_played_frame"] = benchmark::Counter (
        8.0 * rate * (double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (ghostRefresh)->Unit (benchmark::kMillisecond);

} // namespace
