// The LV2 worker a plug-in hands its non-real-time jobs to (worker:schedule).
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace vh
{

/** Messages of any size, copied in and out of a fixed ring: one writer thread and one reader thread,
    neither allocating nor locking, so the plug-in's run() may write into it. */
class MessageRing
{
public:
    explicit MessageRing (uint32_t capacityBytes);

    /** Writer. False when the message does not fit into the free space (nothing is written). */
    bool write (uint32_t size, const void* data);
    /** Reader. The next message into `into` (resized); false when the ring is empty. */
    bool read (std::vector<uint8_t>& into);

private:
    void copyIn (uint64_t at, const void* data, uint32_t size);
    void copyOut (uint64_t at, void* data, uint32_t size) const;

    std::vector<uint8_t> bytes;
    std::atomic<uint64_t> written { 0 }, taken { 0 }; // running byte counts; position = count % capacity
};

/** Runs the work a plug-in schedules from run(). Work is never done inside run(): either on the run
    thread right after run() returns (synchronous, for offline renders, so a render repeats exactly)
    or on a worker thread of its own (as a host playing in real time does). Responses reach the
    plug-in in the run context after run() returns and before the next run(), followed by end_run.
    One instance per plug-in instance; the run thread calls everything but the worker thread. */
class Worker
{
public:
    Worker();
    ~Worker();
    Worker (const Worker&) = delete;
    Worker& operator= (const Worker&) = delete;

    /** The worker:schedule feature's data, valid from construction, so it can go to instantiation. */
    LV2_Worker_Schedule* scheduleFeature() { return &schedule; }

    /** After instantiation: the plug-in's worker interface (null when it has none) and its handle. */
    void attach (const LV2_Worker_Interface* interface, LV2_Handle instance);

    /** True: work is done on the run thread after each run(); false: on a worker thread. Call
        between runs; switching to synchronous waits for the thread's work in hand. */
    void setSynchronous (bool on);
    bool synchronous() const { return sync; }

    /** Run thread, after each run(): synchronous work, then every response that is ready. */
    void doSynchronousWork();
    /** Run thread, after each run(): hands the ready responses to the plug-in, then end_run. */
    void deliverResponses();

    /** Run thread: waits until the worker thread has done all work scheduled so far (tests). */
    void waitUntilIdle();

    /** A request or response larger than this is refused with LV2_WORKER_ERR_NO_SPACE. */
    static constexpr uint32_t ringBytes = 1u << 16;

private:
    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    void doWork (const std::vector<uint8_t>& request);
    void startThread();
    void stopThread();
    void threadLoop();

    LV2_Worker_Schedule schedule {};
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle plugin = nullptr;

    MessageRing requests { ringBytes }, responses { ringBytes };
    std::vector<uint8_t> request, response; // reused buffers: reading needs no allocation once grown

    bool sync = false;
    std::thread thread; // runs only while not synchronous and the plug-in has a worker interface
    sem_t pending {};   // posted once per request, and once to stop
    std::atomic<bool> stopping { false };
    std::atomic<uint64_t> scheduled { 0 }, done { 0 };
};

} // namespace vh
