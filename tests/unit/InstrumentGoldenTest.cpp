// Golden fingerprints of the whole instrument: what three presets schedule over 300 bars (with the
// arc on, the one, a jump and a loop) and the audio of a minute of the default preset, so a
// refactor or an optimisation can be shown to change nothing. When a change is intended, run with
// VIRL_PRINT_GOLDEN=1 and paste the printed values.
#include "Golden.h"
#include "TestSupport.h"

#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 48000.0;

struct Session
{
    VirlProcessor processor;
    virltest::ScriptedPlayHead head;
    double bpm = 124.0;

    Session()
    {
        processor.setPlayHead (&head);
        processor.setNonRealtime (true); // timed work at fixed audio positions
        processor.setRateAndBufferSizeDetails (rate, 4096);
        processor.prepareToPlay (rate, 4096);
    }

    // Plays from bar `from` for `bars` bars in blocks cycling through awkward sizes.
    void play (double from, double bars, const std::function<void (const float*, const float*, int)>& heard = {})
    {
        static constexpr int sizes[] = { 512, 1, 4096, 333, 64, 2048, 127 };
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        midi.ensureSize (2048); // room for the notes going out, as a host gives it
        double ppq = from * 4.0;
        const double end = (from + bars) * 4.0;
        for (int k = 0; ppq < end; ++k)
        {
            const int n = sizes[k % 7];
            juce::AudioPlayHead::PositionInfo position;
            position.setBpm (bpm);
            position.setPpqPosition (ppq);
            position.setIsPlaying (true);
            head.position = position;
            buffer.setSize (2, n, false, false, true);
            midi.clear();
            processor.processBlock (buffer, midi);
            if (heard)
                heard (buffer.getReadPointer (0), buffer.getReadPointer (1), n);
            ppq += n * bpm / 60.0 / rate;
        }
    }
};

struct HitLog
{
    virltest::Fingerprint64 print;
    int hits = 0;

    static void scheduled (void* context, const vl::Engine::Pending& p, float offset16)
    {
        auto& log = *static_cast<HitLog*> (context);
        log.print.addValue (p.lane);
        log.print.addValue (p.sixteenth);
        log.print.addValue (p.time);
        log.print.addValue (p.velocity);
        log.print.addValue (p.chip);
        log.print.addValue (p.pitch);
        log.print.addValue (p.reverse);
        log.print.addValue (p.ghost);
        log.print.addValue (p.accent);
        log.print.addValue (offset16);
        ++log.hits;
    }
};

struct PresetCase
{
    int preset;
    std::uint64_t golden;
};

class InstrumentGolden : public testing::TestWithParam<PresetCase>
{
};

// 150 bars from the top, a jump to bar 200 for 60 bars, then bars 240..250 looped three times:
// 300 bars in all.
TEST_P (InstrumentGolden, HitLogOverThreeHundredBars)
{
    Session session;
    session.processor.applyPreset (GetParam().preset);
    auto* arc = session.processor.parameters().getParameter ("bage");
    arc->setValueNotifyingHost (arc->convertTo0to1 (0.8f));
    HitLog log;
    session.processor.getEngine().probe = { &log, &HitLog::scheduled, nullptr };

    session.play (0.0, 150.0);
    session.play (200.0, 60.0);
    for (int pass = 0; pass < 3; ++pass)
        session.play (240.0, 10.0);

    EXPECT_GT (log.hits, 5000);
    virltest::expectGolden (("hitLog preset " + std::to_string (GetParam().preset)).c_str(), GetParam().golden,
                            log.print.value);
}

INSTANTIATE_TEST_SUITE_P (Presets, InstrumentGolden,
                          testing::Values (PresetCase { 6, 0x766ded2c863bfdf0ull },
                                           PresetCase { 31, 0xc1a7dfcc0a27f348ull },
                                           PresetCase { 55, 0x1aaa1d42cbfdb778ull }),
                          [] (const auto& info) { return "preset" + std::to_string (info.param.preset); });

TEST (InstrumentGolden, AMinuteOfTheDefaultPresetSoundsTheSame)
{
    Session session;
    virltest::Fingerprint64 print;
    std::int64_t frames = 0;
    session.play (0.0, 60.0 * 124.0 / 60.0 / 4.0, [&] (const float* left, const float* right, int n) {
        for (int i = 0; i < n; ++i)
        {
            print.addValue (left[i]);
            print.addValue (right[i]);
        }
        frames += n;
    });
    EXPECT_GE (frames, (std::int64_t) (60.0 * rate));
    virltest::expectGolden ("audio default preset", 0xe848d64bb00796d1ull, print.value);
}

} // namespace
