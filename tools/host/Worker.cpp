// The LV2 worker: a request ring the plug-in writes from run(), a response ring it reads from in
// the run context, and the work in between on the run thread or a thread of its own.
#include "host/Worker.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vh
{

MessageRing::MessageRing (uint32_t capacityBytes) : bytes (capacityBytes) {}

// Positions are running byte counts that never go down, and modulo places them in the ring. A copy
// that passes the end wraps: 10 bytes at 4090 in a 4096-byte ring go 6 to the end and 4 to the
// start.
void MessageRing::copyIn (uint64_t at, const void* data, uint32_t size)
{
    const auto start = (size_t) (at % bytes.size());
    const auto first = std::min<size_t> (size, bytes.size() - start);
    std::memcpy (bytes.data() + start, data, first);
    std::memcpy (bytes.data(), static_cast<const uint8_t*> (data) + first, size - first);
}

void MessageRing::copyOut (uint64_t at, void* data, uint32_t size) const
{
    const auto start = (size_t) (at % bytes.size());
    const auto first = std::min<size_t> (size, bytes.size() - start);
    std::memcpy (data, bytes.data() + start, first);
    std::memcpy (static_cast<uint8_t*> (data) + first, bytes.data(), size - first);
}

bool MessageRing::write (uint32_t size, const void* data)
{
    const uint64_t end = written.load (std::memory_order_relaxed);
    const uint64_t used = end - taken.load (std::memory_order_acquire);
    // There is one writer and one reader. A message needs its 4-byte length plus its payload, and
    // one that does not fit whole is refused with the ring unchanged.
    if ((uint64_t) size + sizeof size > bytes.size() - used || (size > 0 && data == nullptr))
        return false;
    copyIn (end, &size, sizeof size);
    if (size > 0)
        copyIn (end + sizeof size, data, size);
    // The release store makes the bytes visible before the reader's acquire load sees the new end.
    written.store (end + sizeof size + size, std::memory_order_release);
    return true;
}

bool MessageRing::read (std::vector<uint8_t>& into)
{
    const uint64_t start = taken.load (std::memory_order_relaxed);
    if (written.load (std::memory_order_acquire) == start)
        return false;
    uint32_t size = 0;
    copyOut (start, &size, sizeof size);
    into.resize (size);
    copyOut (start + sizeof size, into.data(), size);
    // The release store lets the writer reuse this space only after the bytes have been copied
    // out.
    taken.store (start + sizeof size + size, std::memory_order_release);
    return true;
}

Worker::Worker()
{
    schedule.handle = this;
    schedule.schedule_work = &Worker::scheduleWork;
    // The semaphore counts the requests waiting for the thread.
    sem_init (&pending, 0, 0);
    // Never larger than a ring, so reading a message into them never allocates.
    request.reserve (ringBytes);
    response.reserve (ringBytes);
}

Worker::~Worker()
{
    stopThread();
    sem_destroy (&pending);
}

void Worker::attach (const LV2_Worker_Interface* interface, LV2_Handle instance)
{
    // The old thread is stopped first, so it never calls into the previous interface or instance.
    stopThread();
    iface = interface;
    plugin = instance;
    if (! sync)
        startThread();
}

void Worker::setSynchronous (bool on)
{
    if (on == sync)
        return;
    sync = on;
    if (sync)
        stopThread(); // what the thread has not started on is done synchronously after the next run
    else
        startThread();
}

LV2_Worker_Status Worker::scheduleWork (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto& self = *static_cast<Worker*> (handle);
    if (self.iface == nullptr || self.iface->work == nullptr)
        return LV2_WORKER_ERR_UNKNOWN;
    if (! self.requests.write (size, data))
        return LV2_WORKER_ERR_NO_SPACE;
    // The request is counted only after it is in the ring, so waitUntilIdle never waits on work
    // that does not exist. In synchronous mode nothing is posted, because doSynchronousWork drains
    // the ring after the run.
    self.scheduled.fetch_add (1, std::memory_order_release);
    if (! self.sync)
        sem_post (&self.pending);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Worker::respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto& self = *static_cast<Worker*> (handle);
    // Responses go to a second ring that deliverResponses reads on the run thread.
    return self.responses.write (size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void Worker::doWork (const std::vector<uint8_t>& message)
{
    iface->work (plugin, &Worker::respond, this, (uint32_t) message.size(), message.empty() ? nullptr : message.data());
    // done is counted after work returns, and waitUntilIdle compares it with scheduled.
    done.fetch_add (1, std::memory_order_release);
}

void Worker::doSynchronousWork()
{
    if (! sync || iface == nullptr)
        return;
    while (requests.read (request))
        doWork (request);
}

void Worker::deliverResponses()
{
    if (iface == nullptr)
        return;
    if (iface->work_response != nullptr)
        while (responses.read (response))
            iface->work_response (plugin, (uint32_t) response.size(), response.empty() ? nullptr : response.data());
    // end_run is called even when the plug-in has no work_response.
    if (iface->end_run != nullptr)
        iface->end_run (plugin);
}

void Worker::waitUntilIdle()
{
    if (sync)
    {
        doSynchronousWork();
        return;
    }
    // In threaded mode this polls every 200 microseconds until every scheduled request is done. In
    // synchronous mode it drains the ring on the caller's thread instead.
    while (done.load (std::memory_order_acquire) != scheduled.load (std::memory_order_acquire))
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void Worker::startThread()
{
    if (thread.joinable() || iface == nullptr || iface->work == nullptr)
        return;
    stopping = false;
    // Requests scheduled while synchronous and not yet done wait in the ring: wake the thread for them.
    for (auto n = scheduled.load() - done.load(); n > 0; --n)
        sem_post (&pending);
    thread = std::thread ([this] { threadLoop(); });
}

void Worker::stopThread()
{
    if (! thread.joinable())
        return;
    // The post wakes the thread, which sees stopping and returns without reading, so unread
    // requests stay in the ring.
    stopping = true;
    sem_post (&pending);
    thread.join();
    stopping = false;
}

void Worker::threadLoop()
{
    std::vector<uint8_t> message;
    message.reserve (ringBytes);
    while (true)
    {
        while (sem_wait (&pending) != 0)
        {} // interrupted by a signal: wait again
        if (stopping.load())
            return;
        // There is one post per request, so each wake reads at most one message. A wake left over
        // from a stop finds stopping first.
        if (requests.read (message))
            doWork (message);
    }
}

} // namespace vh
