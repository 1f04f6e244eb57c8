#include "plugin/JobThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <dlfcn.h>
#include <pthread.h>

namespace vl
{

// Shared by the owner and the thread, so whichever goes last frees it.
struct JobThread::State
{
    // Guards everything below but `closing`. The owner's threads take it to queue and to close;
    // the thread itself takes it between jobs, never while one runs.
    std::mutex lock;
    std::condition_variable wake; // a job was queued, or closing began
    std::condition_variable idle; // a job ended, or the thread did
    std::deque<Job> jobs;
    bool running = false;
    std::chrono::steady_clock::time_point runningSince;
    bool closed = false;
    bool ended = false;
    std::atomic<bool> closing { false };
};

namespace
{
// A thread let go runs code of the module that holds this function: a host that unloads the plug-in
// after closing it must not take that code away under it. Loaded once more and never unloaded.
void keepCodeLoaded()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&keepCodeLoaded), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace

void JobThread::runJobs (std::shared_ptr<State> state, std::string name)
{
    // The kernel keeps fifteen characters of a thread's name.
    ::pthread_setname_np (::pthread_self(), name.substr (0, 15).c_str());
    std::unique_lock held (state->lock);
    for (;;)
    {
        state->wake.wait (held, [&] { return state->closed || ! state->jobs.empty(); });
        if (state->closed)
            break;
        auto job = std::move (state->jobs.front());
        state->jobs.pop_front();
        state->running = true;
        state->runningSince = std::chrono::steady_clock::now();
        held.unlock();
        job (state->closing);
        job = nullptr; // what it holds goes now, not under the lock
        held.lock();
        state->running = false;
        state->idle.notify_all();
    }
    state->ended = true;
    state->idle.notify_all();
}

JobThread::JobThread (std::string name) : state (std::make_shared<State>()), thread (runJobs, state, std::move (name))
{}

JobThread::~JobThread() { close (closeWait); }

bool JobThread::add (Job job)
{
    {
        const std::lock_guard guard (state->lock);
        if (state->closed)
            return false;
        state->jobs.push_back (std::move (job));
    }
    state->wake.notify_one();
    return true;
}

int JobThread::pending() const
{
    const std::lock_guard guard (state->lock);
    return (int) state->jobs.size() + (state->running ? 1 : 0);
}

std::chrono::milliseconds JobThread::busyFor() const
{
    const std::lock_guard guard (state->lock);
    if (! state->running)
        return {};
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now()
                                                                  - state->runningSince);
}

bool JobThread::close (std::chrono::milliseconds wait)
{
    if (! thread.joinable())
        return true;
    std::deque<Job> dropped;
    bool ended = false;
    {
        std::unique_lock held (state->lock);
        state->closed = true;
        state->closing = true;
        dropped.swap (state->jobs);
        state->wake.notify_all();
        ended = state->idle.wait_for (held, wait, [&] { return state->ended; });
    }
    dropped.clear();
    if (ended)
        thread.join();
    else
    {
        keepCodeLoaded();
        thread.detach();
    }
    return ended;
}

} // namespace vl
