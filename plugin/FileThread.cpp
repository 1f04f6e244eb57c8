// The user's files are read on a thread of their own: a file on a disk that hangs holds up that thread
// alone, never the pool's ghost refreshes nor a host closing the plug-in.
#include "plugin/VirlProcessor.h"

#include "material/MergeImport.h"
#include "plugin/AudioFileReading.h"

#include <condition_variable>
#include <mutex>

void VirlProcessor::readThen (const juce::File& file, double maxSeconds, std::function<void (const vl::FileAudio&)> use)
{
    std::weak_ptr<int> alive = aliveWatch;
    files.add ([this, alive, file, maxSeconds, use = std::move (use)] (const std::atomic<bool>& closing) {
        auto read = std::make_shared<vl::FileAudio> (vl::readFileAudio (file, maxSeconds, closing));
        // The reading touched nothing of the plug-in; what was read reaches it only while it lives.
        if (const auto token = alive.lock())
            queueJob ([read, use] { use (*read); });
    });
}

vl::FileAudio VirlProcessor::readNow (const juce::File& file, double maxSeconds, std::chrono::milliseconds wait)
{
    // Nothing queues behind a read that hangs: each later one would wait its whole time in vain.
    if (files.busyFor() > wait)
        return {};

    // Shared with the file thread, which may still be reading when this gives up.
    struct Pending
    {
        std::mutex lock;
        std::condition_variable done;
        std::optional<vl::FileAudio> read;
    };
    auto pending = std::make_shared<Pending>();
    const bool queued = files.add ([pending, file, maxSeconds] (const std::atomic<bool>& closing) {
        auto read = vl::readFileAudio (file, maxSeconds, closing);
        const std::lock_guard guard (pending->lock);
        pending->read = std::move (read);
        pending->done.notify_all();
    });
    vl::FileAudio result;
    if (! queued)
    {
        result.status = vl::FileAudio::Status::stopped;
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock held (pending->lock);
    // Woken now and then to see whether the plug-in is closing.
    while (! pending->read && ! stopJobs.load() && std::chrono::steady_clock::now() < deadline)
        pending->done.wait_for (held, std::chrono::milliseconds (20));
    if (pending->read)
        return std::move (*pending->read);
    if (stopJobs.load())
        result.status = vl::FileAudio::Status::stopped;
    return result;
}

void VirlProcessor::readAndChop (const juce::File& file, std::function<void (ChopOutcome)> then)
{
    readThen (file, vl::importMaxSeconds, [this, file, then = std::move (then)] (const vl::FileAudio& read) {
        then (chopRead (file, read, vl::importMaxChips, std::nullopt));
    });
}
