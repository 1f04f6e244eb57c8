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
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    if (! vl::readAudioFile (file, maxSeconds, audio, sampleRate, &stopJobs))
    {
        if (stopJobs.load())
            return ChopOutcome::stopped;
        library.markUnreadable (file.getFullPathName());
        return ChopOutcome::unreadable;
    }
    if (audio.getNumSamples() < vl::importMinFrames)
        return ChopOutcome::nothingCut;

    const auto seed = (std::uint32_t) file.getFullPathName().hashCode();
    const auto chips = vl::chop (audio.getReadPointer (0), audio.getReadPointer (1), audio.getNumSamples(), sampleRate,
                                 maxChips, seed, -1, &stopJobs);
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
    // Walking a sample folder and checking thousands of names is slow: never on the message thread.
    queueJob ([this, paths, alive, onDone = std::move (onDone)] {
        Found found;
        for (const auto& path : paths)
            if (juce::File::isAbsolutePath (path))
                collect (juce::File (path), folderDepth, true, found, stopJobs);
            else
                found.unreadable.add (path);

        LibraryAddition result;
        const auto added = library.add (found.files);
        for (const auto& path : found.unreadable)
            library.markUnreadable (path);
        result.added = added.size();
        result.unreadable = found.unreadable.size();

        // The first new file is chopped at once, so the user hears their material soon.
        if (! added.isEmpty() && radioBusy.load() == 0)
        {
            ++radioBusy;
            if (chopIntoBank (juce::File (added[0]), vl::importMaxChips, vl::importMaxSeconds)
                == ChopOutcome::unreadable)
                ++result.unreadable;
            --radioBusy;
        }
        --libraryJobs;
        juce::MessageManager::callAsync ([alive, onDone, result] {
            if (alive.lock() != nullptr && onDone)
                onDone (result);
        });
    });
}

void VirlProcessor::clearLibrary() { library.clear(); }

juce::StringArray VirlProcessor::getLibrary() const { return library.entries(); }

juce::String VirlProcessor::getSourceName() const { return library.sourceName(); }
