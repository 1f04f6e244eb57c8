// Replaced banks against hosts that stop calling the plug-in: a chip a voice still reads is never freed,
// whatever the wall clock says, and nothing is kept for good once the voices have let go.
#include "TestSupport.h"

#include "material/Virl.h"
#include "plugin/Parameters.h"
#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

void setParam (VirlProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameters().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Every chip lane on the ghost box, two octaves down and at full length: each one-second chip
// sounds for four seconds, so voices are still reading the box long after it was replaced.
void playGhostBoxSlowly (VirlProcessor& processor)
{
    for (int lane = 2; lane < 8; ++lane)
    {
        setParam (processor, vl::lid (lane, "lada"), 6.0f);
        setParam (processor, vl::lid (lane, "ton"), -24.0f);
        setParam (processor, vl::lid (lane, "langd"), 1.0f);
        setParam (processor, vl::lid (lane, "tathet"), 1.0f);
    }
}

// A ghost box of one-second noise chips that nothing else holds.
std::weak_ptr<const vl::Bank> installFreshGhostBox (VirlProcessor& processor, int seed)
{
    juce::Random random (seed);
    vl::Box box;
    for (int c = 0; c < 12; ++c)
    {
        auto chip = std::make_shared<vl::Virl>();
        chip->left.resize ((size_t) rate);
        for (auto& x : chip->left)
            x = random.nextFloat() * 0.4f - 0.2f;
        chip->right = chip->left;
        chip->sampleRate = (float) rate;
        chip->box = vl::ghostBox;
        box.push_back (std::move (chip));
    }
    processor.installBank (vl::replaceGhostBox (processor.currentBankCopy().get(), std::move (box)));
    return processor.currentBankCopy();
}

void play (VirlProcessor& processor, double seconds)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < (int) (seconds * rate); done += block)
        processor.processBlock (buffer, midi);
}

enum class Pause
{
    plain,       // the host just stops calling processBlock (a suspended track, a laptop asleep)
    deactivated, // releaseResources before the pause, prepareToPlay after it
    reprepared   // only prepareToPlay after it (a device change)
};

struct PauseCase
{
    const char* name;
    Pause pause;
};

class BankLifetime : public ::testing::TestWithParam<PauseCase>
{
};

TEST_P (BankLifetime, APauseNeverFreesWhatVoicesRead)
{
    const auto pause = GetParam().pause;
    VirlProcessor processor;
    processor.prepareToPlay (rate, block);
    playGhostBoxSlowly (processor);

    const auto first = installFreshGhostBox (processor, 1);
    play (processor, 3.0); // every chip lane has voices on the first ghost box by now
    installFreshGhostBox (processor, 2);

    if (pause == Pause::deactivated)
        processor.releaseResources();
    if (pause == Pause::reprepared)
        processor.prepareToPlay (rate, block);

    // Minutes pass on the timer's clock while the audio thread does nothing.
    const auto now = juce::Time::getMillisecondCounter();
    for (const juce::uint32 later : { 4000u, 6000u, 60000u, 900000u })
        processor.backgroundTick (now + later);

    if (pause == Pause::plain)
        EXPECT_FALSE (first.expired()) << "freed while voices still read its chips";
    else
        EXPECT_TRUE (first.expired()) << "the voices were silenced, so the bank could go";

    if (pause == Pause::deactivated)
        processor.prepareToPlay (rate, block);

    // Playing on: the voices finish their chips, new hits take the new box, the old bank goes.
    for (int second = 0; second < 30 && ! first.expired(); ++second)
    {
        play (processor, 1.0);
        processor.backgroundTick (juce::Time::getMillisecondCounter() + 900000u);
    }
    EXPECT_TRUE (first.expired()) << "kept after every voice had let go";
}

INSTANTIATE_TEST_SUITE_P (Hosts, BankLifetime,
                          ::testing::Values (PauseCase { "plain", Pause::plain },
                                             PauseCase { "deactivated", Pause::deactivated },
                                             PauseCase { "reprepared", Pause::reprepared }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace

namespace
{

void waitForPool (const VirlProcessor& processor)
{
    for (int waited = 0; waited < 20000 && processor.poolJobsPending() > 0; ++waited)
        juce::Thread::sleep (1);
}

// Ghost chips a suspended instance would hold: each bank made while the host does not call the
// plug-in carries a fresh ghost box of 12 one-second chips.
std::size_t ghostBytes (const vl::Bank& bank)
{
    std::size_t bytes = 0;
    for (const auto& chip : bank.boxes[(size_t) vl::ghostBox])
        bytes += (chip->left.size() + chip->right.size()) * sizeof (float);
    return bytes;
}

// A host that stops calling run (a disabled track, a plug-in put to sleep) for half an hour while
// the timer goes on and the user keeps asking for new material: neither the ghost refresh nor the
// banks replaced meanwhile may pile up memory until audio resumes.
TEST (SuspendedHost, MemoryStaysBoundedUntilAudioResumes)
{
    VirlProcessor processor;
    processor.prepareToPlay (rate, block);
    playGhostBoxSlowly (processor);
    installFreshGhostBox (processor, 1);
    play (processor, 3.0);
    const auto start = juce::Time::getMillisecondCounter();
    processor.backgroundTick (start); // the last tick while audio flowed may still refresh the ghost box
    waitForPool (processor);
    const auto generationAtSuspend = processor.currentBankCopy()->generation;

    std::vector<std::weak_ptr<const vl::Bank>> madeWhileSuspended;
    constexpr juce::uint32 halfHourMs = 30u * 60u * 1000u;
    for (juce::uint32 t = 100; t <= halfHourMs; t += 100)
    {
        processor.backgroundTick (start + t);
        if (t % 8000 == 0) // the user keeps trying new material meanwhile
            madeWhileSuspended.push_back (installFreshGhostBox (processor, (int) t));
        ASSERT_LE (processor.retiredBankCount(), 2u) << "at " << t / 1000 << " s";
    }
    waitForPool (processor);

    EXPECT_EQ (processor.currentBankCopy()->generation, generationAtSuspend + madeWhileSuspended.size())
        << "the timer made banks of its own while no audio flowed";
    std::size_t aliveBytes = 0;
    int alive = 0;
    for (const auto& weak : madeWhileSuspended)
        if (const auto bank = weak.lock())
        {
            ++alive;
            aliveBytes += ghostBytes (*bank);
        }
    EXPECT_EQ (alive, 1) << "only the installed bank may stay of those the audio thread never read";
    EXPECT_LE (aliveBytes, (std::size_t) (2 * 12 * rate * sizeof (float)));

    // Resuming plays the newest material at once.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int done = 0; done < (int) (2.0 * rate); done += block)
    {
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
    }
    EXPECT_GT (peak, 0.01f);
}

// A bounce makes a ghost refresh every eight seconds of audio, a few dozen milliseconds apart on
// the wall clock: the banks it replaces serve their grace in audio, so a long bounce keeps one or
// two of them at a time, not every one made in the last five seconds of wall-clock time. The timer
// never runs here, as when a host renders faster than its message thread gets to it.
TEST (OfflineRender, ReplacedBanksServeTheirGraceInAudioTime)
{
    VirlProcessor processor;
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, block);
    const auto firstGeneration = processor.currentBankCopy()->generation;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::size_t mostRetired = 0;
    for (int done = 0; done < (int) (180.0 * rate); done += block)
    {
        processor.processBlock (buffer, midi);
        mostRetired = std::max (mostRetired, processor.retiredBankCount());
    }
    EXPECT_GE (processor.currentBankCopy()->generation, firstGeneration + 15) << "the ghost box should have been refreshed";
    EXPECT_LE (mostRetired, 2u);
}

} // namespace
