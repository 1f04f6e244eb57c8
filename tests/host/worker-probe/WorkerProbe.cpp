// The worker probe: every run of 16 frames or more schedules one numbered job (and every fourth job
// one too large for any host ring); the work answers with the job's number, and each run writes its
// tally of what arrived, in what order and on which thread, to its output for the test to read. A
// shorter run schedules nothing, so a test can collect the answers without making new work.
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace
{

// Report slots: the first samples of every block.
enum Slot
{
    responsesSeen,
    lastResponse,
    endRuns,
    faults, // a refused job, two works at once, a response out of order or during run
    workOnRunThread,
    workElsewhere,
    workDuringRun,   // a fault when the host works synchronously
    oversizeRefused, // the too-large job came back LV2_WORKER_ERR_NO_SPACE
    slotCount
};

struct Probe
{
    const LV2_Worker_Schedule* schedule = nullptr;
    float* report = nullptr;
    std::thread::id runThread; // the host instantiates and runs on one thread
    std::atomic<bool> inRun { false }, working { false };
    std::atomic<int> onRunThread { 0 }, elsewhere { 0 }, duringRun { 0 }, faultCount { 0 };
    uint32_t nextJob = 0;
    int seen = 0, last = -1, ended = 0, refused = 0;
};

constexpr uint32_t oversize = 1u << 20;
unsigned char oversizeJob[oversize];

LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features)
{
    auto* probe = new (std::nothrow) Probe;
    if (probe == nullptr)
        return nullptr;
    probe->runThread = std::this_thread::get_id();
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp (features[i]->URI, LV2_WORKER__schedule) == 0)
            probe->schedule = static_cast<const LV2_Worker_Schedule*> (features[i]->data);
    if (probe->schedule == nullptr)
    {
        delete probe;
        return nullptr;
    }
    return probe;
}

void connect (LV2_Handle handle, uint32_t port, void* data)
{
    if (port == 0)
        static_cast<Probe*> (handle)->report = static_cast<float*> (data);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& p = *static_cast<Probe*> (handle);
    p.inRun = true;
    const float values[slotCount] = { (float) p.seen,       (float) p.last,        (float) p.ended,
                                      (float) p.faultCount, (float) p.onRunThread, (float) p.elsewhere,
                                      (float) p.duringRun,  (float) p.refused };
    for (uint32_t i = 0; i < frames; ++i)
        p.report[i] = i < slotCount ? values[i] : 0.0f;

    if (frames < 16)
    {
        p.inRun = false;
        return;
    }
    const uint32_t job = p.nextJob++;
    if (p.schedule->schedule_work (p.schedule->handle, sizeof job, &job) != LV2_WORKER_SUCCESS)
        ++p.faultCount;
    if (job % 4 == 3
        && p.schedule->schedule_work (p.schedule->handle, oversize, oversizeJob) == LV2_WORKER_ERR_NO_SPACE)
        ++p.refused;
    p.inRun = false;
}

LV2_Worker_Status work (LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle answer,
                        uint32_t size, const void* data)
{
    auto& p = *static_cast<Probe*> (handle);
    if (p.inRun)
        ++p.duringRun;
    if (p.working.exchange (true))
        ++p.faultCount;
    ++(std::this_thread::get_id() == p.runThread ? p.onRunThread : p.elsewhere);
    uint32_t job = 0;
    if (size == sizeof job)
        std::memcpy (&job, data, sizeof job);
    else
        ++p.faultCount;
    std::this_thread::sleep_for (std::chrono::microseconds (100)); // long enough for runs to overlap it
    const auto status = respond (answer, sizeof job, &job);
    p.working = false;
    return status;
}

LV2_Worker_Status workResponse (LV2_Handle handle, uint32_t size, const void* body)
{
    auto& p = *static_cast<Probe*> (handle);
    uint32_t job = 0;
    if (size != sizeof job || p.inRun)
        ++p.faultCount;
    else
        std::memcpy (&job, body, sizeof job);
    if ((int) job != p.last + 1)
        ++p.faultCount;
    p.last = (int) job;
    ++p.seen;
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status endRun (LV2_Handle handle)
{
    ++static_cast<Probe*> (handle)->ended;
    return LV2_WORKER_SUCCESS;
}

const void* extensionData (const char* uri)
{
    static const LV2_Worker_Interface worker { work, workResponse, endRun };
    return std::strcmp (uri, LV2_WORKER__interface) == 0 ? &worker : nullptr;
}

void cleanup (LV2_Handle handle) { delete static_cast<Probe*> (handle); }

const LV2_Descriptor descriptor {
    "urn:virl-test:worker-probe", instantiate, connect, nullptr, run, nullptr, cleanup, extensionData
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
