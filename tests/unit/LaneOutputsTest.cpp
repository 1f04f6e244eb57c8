// Lanes on outputs of their own: what leaves the main mix arrives on its output after the lane's
// channel and the kick's duck, and a project that never used them sounds as before.
#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "engine/Master.h"
#include "plugin/LaneOutputs.h"
#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int blocks = 400; // about four seconds

struct Render
{
    // Channel 0..1 the main output, then two per lane output.
    std::vector<std::vector<float>> channels;
    int allocations = 0;
};

void set (VirlProcessor& p, const char* id, float value)
{
    auto* param = p.parameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct RenderOptions
{
    int alone = -1; // the one lane that plays, or every lane
    bool monoMain = false;
    bool monoLanes = false; // every lane output mono
};

// A render with the record and the tape off, so the chain after the duck holds no randomness.
Render render (const std::array<int, 8>& outputs, RenderOptions options = {})
{
    VirlProcessor processor;
    auto layout = processor.getBusesLayout();
    for (int k = 0; k < layout.outputBuses.size(); ++k)
        if (k == 0 ? options.monoMain : options.monoLanes)
            layout.outputBuses.getReference (k) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (processor.setBusesLayout (layout));
    virltest::ScriptedPlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, block);
    set (processor, "skiva", 0.0f);
    set (processor, "band", 0.0f);
    for (int lane = 0; lane < 8 && options.alone >= 0; ++lane)
        if (lane != options.alone)
            set (processor, vl::lid (lane, "tyst").toRawUTF8(), 1.0f);
    for (int lane = 0; lane < 8; ++lane)
        processor.setLaneOutput (lane, outputs[(size_t) lane]);

    Render out;
    const int total = processor.getTotalNumOutputChannels();
    out.channels.assign ((size_t) total, {});
    juce::AudioBuffer<float> buffer (total, block);
    juce::MidiBuffer midi;
    midi.ensureSize (2048); // the notes going out need room, as a host wrapper gives them
    double ppq = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (124.0);
        position.setPpqPosition (ppq);
        position.setIsPlaying (true);
        head.position = position;
        {
            const virltest::AudioThreadAudit audit;
            midi.clear(); // a host hands over only its own input, never the notes that went out
            processor.processBlock (buffer, midi);
            out.allocations += audit.allocations();
        }
        for (int c = 0; c < total; ++c)
            out.channels[(size_t) c].insert (out.channels[(size_t) c].end(), buffer.getReadPointer (c),
                                             buffer.getReadPointer (c) + block);
        ppq += block * 124.0 / 60.0 / rate;
    }
    return out;
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += (double) v * v;
    return std::sqrt (sum / std::max<size_t> (1, x.size()));
}

TEST (LaneOutputs, TheProcessorHasEightStereoOutputsNamedAfterTheLanes)
{
    VirlProcessor processor;
    ASSERT_EQ (processor.getBusCount (false), 9);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Main") << "hosts name the ports after their bus";
    for (int k = 1; k <= 8; ++k)
    {
        EXPECT_EQ (processor.getBus (false, k)->getName(), vl::laneOutputName (k - 1));
        EXPECT_EQ (processor.getChannelCountOfBus (false, k), 2);
    }
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 18);

    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (3) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout)) << "a host may switch lane outputs off";
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::quadraphonic();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));
}

// With every lane sent away, the lane outputs summed and put through the master chain are the main
// output of a render that sent nothing away: the same mix, only taken apart before the chain (and
// held back as long as the chain's look-ahead, so the chain's own delay is taken off again here).
TEST (LaneOutputs, EveryLaneSentAwaySumsToTheMixTheChainHears)
{
    const auto plain = render ({ 0, 0, 0, 0, 0, 0, 0, 0 });
    const auto away = render ({ 1, 2, 3, 4, 5, 6, 7, 8 });
    EXPECT_EQ (plain.allocations, 0);
    EXPECT_EQ (away.allocations, 0);

    const size_t frames = plain.channels[0].size();
    std::vector<float> sumL (frames, 0.0f), sumR (frames, 0.0f);
    for (int k = 1; k <= 8; ++k)
    {
        EXPECT_GT (rms (away.channels[(size_t) (2 * k)]), 1.0e-4) << "lane output " << k << " is silent";
        constexpr size_t heldBack = vl::MasterChain::latency;
        for (size_t i = 0; i + heldBack < frames; ++i)
        {
            sumL[i] += away.channels[(size_t) (2 * k)][i + heldBack];
            sumR[i] += away.channels[(size_t) (2 * k + 1)][i + heldBack];
        }
    }
    EXPECT_EQ (rms (away.channels[0]) + rms (away.channels[1]), 0.0) << "with the record off the chain adds nothing";

    // The chain on its own, fed the summed lanes as one unducked bus.
    vl::MasterChain chain;
    chain.prepare (rate);
    vl::EngineParams p;
    p.skiva = 0.0f;
    p.band = 0.0f;
    p.utGain = 1.0f;
    const std::vector<float> silence (256, 0.0f);
    std::vector<float> outL (frames), outR (frames);
    for (size_t start = 0; start < frames; start += 256)
    {
        const int n = (int) std::min<size_t> (256, frames - start);
        std::array<const float*, 8> l, r;
        l.fill (silence.data());
        r.fill (silence.data());
        l[0] = sumL.data() + start;
        r[0] = sumR.data() + start;
        chain.process (p, l.data(), r.data(), outL.data() + start, outR.data() + start, n, nullptr, true);
    }
    double worst = 0.0;
    for (size_t i = 0; i + vl::MasterChain::latency < frames; ++i)
        worst = std::max ({ worst, (double) std::fabs (outL[i] - plain.channels[0][i]),
                            (double) std::fabs (outR[i] - plain.channels[1][i]) });
    EXPECT_LT (worst, 1.0e-5) << "the lanes summed differ from the mix by more than rounding";
    EXPECT_GT (rms (plain.channels[0]), 0.01);
}

// Lanes sent away are missing from the main output and present on theirs; two lanes may share one.
TEST (LaneOutputs, ALaneSentAwayLeavesTheMainMix)
{
    const auto plain = render ({ 0, 0, 0, 0, 0, 0, 0, 0 });
    const auto some = render ({ 1, 0, 0, 4, 4, 0, 0, 0 }); // KICK to 3–4, TICK and RÖST together to 9–10
    EXPECT_GT (rms (some.channels[2]), 0.01) << "the kick on its output";
    EXPECT_GT (rms (some.channels[8]), 1.0e-3) << "TICK and RÖST on theirs";
    for (const int k : { 2, 3, 5, 6, 7, 8 })
        EXPECT_EQ (rms (some.channels[(size_t) (2 * k)]), 0.0) << "output " << k << " holds nothing";
    EXPECT_LT (rms (some.channels[0]), 0.8 * rms (plain.channels[0])) << "the kick left the main mix";
    EXPECT_GT (rms (some.channels[0]), 0.01) << "the other lanes still play there";
}

// The main output leaves the plug-in the ceiling's look-ahead late, which it reports as its latency;
// a lane on its own output must leave it in step, or a kick sent to its own bus would play ahead of
// the groove.
TEST (LaneOutputs, ALaneOnItsOwnOutputIsInStepWithTheMainOne)
{
    const auto firstSound = [] (const std::vector<float>& x) {
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs (x[i]) > 1.0e-3f)
                return (std::int64_t) i;
        return (std::int64_t) -1;
    };
    std::array<int, 8> kickAlone {};
    const auto mainKick = render (kickAlone, { .alone = 0 });
    kickAlone[0] = 1;
    const auto ownKick = render (kickAlone, { .alone = 0 });
    ASSERT_GE (firstSound (mainKick.channels[0]), 0);
    EXPECT_EQ (firstSound (ownKick.channels[2]), firstSound (mainKick.channels[0]));
    EXPECT_EQ (firstSound (mainKick.channels[0]), vl::MasterChain::latency) << "the kick starts the bar";
}

// The same lane plays as loud wherever it goes. A mono output carries (L + R) / 2, as the mono main
// output does; the level compared is that of the mid, (L + R) / 2, of a stereo pair.
struct Buses
{
    const char* what;
    bool monoMain, monoLane;
};

class LaneLevel : public testing::TestWithParam<Buses>
{
};

TEST_P (LaneLevel, ALaneOnItsOwnOutputIsAsLoudAsInTheMainMix)
{
    const auto& c = GetParam();
    constexpr int tick = 3, output = 4;
    const RenderOptions options { .alone = tick, .monoMain = c.monoMain, .monoLanes = c.monoLane };
    const auto inMain = render ({}, options);
    std::array<int, 8> away {};
    away[tick] = output;
    const auto onItsOwn = render (away, options);

    const auto mid = [] (const Render& r, int first, bool mono) {
        if (mono)
            return r.channels[(size_t) first];
        std::vector<float> m (r.channels[(size_t) first].size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = 0.5f * (r.channels[(size_t) first][i] + r.channels[(size_t) first + 1][i]);
        return m;
    };
    const int mainChannels = c.monoMain ? 1 : 2, laneChannels = c.monoLane ? 1 : 2;
    const double main = rms (mid (inMain, 0, c.monoMain));
    const double own = rms (mid (onItsOwn, mainChannels + (output - 1) * laneChannels, c.monoLane));
    ASSERT_GT (main, 1.0e-3) << c.what;
    EXPECT_NEAR (20.0 * std::log10 (own / main), 0.0, 0.1) << c.what << ": dB on its own output against the main mix";
    EXPECT_EQ (onItsOwn.allocations, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Layouts, LaneLevel,
                          testing::Values (Buses { "main stereo, lane bus stereo", false, false },
                                           Buses { "main stereo, lane bus mono", false, true },
                                           Buses { "main mono, lane bus stereo", true, false },
                                           Buses { "main mono, lane bus mono", true, true }),
                          [] (const auto& info) {
                              return std::string (info.param.monoMain ? "MainMono" : "MainStereo")
                                   + (info.param.monoLane ? "_LaneMono" : "_LaneStereo");
                          });

TEST (LaneOutputs, TheChoiceIsSavedAndAProjectWithoutItSendsNothingAway)
{
    VirlProcessor source;
    source.setLaneOutput (0, 1);
    source.setLaneOutput (6, 8);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("utgangar"), "1,0,0,0,0,0,8,0");

    VirlProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getLaneOutput (0), 1);
    EXPECT_EQ (restored.getLaneOutput (6), 8);

    // Old projects, and damaged texts, put every lane back in the main mix.
    for (const char* text : { "", "1,2,3", "1,0,0,0,0,0,9,0", "a,b,c,d,e,f,g,h", "-1,0,0,0,0,0,0,0", "1,0,0,0,0,0,0,0,0" })
    {
        auto state = restored.parameters().copyState();
        if (*text != '\0')
            state.setProperty ("utgangar", text, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
        restored.setStateInformation (block.getData(), (int) block.getSize());
        for (int lane = 0; lane < 8; ++lane)
            EXPECT_EQ (restored.getLaneOutput (lane), 0) << "\"" << text << "\"";
        restored.setLaneOutput (0, 1);
    }

    VirlProcessor fresh;
    juce::MemoryBlock plain;
    fresh.getStateInformation (plain);
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize())->hasAttribute ("utgangar"))
        << "a project that sends nothing away saves as it did";
}

// The workshop's output choice is the lane's, in either language, and shows what the lane holds.
TEST (LaneOutputs, TheWorkshopChoosesALanesOutput)
{
    for (const bool english : { false, true })
    {
        virltest::Window w (english);
        auto& workshop = w.content().getWorkshop();
        auto& output = workshop.getOutputCombo();
        EXPECT_EQ (output.getNumItems(), 9);
        EXPECT_EQ (output.getItemText (0), english ? "MAIN" : "HUVUD");
        EXPECT_EQ (output.getItemText (1), juce::String::fromUTF8 ("3–4"));
        EXPECT_EQ (output.getItemText (8), juce::String::fromUTF8 ("17–18"));

        workshop.openFor (3);
        EXPECT_EQ (output.getSelectedId(), 1) << "a lane starts in the main mix";
        output.setSelectedId (5, juce::sendNotificationSync);
        EXPECT_EQ (w.processor.getLaneOutput (3), 4) << "TICK to outputs 9–10";
        EXPECT_EQ (w.processor.getLaneOutput (4), 0);

        workshop.openFor (4);
        EXPECT_EQ (output.getSelectedId(), 1) << "RÖST shows its own choice";
        workshop.openFor (3);
        EXPECT_EQ (output.getSelectedId(), 5) << "TICK still shows its own";
    }
}

} // namespace
