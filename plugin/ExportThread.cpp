// The export thread: a queue, a stop flag and a way to the recording that the thread shares.
#include "plugin/ExportThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include <dlfcn.h>
#include <pthread.h>

namespace vl
{

struct ExportThread::Shared
{
    std::mutex lock; // the queue and the flags below
    std::condition_variable changed;
    std::deque<gv::ExportJob> queue;
    bool closing = false;
    bool ended = false;
    std::atomic<bool> stop { false };

    std::mutex readLock; // held while a slice is read, and by close as it shuts the way
    gv::RecorderAccess read;
};

namespace
{
// The host may unload the plug-in's library once the last instance is gone; an export left running
// still has its code to run, so the library is marked never to be unloaded. The handle is kept on
// purpose: the library stays loaded until the process ends.
void keepCodeLoaded()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&keepCodeLoaded), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace

ExportThread::ExportThread (gv::RecorderAccess read) : shared (std::make_shared<Shared>())
{
    shared->read = std::move (read);
}

ExportThread::~ExportThread() { close (closeWaitMs); }

void ExportThread::run (gv::ExportJob job)
{
    {
        const std::lock_guard guard (shared->lock);
        if (shared->closing)
            return;
        shared->queue.push_back (std::move (job));
    }
    shared->changed.notify_all();
    // Most instances never export: the thread comes with the first.
    if (! thread.joinable())
    {
        try
        {
            thread = std::thread ([s = shared] { work (s); });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the export is not written, as with a folder that cannot be made.
            const std::lock_guard guard (shared->lock);
            shared->queue.clear();
        }
    }
}

bool ExportThread::close (int waitMs)
{
    if (closed)
        return true;
    closed = true;

    std::deque<gv::ExportJob> dropped;
    {
        const std::lock_guard guard (shared->lock);
        shared->closing = true;
        dropped.swap (shared->queue);
    }
    shared->stop = true;
    shared->changed.notify_all();
    dropped.clear();
    {
        // From here on a job reads nothing of the instance, whenever it wakes.
        const std::lock_guard guard (shared->readLock);
        shared->read = nullptr;
    }

    if (! thread.joinable())
        return true;
    std::unique_lock guard (shared->lock);
    if (shared->changed.wait_for (guard, std::chrono::milliseconds (waitMs), [this] { return shared->ended; }))
    {
        guard.unlock();
        thread.join();
        return true;
    }
    guard.unlock();
    keepCodeLoaded();
    thread.detach();
    return false;
}

void ExportThread::work (const std::shared_ptr<Shared>& shared)
{
    ::pthread_setname_np (::pthread_self(), "GULD export");
    const gv::RecorderAccess recording = [shared] (const std::function<void (const gv::GuldRecorder&)>& read) {
        const std::lock_guard guard (shared->readLock);
        if (shared->read)
            shared->read (read);
    };
    for (;;)
    {
        gv::ExportJob job;
        {
            std::unique_lock guard (shared->lock);
            shared->changed.wait (guard, [&] { return shared->closing || ! shared->queue.empty(); });
            if (shared->closing)
                break;
            job = std::move (shared->queue.front());
            shared->queue.pop_front();
        }
        job (shared->stop, recording);
    }
    {
        const std::lock_guard guard (shared->lock);
        shared->ended = true;
    }
    shared->changed.notify_all();
}

} // namespace vl
