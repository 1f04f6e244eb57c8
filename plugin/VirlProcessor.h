// The plug-in object the host talks to: owns the parameters, the engine and everything that lives per instance.
#pragma once

#include "engine/Engine.h"
#include "family/RingFile.h"
#include "plugin/BankOwner.h"
#include "plugin/CustomGroove.h"
#include "plugin/ExportThread.h"
#include "plugin/FileLibrary.h"
#include "plugin/GhostRefreshWork.h"
#include "plugin/GrooveMidi.h"
#include "plugin/MidiRoom.h"
#include "plugin/TimerGate.h"
#include "plugin/LaneOutputs.h"
#include "plugin/HeldNotes.h"
#include "plugin/HostTransport.h"
#include "plugin/JobThread.h"
#include "plugin/ParamCache.h"
#include "plugin/PendingRoll.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "material/BankRetirement.h"

namespace vl
{
struct FileAudio;
}

class VirlProcessor : public juce::AudioProcessor
{
public:
    VirlProcessor();
    ~VirlProcessor() override;

    const juce::String getName() const override { return "VIRL"; }
    bool acceptsMidi() const override { return true; }
    // Every hit also goes out as a note, for other instruments to play.
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    double getTailLengthSeconds() const override { return std::numeric_limits<double>::infinity(); }
    // Presets are chosen in the window, so hosts list no programs. An LV2 host may still choose
    // one through a state holding the plug-in's Program property (the render tool's --preset):
    // that index is a preset's, applied as the window applies it. Any thread but the audio thread.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int index) override { applyPreset (index); }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Message thread, audio stopped.
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;

    // Message thread, audio stopped.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    // Audio thread.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Audio thread, while the host bypasses the plug-in: silence, and the notes still sounding end.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Message thread.
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message thread. Applies preset index; out-of-range indices do nothing.
    void applyPreset (int index);

    // Message thread. Takes back the newest parameter snapshot; false when there is none.
    bool undo();

    // Message thread. New values within musical bounds, undoable, with a new variant to match.
    void randomiseAll();
    void randomiseLane (int lane);

    // Message or any non-audio thread: a command to the engine with a fresh seed where it needs one.
    bool postToEngine (vl::Command command);
    // Message thread: the seed of a new variant the editor asks for (NÄSTA), from the processor's own source.
    std::int32_t nextVariantSeed() { return random.nextInt(); }

    // Any thread but the audio thread: makes bank current (numbering its generation); the replaced
    // one is retired and freed only once the audio thread has shown that nothing reads it.
    void installBank (std::shared_ptr<vl::Bank> bank);
    // Any thread but the audio thread: installs change (current bank), a new bank derived from the
    // one passed in. When another install lands between the copy and the install, the change is
    // made again on that one, so concurrent producers never undo each other. change may run more
    // than once and must not block; returning nullptr installs nothing.
    using BankChange = vl::BankOwner::Change;
    void changeBank (const BankChange& change);
    // Any thread but the audio thread: the installed bank, shared.
    std::shared_ptr<const vl::Bank> currentBankCopy() const;
    // Any thread but the audio thread: factory material back in boxes 0..4, the ghost box kept.
    void restoreFactoryBank();
    // Message thread (FABRIK): restoreFactoryBank on the pool, counted as material being made, so
    // the host's window never waits for the factory.
    void queueFactoryBank();
    // Any thread but the audio thread: factory material built from seed, the ghost box kept.
    void installFactoryMaterial (std::uint32_t seed);

    enum class ChopOutcome
    {
        cut,        // chips joined the bank
        nothingCut, // read, but too short or silent
        unreadable, // damaged, unsupported, missing or no regular file: the library notes it
        notRead,    // the file did not answer in time (a disk that hangs): tried again at a later turn
        stopped     // the plug-in is closing
    };
    // Pool thread (the rendering thread offline): chops one audio file into the bank, read on the
    // file thread; waits for the read at most readWait. Only a cut changes the bank. mergeSeed
    // orders the merge; without it the order is left to chance.
    ChopOutcome chopIntoBank (const juce::File& file, int maxChips, float maxSeconds,
                              std::optional<std::uint32_t> mergeSeed = std::nullopt);

    struct LibraryAddition
    {
        int added = 0;      // files that joined the library
        int unreadable = 0; // named files that are not readable audio, and a first file that could not be read
    };
    // Message thread: files and folders (searched a few levels deep) join the library on the pool;
    // the first new file is chopped at once so the user hears their material soon. onDone
    // (message thread) hears what came of it.
    void addToLibrary (const juce::StringArray& paths, std::function<void (LibraryAddition)> onDone = {});
    // Any thread: additions to the library still being looked through.
    int libraryJobsPending() const { return libraryJobs.load(); }
    // Message thread (RENSA). The chips already cut stay in the bank until FABRIK.
    void clearLibrary();
    juce::StringArray getLibrary() const;
    juce::String getSourceName() const;

    // Pool thread (the rendering thread offline): refills the ghost box from the own output or the
    // ring, chopping with chopSeed.
    void refreshSpoke (std::uint32_t chopSeed);
    // Pool thread (the rendering thread offline): chips cut from the audio replace the ghost box;
    // false when none could be cut.
    bool cutIntoGhostBox (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                          std::uint32_t chopSeed);

    // Message thread: one tick of the background duties at millisecond counter now. The 100 ms
    // timer calls it; tests call it with chosen times.
    void backgroundTick (juce::uint32 now);
    // Message thread: where a lane's signal goes, 0 the main mix or k = 1..8 the k-th stereo output
    // after it; saved with the project.
    int getLaneOutput (int lane) const { return laneRouting.outputOf (lane); }
    void setLaneOutput (int lane, int output) { laneRouting.set (lane, output); }

    // Any thread: radio chops queued or running.
    int radioJobsPending() const { return radioBusy.load(); }
    // Any thread: radio chops begun since the instance was made (a fast one may already be done).
    int radioChopsStarted() const { return radioStarts.load(); }
    // Any thread: jobs of any kind queued or running on the pool or the file thread.
    int poolJobsPending() const { return pool.pending() + files.pending(); }

    // The longest a thread that must have a file's audio before it goes on (an offline render, the
    // ghost refresh) waits for the file thread; a file thread held longer by one read counts as hung.
    static constexpr std::chrono::milliseconds readWait { 30000 };
    // The ghost refresh in real time waits less for VALMA's saved sound: a few seconds of it read
    // in milliseconds, and the refresh has its own output to fall back on.
    static constexpr std::chrono::milliseconds ghostReadWait { 2000 };

    // Message thread: extracts the groove of a drum loop (EGEN) on the file thread and hands it to the
    // engine; a file without a clear pulse keeps the previous groove. onDone (message thread) tells
    // whether a groove was taken.
    void extractGrooveFrom (const juce::File& loop, std::function<void (bool)> onDone = {});
    bool hasCustomGroove() const;
    // Message thread: whether the ring channel ringlakanal picks has a live writer.
    bool isRingLive() const;

    // Message thread (HÄMTA VALMA): chops VALMA's last saved sound (gv::valmaSoundPath) into the
    // ghost box on the pool; from then on it stands in for RINGLAN whenever the ghost source asks for
    // the ring and the ring is silent. False, and nothing changes, when there is no such file.
    // onDone (message thread) tells whether chips were cut from it.
    bool fetchValma (std::function<void (bool)> onDone = {});
    // Message thread (the boxes panel's die): a random library file chopped into the bank, or, with
    // an empty library, fresh factory material from a new seed. The ghost box stays either way.
    // False while the material asked for last is still being made.
    bool newMaterial();
    // Any thread: material the boxes panel asked for (the die, HÄMTA VALMA) still being made.
    int materialJobsPending() const { return materialJobs.load(); }
    // Message thread: how many files the library holds, and how many of them (or of those named
    // to it) could not be read.
    int libraryCount() const { return library.size(); }
    int unreadableCount() const { return library.unreadableCount(); }
    // Message thread (GULD): a bookmark into the next of the engine's slots in turn, the 33rd
    // press reusing the first.
    void setBookmark();
    // Any non-audio thread: runs read with the GULD recorder (a slice of an export).
    void readRecorder (const std::function<void (const gv::GuldRecorder&)>& read);
    // Message thread: runs an export on the instance's export thread, which outlives every window.
    // The job reaches the recording through the way it is handed, which reads nothing once the
    // instance closes; stop is set then.
    void runExport (gv::ExportJob job);

    juce::AudioProcessorValueTreeState& parameters() { return apvts; }
    vl::Engine& getEngine() { return engine; }
    const vl::EngineParams& lastEngineParams() const { return engineParams; }
    int getCurrentPreset() const { return currentPreset.load(); }
    double getLastPpq() const { return lastPpq; }
    size_t getUndoDepth() const { return undoStack.size(); }
    // Message thread: replaced banks not yet released.
    size_t retiredBankCount() const;

    static constexpr int latencySamples = 64;

private:
    // Every 100 ms on the message thread: releases banks, sizes GULD, runs the duties.
    void onTimer();
    // When radio chops and ghost refreshes are due. Real time keeps its clock on the message
    // thread and queues the work on the pool; an offline render keeps its own on the rendering
    // thread and does the work there, so it lands at the same audio position in every bounce.
    struct DutyClock
    {
        juce::int64 lastRadioBar = -1;
        juce::uint32 lastRefreshMs = 0;
        // Chunks completed at the last ghost refresh: a host that stops calling the plug-in leaves
        // nothing new to cut, and a refresh that ran anyway would only pile up banks.
        std::optional<std::uint64_t> chunksAtRefresh;
    };
    struct OfflineDuties
    {
        bool active = false;
        DutyClock clock;
        juce::int64 framesDone = 0;
        juce::int64 ticks = 0;
    };
    void releaseRetiredBanks (juce::uint32 now);
    // Message thread (the rendering thread offline): GULD takes the length the user chose, and has
    // memory brought ahead of its writer.
    void keepRecorderSized();
    void runDuties (juce::uint32 now, DutyClock& clock, bool offline);
    void runRadioIfDue (DutyClock& clock, bool offline);
    // Audio thread, offline only (waiting is allowed there): the duties due before this block.
    void runOfflineDuties (int frames);
    void openRing();
    // Runs job on the pool unless the processor is gone by the time the job starts.
    void queueJob (std::function<void()> job);
    // Any non-audio thread: reads file on the file thread, then hands what was read to use on the
    // pool, while the processor lives. A read that hangs holds up the file thread only.
    void readThen (const juce::File& file, double maxSeconds, std::function<void (const vl::FileAudio&)> use);
    // Pool or rendering thread: reads file on the file thread and waits for it at most wait, or
    // until the plug-in closes; notRead, at once, while the file thread hangs on an earlier read.
    vl::FileAudio readNow (const juce::File& file, double maxSeconds, std::chrono::milliseconds wait);
    // Pool thread (the rendering thread offline): what was read of file cut into the bank.
    ChopOutcome chopRead (const juce::File& file, const vl::FileAudio& read, int maxChips,
                          std::optional<std::uint32_t> mergeSeed);
    // Real time: file read and then cut into the bank; then (pool thread) hears how it went.
    void readAndChop (const juce::File& file, std::function<void (ChopOutcome)> then);
    bool readRing (std::vector<float>& left, std::vector<float>& right);
    // Pool thread: VALMA's saved sound, once HÄMTA VALMA has taken it, read afresh.
    bool readFetchedValma (std::vector<float>& left, std::vector<float>& right, double& sampleRate);
    void renderBlock (float* left, float* right, int n, const vl::BlockTransport& transport, int offsetFrames,
                      const vl::LaneTaps& taps);
    void readMidi (const juce::MidiBuffer& midi);
    void pushUndoSnapshot();
    // Message or host thread: the roll the instance holds or is about to play.
    vl::RollSnapshot rollToSave() const;
    void setValues (const std::vector<std::pair<juce::String, float>>& values);

    std::atomic<int> radioBusy { 0 };
    std::atomic<int> radioStarts { 0 };
    std::atomic<int> materialJobs { 0 };
    std::atomic<int> libraryJobs { 0 };
    // Set first when the plug-in closes: long jobs give up between blocks of work.
    std::atomic<bool> stopJobs { false };
    std::atomic<bool> valmaFetched { false };
    juce::AudioProcessorValueTreeState apvts;
    vl::Engine engine;
    std::atomic<int> currentPreset { -1 };
    std::vector<juce::ValueTree> undoStack;
    vl::ParamCache paramCache;
    vl::EngineParams engineParams;
    double lastPpq = 0.0;
    vl::HeldNotes heldNotes;
    vl::GrooveMidi grooveMidi; // audio thread
    vl::SpareMidi spareMidi; // reserved at construction, then the audio thread's alone
    vl::LaneRouting laneRouting;
    // Set by a preset, which makes the notes still sounding meaningless: the audio thread ends
    // them at its next block, as late as the sound of that block leaves.
    std::atomic<bool> cutNotesRequested { false };
    // Set by a deactivation, after which the sound of hits not yet sent never leaves: their notes
    // are dropped and every note sounding ends at the next block's first frame.
    std::atomic<bool> dropNotesRequested { false };
    vl::HostTransport hostTransport;
    vl::BankOwner banks { engine.bank, engine.bankUse };
    vl::FileLibrary library;
    vl::CustomGroove customGroove { engine };
    vl::GhostRefreshWork ghostWork; // the pool thread, or the rendering thread offline
    std::unique_ptr<gv::RingFile> ring; // outlives the pool, whose jobs read it
    // The pool cuts, merges and installs: work that ends soon after stopJobs is set. What may hang
    // (opening and reading the user's files, walking their folders) runs on the file thread, whose
    // jobs hold only what they read and reach the plug-in through the alive token.
    vl::JobThread pool { "Pool" };
    vl::JobThread files { "Pool files" };
    // Exports have a thread of their own: a chop of a long file must not hold up a save.
    vl::ExportThread exports { [this] (const std::function<void (const gv::GuldRecorder&)>& read) {
        readRecorder (read);
    } };
    std::shared_ptr<int> aliveToken;
    // aliveToken, watched: set once here and never changed, so any thread may copy it while the
    // destructor resets the token itself.
    const std::weak_ptr<int> aliveWatch { aliveToken };
    DutyClock realtimeDuties;    // message thread
    OfflineDuties offlineDuties; // audio thread
    int bookmarkSlotCounter = 0;
    juce::Random random;

    vl::PendingRoll pendingRoll;
    // Closed first thing in the destructor; started last in the constructor.
    std::unique_ptr<vl::GatedTimer> timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirlProcessor)
};
