// The 100 ms timer decides; the one-thread pool does the slow work: radio chops and ghost refreshes.
#include "plugin/VirlProcessor.h"

#include "material/Chop.h"
#include "material/MergeImport.h"
#include "plugin/AudioFileReading.h"
#include "plugin/RecordedStretch.h"
#include "material/GrooveExtraction.h"
#include "family/HomeFolder.h"
#include "family/RingLayout.h"

#include "family/Random.h"

#include <mutex>
#include <thread>

namespace
{
constexpr juce::uint32 ghostRefreshMs = 8000;
constexpr double ownOutputSeconds = 30.0;
constexpr int minimumGhostFrames = 4096;
constexpr int ghostChips = 48;
constexpr double egenMaxSeconds = 40.0; // a loop, not a song: the first bars are enough
constexpr int poolIdleWaitMs = 10000;

// Shared by every instance in the process: "BÅDA" alternates ring and own output across them.
std::atomic<int> toggle { 0 };

float rawValue (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

vl::Box cutGhostChips (const vl::StereoSource& audio, double sampleRate, std::uint32_t chopSeed, vl::ChopWork& work,
                      const std::atomic<bool>& stop)
{
    return vl::chop (audio, sampleRate, ghostChips, chopSeed, vl::ghostBox, work, &stop);
}

// Chips replace the ghost box; false, changing nothing, without any.
bool installGhostBox (VirlProcessor& processor, vl::Box chips)
{
    if (chips.empty())
        return false;
    processor.changeBank ([&chips] (const vl::Bank* current) { return vl::replaceGhostBox (current, chips); });
    return true;
}
} // namespace

void VirlProcessor::queueJob (std::function<void()> job)
{
    std::weak_ptr<int> alive = aliveWatch;
    pool.add ([alive, job = std::move (job)] (const std::atomic<bool>&) {
        if (const auto token = alive.lock())
            job();
    });
}

void VirlProcessor::onTimer()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (isNonRealtime())
    {
        // An offline render runs the duties itself, at fixed audio positions, and frees the
        // banks it retired on its own clock.
        keepRecorderSized();
        return;
    }
    backgroundTick (now);
}

void VirlProcessor::backgroundTick (juce::uint32 now)
{
    releaseRetiredBanks (now);
    keepRecorderSized();
    runDuties (now, realtimeDuties, false);
}

void VirlProcessor::releaseRetiredBanks (juce::uint32 now) { banks.releaseRetired (now); }

void VirlProcessor::runDuties (juce::uint32 now, DutyClock& clock, bool offline)
{
    if (! engine.playing.load())
        return;

    runRadioIfDue (clock, offline);

    const auto chunks = engine.bankUse.chunksFinished();
    if (now - clock.lastRefreshMs > ghostRefreshMs && clock.chunksAtRefresh != chunks)
    {
        clock.lastRefreshMs = now;
        clock.chunksAtRefresh = chunks;
        if (offline)
            refreshSpoke (now);
        else
            queueJob ([this] { refreshSpoke (juce::Time::getMillisecondCounter()); });
    }
}

void VirlProcessor::runRadioIfDue (DutyClock& clock, bool offline)
{
    if (rawValue (apvts, "radio") <= 0.5f || radioBusy.load() != 0)
        return;
    if (library.isEmpty())
        return;

    const int bars = vl::radioBars[(size_t) juce::jlimit (0, 3, (int) rawValue (apvts, "radiotakt"))];
    const auto bar = engine.bar.load();
    juce::int64 elapsed = 0;
    if (clock.lastRadioBar < 0 || clock.lastRadioBar > bar)
        clock.lastRadioBar = bar;
    else
        elapsed = bar - clock.lastRadioBar;
    // Counted in bars the engine played, so a host that stops calling the plug-in stops the radio too.
    if (elapsed < bars)
        return;

    clock.lastRadioBar = bar;
    const auto barSeed = gv::hashMix (0x7ad10u, (std::uint32_t) bar);
    // Offline the pick is a function of the bar, so two bounces choose the same files.
    const auto picked = library.pick (
        [&] (int size) { return offline ? (int) (barSeed % (std::uint32_t) size) : random.nextInt (size); });
    if (! picked)
        return;
    const auto file = *picked;
    ++radioStarts;
    if (offline)
    {
        chopIntoBank (file, vl::importMaxChips, vl::importMaxSeconds, barSeed);
        return;
    }
    // Counted until the chop is done: while a read hangs, the radio skips its turns.
    ++radioBusy;
    readAndChop (file, [this] (ChopOutcome) { --radioBusy; });
}

void VirlProcessor::runOfflineDuties (int frames)
{
    if (! offlineDuties.active)
    {
        // Whatever the pool was doing in real time lands first, not at a moment of its choosing.
        for (int waited = 0; poolJobsPending() > 0 && waited < poolIdleWaitMs; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        offlineDuties = {};
        offlineDuties.active = true;
    }
    // The recording has its memory before it writes, not when the wall clock next ticks: with a
    // segment missing the oldest audio would be written over, and a ghost refresh would cut other
    // chips from one bounce to the next.
    keepRecorderSized();
    // The timer's 100 ms, counted in audio.
    const auto tickFrames = std::max<juce::int64> (1, (juce::int64) (engine.sampleRate() * 0.1));
    while (offlineDuties.framesDone >= offlineDuties.ticks * tickFrames)
    {
        const auto audioMs = (juce::uint32) (offlineDuties.ticks++ * 100);
        banks.countGraceInAudio (audioMs);
        releaseRetiredBanks (audioMs);
        runDuties (audioMs, offlineDuties.clock, true);
    }
    offlineDuties.framesDone += frames;
}

void VirlProcessor::openRing()
{
    if (ring != nullptr)
        return;
    // Without a home folder there is no ring: a relative path would land in the host's folder.
    const auto home = gv::homeFolder();
    if (! home.empty())
        ring = gv::RingFile::open (gv::ringFilePath (home));
}

bool VirlProcessor::isRingLive() const
{
    return ring != nullptr && ring->isLive (gv::ringChannelFor (rawValue (apvts, "ringlakanal")), gv::ringNowMs());
}

bool VirlProcessor::readRing (std::vector<float>& left, std::vector<float>& right)
{
    if (ring == nullptr)
        return false;
    left.resize (gv::ringReadFrames);
    right.resize (gv::ringReadFrames);
    const auto n = ring->readLive (gv::ringChannelFor (rawValue (apvts, "ringlakanal")), gv::ringNowMs(), left, right);
    left.resize (n);
    right.resize (n);
    return n > 0;
}

void VirlProcessor::extractGrooveFrom (const juce::File& loop, std::function<void (bool)> onDone)
{
    std::weak_ptr<int> alive = aliveToken;
    // Reading and listening touch nothing of the plug-in: both stay on the file thread.
    files.add ([this, loop, alive, onDone] (const std::atomic<bool>& closing) {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        std::optional<std::array<float, 48>> groove;
        if (vl::readAudioFile (loop, egenMaxSeconds, audio, sampleRate, &closing) && audio.getNumSamples() > 0)
        {
            audio.addFrom (0, 0, audio, 1, 0, audio.getNumSamples());
            audio.applyGain (0, 0, audio.getNumSamples(), 0.5f);
            groove = vl::extractGroove (audio.getReadPointer (0), audio.getNumSamples(), sampleRate);
        }
        juce::MessageManager::callAsync ([this, alive, groove, onDone] {
            if (alive.lock() == nullptr)
                return;
            if (groove)
                customGroove.take (groove);
            if (onDone)
                onDone (groove.has_value());
        });
    });
}

void VirlProcessor::refreshSpoke (std::uint32_t chopSeed)
{
    const int source = (int) rawValue (apvts, "spokekalla");
    bool useRing = source == 1;
    if (source == 2)
        useRing = (++toggle % 2) == 1;

    std::unique_lock kept (ghostWork.inUse, std::try_to_lock);
    vl::GhostRefreshWork own;
    auto& work = kept.owns_lock() ? ghostWork : own;
    vl::Box chips;
    double sampleRate = 48000.0;
    const auto cut = [&] (const vl::StereoSource& audio, double rate) {
        if (audio.frames() >= minimumGhostFrames)
            chips = cutGhostChips (audio, rate, chopSeed, work.chop, stopJobs);
    };
    if (useRing && (readRing (work.left, work.right) || readFetchedValma (work.left, work.right, sampleRate)))
        cut (vl::PlanarStereo (work.left.data(), work.right.data(), (int) work.left.size()), sampleRate);
    else
    {
        // Read where it lies, a run at a time: no copy of half a minute, and nothing waits for the chop.
        const vl::RecordedStretch newest (engine.recorder, ownOutputSeconds);
        if (newest.sampleRate() > 0.0)
            cut (newest, newest.sampleRate());
    }
    installGhostBox (*this, std::move (chips));
}

bool VirlProcessor::cutIntoGhostBox (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                                     std::uint32_t chopSeed)
{
    vl::ChopWork work;
    return installGhostBox (*this, cutGhostChips (vl::PlanarStereo (left.data(), right.data(), (int) left.size()),
                                                  sampleRate, chopSeed, work, stopJobs));
}
