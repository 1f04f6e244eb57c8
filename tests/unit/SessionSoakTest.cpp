// A long session at the processor, where the window's own actions are within reach: presets, NÄSTA
// and TILLBAKA, undo, the dice, files dropped (good and damaged), FABRIK, bookmarks, saves and
// damaged restores, device changes and minutes of suspension, between stretches of playing. The
// LV2 binary's soak (virl-soak) covers what a host can do from outside.
#include "AudioFixtures.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include "plugin/VirlProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// 0.96605086 with 1e-4 added, compared with the sample peak only.
constexpr float ceiling = 0.96605086f + 1.0e-4f;

// Owns the processor, its play head and a temp directory of files to drop, plus the host clock
// (ppq, bpm, playing, ms). play advances that clock and the test's actions change it between
// stretches. The counters and peak add up over the whole session.
struct Session
{
    Session()
    {
        // createTempFile only gives a path; createDirectory turns it into the folder the files go
        // in.
        dir.createDirectory();
        juce::WavAudioFormat wav;
        for (int i = 0; i < 2; ++i)
        {
            const auto file = dir.getChildFile ("loop" + juce::String (i) + ".wav");
            virltest::writeAudio (wav, file, virltest::drumLoop (2, 44100.0, 2.0 + i), 44100.0, 16);
            files.add (file.getFullPathName());
        }
        // Four entries in all: two real loops of 2 and 3 seconds, a file whose contents are text
        // rather than FLAC audio, and a path that is never written.
        const auto damaged = dir.getChildFile ("damaged.flac");
        damaged.replaceWithText ("fLaC and nothing a decoder wants");
        files.add (damaged.getFullPathName());
        files.add (dir.getChildFile ("gone.wav").getFullPathName());
        processor.setPlayHead (&head);
        // Prepared once here, so the processor is ready before the first play.
        prepare (48000.0);
    }
    ~Session() { dir.deleteRecursively(); }

    void prepare (double rate)
    {
        sampleRate = rate;
        // Maximum block size 4096, which play never exceeds.
        processor.setRateAndBufferSizeDetails (rate, 4096);
        processor.prepareToPlay (rate, 4096);
    }

    // Plays seconds of audio in host blocks of random sizes; every block checked.
    void play (double seconds)
    {
        for (std::int64_t frames = 0; frames < (std::int64_t) (seconds * sampleRate);)
        {
            // One block in eight is 1 to 64 frames, the rest 1 to 4096, so tiny blocks come up
            // often.
            const int n = 1 + random.nextInt (random.nextInt (8) == 0 ? 64 : 4096);
            juce::AudioBuffer<float> buffer (2, n);
            juce::MidiBuffer midi;
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (playing);
            head.position = info;
            {
                // The audit covers only processBlock, and only allocations are counted.
                const virltest::AudioThreadAudit audit;
                processor.processBlock (buffer, midi);
                allocations += audit.allocations();
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    nonFinite += std::isfinite (x) ? 0 : 1;
                    peak = std::max (peak, std::abs (x));
                }
            if (playing)
                ppq += n * bpm / 60.0 / sampleRate;
            frames += n;
            played += n / sampleRate;
            // Truncated for each block: 64 frames at 48 kHz adds 1 ms, not 1.33. Since ms starts
            // at 1000 and lastTick at 0, the first block already ticks, and after that a tick
            // comes every 100 ms or more.
            ms += (juce::uint32) (1000.0 * n / sampleRate);
            if (ms - lastTick >= 100)
            {
                lastTick = ms;
                processor.backgroundTick (ms);
            }
        }
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::File dir = juce::File::createTempFile ("session");
    juce::StringArray files;
    VirlProcessor processor;
    virltest::ScriptedPlayHead head;
    juce::Random random { 20261213 };
    double sampleRate = 48000.0, bpm = 124.0, ppq = 0.0, played = 0.0;
    bool playing = true;
    // Unsigned; case 13 pushes ms minutes ahead, so the next tick sees the whole suspension at
    // once.
    juce::uint32 ms = 1000, lastTick = 0;
    int allocations = 0, nonFinite = 0;
    float peak = 0.0f;
};

TEST (SessionSoak, TenMinutesOfEverythingAUserDoes)
{
    Session s;
    std::vector<juce::MemoryBlock> saves;
    size_t mostRetired = 0;
    // Ten minutes of audio, in stretches of 1 to 16 seconds with one action after each.
    while (s.played < 600.0)
    {
        s.play (1.0 + s.random.nextFloat() * 15.0);
        auto& p = s.processor;
        // Sixteen outcomes, one action each, with 15 falling to the default, which toggles the
        // transport.
        switch (s.random.nextInt (16))
        {
            case 0: p.applyPreset (s.random.nextInt (64)); break;
            case 1: p.postToEngine ({ vl::NextAll, 0, p.nextVariantSeed(), 0 }); break;
            case 2: p.postToEngine ({ vl::Back, 0, 0, 0 }); break;
            case 3: p.undo(); break;
            case 4: p.randomiseAll(); break;
            case 5: p.randomiseLane (s.random.nextInt (8)); break;
            case 6:
            {
                juce::StringArray some;
                for (const auto& f : s.files)
                    if (s.random.nextBool())
                        some.add (f);
                p.addToLibrary (some);
                break;
            }
            case 7: p.queueFactoryBank(); break;
            case 8: p.newMaterial(); break;
            case 9:
                p.setBookmark();
                p.postToEngine ({ vl::RecallBookmark, 0, 0, s.random.nextInt (4) });
                break;
            case 10: saves.push_back (s.save()); break;
            case 11:
                if (! saves.empty())
                {
                    const auto& project = saves[(size_t) s.random.nextInt ((int) saves.size())];
                    auto copy = project;
                    if (s.random.nextBool()) // damaged on the way
                        static_cast<char*> (copy.getData())[s.random.nextInt ((int) copy.getSize())] ^= 0x5a;
                    p.setStateInformation (copy.getData(), (int) copy.getSize());
                }
                break;
            case 12:
                p.releaseResources();
                // sampleRate follows the new rate, so play's frame and clock arithmetic use it.
                s.prepare (s.random.nextBool() ? 44100.0 : 48000.0);
                break;
            case 13: s.ms += 60000u * (juce::uint32) (1 + s.random.nextInt (10)); break; // minutes suspended
            // One tempo change in ten sets 999 bpm.
            case 14: s.bpm = s.random.nextInt (10) == 0 ? 999.0 : 60.0 + 120.0 * s.random.nextDouble(); break;
            default:
                s.playing = ! s.playing;
                if (s.random.nextInt (3) == 0)
                    s.ppq = s.random.nextDouble() * 4096.0; // a jump
                break;
        }
        virltest::pumpMessages (1);
        // The largest retiredBankCount seen at any point during the session.
        mostRetired = std::max (mostRetired, p.retiredBankCount());
    }

    EXPECT_EQ (s.allocations, 0) << "the audio thread allocated";
    EXPECT_EQ (s.nonFinite, 0);
    EXPECT_LE (s.peak, ceiling);
    EXPECT_LE (mostRetired, 8u) << "replaced banks piled up";
    // Waits up to 20 seconds in 5 ms steps for pool jobs to finish before the Session and its
    // directory are destroyed.
    for (int waited = 0; waited < 20000 && s.processor.poolJobsPending() > 0; waited += 5)
        virltest::pumpMessages (5);
}

} // namespace
