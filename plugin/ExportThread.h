// The instance's thread for GULD exports, which a stuck file system can never make the host wait
// for or crash.
#pragma once

#include "family/GuldExport.h"

#include <memory>
#include <thread>

namespace vl
{

// Runs exports one after another on a thread of its own, started by the first. An export blocked
// in a write (a network folder that hangs, a disk that stalls) cannot be interrupted, and a thread
// killed by force would take the host with it; so closing waits a moment and then leaves the
// export to finish on its own. A job owns what it touches: its stop flag and its way to the
// recording live in state the thread shares, and that way is closed first, so an export left
// running reads nothing of the closed instance.
//
// Threads: run and close on the message thread; the jobs on the export thread; an open way to the
// recording is taken by the export thread for one slice at a time and by close.
class ExportThread
{
public:
    // read reaches the recording (for one slice) while the instance is open.
    explicit ExportThread (gv::RecorderAccess read);
    ~ExportThread();

    ExportThread (const ExportThread&) = delete;
    ExportThread& operator= (const ExportThread&) = delete;

    // Message thread. Queues job behind the exports before it; nothing once closed.
    void run (gv::ExportJob job);

    // Message thread, once, as the instance closes: sets every job's stop, drops the jobs not yet
    // begun, closes the way to the recording (waiting only for a slice being copied), and waits up
    // to waitMs for a running export to give up. One that does not is left running, detached,
    // with the plug-in's code kept loaded for it. Returns whether the thread ended in time.
    bool close (int waitMs);

    // A slice is a tenth of a megabyte: a file system that takes longer than this over one is stuck,
    // and waiting longer only keeps the host frozen.
    static constexpr int closeWaitMs = 1000;

private:
    struct Shared;
    static void work (const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared;
    std::thread thread;
    bool closed = false;
};

} // namespace vl
