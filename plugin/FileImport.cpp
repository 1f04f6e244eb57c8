// The user's own audio: the library of files and chopping one of them into the bank.
#include "plugin/VirlProcessor.h"

#include "material/Chop.h"
#include "material/MergeImport.h"

#include "plugin/AudioFileReading.h"
#include "family/RegularFile.h"

#include <unordered_set>

namespace
{
constexpr int folderDepth = 6; // deep enough for sample packs, shallow enough not to walk a whole disk
constexpr int maxNewFiles = 5000;

bool hasReadableExtension (const juce::File& file)
{
    return vl::readableExtensions().contains (file.getFileExtension().toLowerCase());
}

struct Found
{
    juce::StringArray files;
    juce::StringArray unreadable; // chosen by name, or named as audio, but not audio VIRL can read
    std::unordered_set<juce::String> seen;
};

// Files met inside folders are taken only when their extension says audio (covers, notes and
// project files sit beside samples); a file the user named is answered either way. Only regular
// files are taken: a FIFO, device or socket, whatever its name, is never opened.
void collect (const juce::File& entry, int depth, bool named, Found& out, const std::atomic<bool>& stop)
{
    if (out.files.size() >= maxNewFiles || stop.load (std::memory_order_relaxed))
        return;
    // Told apart here rather than by juce::File, which takes a socket for a folder.
    const auto kind = gv::kindOf (entry.getFullPathName().toStdString());
    if (kind != gv::FileKind::folder)
    {
        const bool audioName = hasReadableExtension (entry);
        if (kind == gv::FileKind::regular && audioName)
        {
            if (out.seen.insert (entry.getFullPathName()).second)
                out.files.add (entry.getFullPathName());
        }
        else if (named || (audioName && kind == gv::FileKind::other))
            out.unreadable.add (entry.getFullPathName());
        return;
    }
    if (depth <= 0)
        return;
    auto children = entry.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false);
    children.sort();
    for (const auto& child : children)
        collect (child, depth - 1, false, out, stop);
}

} // namespace

VirlProcessor::ChopOutcome VirlProcessor::chopIntoBank (const juce::File& file, int maxChips, float maxSeconds,
                                                        std::optional<std::uint32_t> mergeSeed)
{
    return chopRead (file, readNow (file, maxSeconds, readWait), maxChips, mergeSeed);
}

VirlProcessor::ChopOutcome VirlProcessor::chopRead (const juce::File& file, const vl::FileAudio& read, int maxChips,
                                                    std::optional<std::uint32_t> mergeSeed)
{
    using Status = vl::FileAudio::Status;
    if (read.status == Status::stopped || stopJobs.load())
        return ChopOutcome::stopped;
    if (read.status == Status::notRead)
        return ChopOutcome::notRead;
    if (read.status == Status::unreadable)
    {
        library.markUnreadable (file.getFullPathName());
        return ChopOutcome::unreadable;
    }
    const auto& audio = read.audio;
    if (audio.getNumSamples() < vl::importMinFrames)
        return ChopOutcome::nothingCut;

    const auto seed = (std::uint32_t) file.getFullPathName().hashCode();
    const auto chips = vl::chop (audio.getReadPointer (0), audio.getReadPointer (1), audio.getNumSamples(),
                                 read.sampleRate, maxChips, seed, -1, &stopJobs);
    if (stopJobs.load())
        return ChopOutcome::stopped;
    if (chips.empty())
        return ChopOutcome::nothingCut;

    const gv::Rng order (mergeSeed.value_or (seed ^ juce::Time::getMillisecondCounter()));
    changeBank ([&] (const vl::Bank* current) {
        auto bank = vl::deriveBank (current);
        auto rng = order; // the same order however often the merge is redone
        vl::mergeImported (*bank, chips, rng);
        return bank;
    });

    library.setSourceName (juce::String (vl::sourceNameOf (file.getFullPathName().toStdString())));
    return ChopOutcome::cut;
}

void VirlProcessor::addToLibrary (const juce::StringArray& paths, std::function<void (LibraryAddition)> onDone)
{
    std::weak_ptr<int> alive = aliveToken;
    ++libraryJobs;
    const auto answer = [this, alive, onDone] (LibraryAddition result) {
        --libraryJobs;
        juce::MessageManager::callAsync ([alive, onDone, result] {
            if (alive.lock() != nullptr && onDone)
                onDone (result);
        });
    };
    // Walking a sample folder and checking thousands of names is slow, and a folder on a disk that
    // hangs never answers: on the file thread, never on the message thread or the pool.
    files.add ([this, paths, alive, answer] (const std::atomic<bool>& closing) {
        auto found = std::make_shared<Found>();
        for (const auto& path : paths)
            if (juce::File::isAbsolutePath (path))
                collect (juce::File (path), folderDepth, true, *found, closing);
            else
                found->unreadable.add (path);
        const auto token = alive.lock();
        if (token == nullptr)
            return;
        queueJob ([this, found, answer] {
            LibraryAddition result;
            const auto added = library.add (found->files);
            for (const auto& path : found->unreadable)
                library.markUnreadable (path);
            result.added = added.size();
            result.unreadable = found->unreadable.size();

            // The first new file is chopped at once, so the user hears their material soon.
            if (added.isEmpty() || radioBusy.load() != 0)
                return answer (result);
            ++radioBusy;
            readAndChop (juce::File (added[0]), [this, result, answer] (ChopOutcome outcome) mutable {
                if (outcome == ChopOutcome::unreadable)
                    ++result.unreadable;
                --radioBusy;
                answer (result);
            });
        });
    });
}

void VirlProcessor::clearLibrary() { library.clear(); }

juce::StringArray VirlProcessor::getLibrary() const { return library.entries(); }

juce::String VirlProcessor::getSourceName() const { return library.sourceName(); }
