// The host's worker (worker:schedule) against a probe plug-in that schedules a job on every run:
// offline the work is done on the run thread after run() returns and answered before the next run;
// in real time a thread of its own does it; either way every job is answered once, in order.
#include "host/Instance.h"
#include "host/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The probe's report slots (see worker-probe/WorkerProbe.cpp).
enum Slot
{
    responsesSeen,
    lastResponse,
    endRuns,
    faults,
    workOnRunThread,
    workElsewhere,
    workDuringRun,
    oversizeRefused
};

constexpr uint32_t block = 16;  // schedules a job
constexpr uint32_t collect = 8; // schedules none, only reports and takes the answers

struct Probe
{
    vh::World world;
    std::unique_ptr<vh::Instance> instance;

    Probe()
    {
        std::string error;
        if (world.load (VIRL_WORKER_PROBE_DIR, error))
            instance = vh::Instance::create (world, "urn:virl-test:worker-probe", {}, error);
        EXPECT_NE (instance, nullptr) << error;
    }

    // Runs one block; the report shows what had arrived before it.
    void run (uint32_t frames = block)
    {
        std::string error;
        EXPECT_TRUE (instance->run (frames, {}, error)) << error;
    }

    float report (Slot slot) const { return instance->output (0)[slot]; }
};

TEST (Worker, OfflineWorkIsDoneAfterEachRunAndAnsweredBeforeTheNext)
{
    Probe probe;
    ASSERT_NE (probe.instance, nullptr);
    probe.instance->setFreeWheeling (true);
    for (int k = 0; k < 12; ++k)
    {
        probe.run();
        SCOPED_TRACE ("run " + std::to_string (k));
        // Run k sees the answers to runs 0..k-1 and one end_run after each of them.
        EXPECT_EQ (probe.report (responsesSeen), (float) k);
        EXPECT_EQ (probe.report (lastResponse), (float) k - 1);
        EXPECT_EQ (probe.report (endRuns), (float) k);
        EXPECT_EQ (probe.report (workOnRunThread), (float) k);
        EXPECT_EQ (probe.report (workElsewhere), 0.0f);
        EXPECT_EQ (probe.report (workDuringRun), 0.0f);
        EXPECT_EQ (probe.report (faults), 0.0f);
        EXPECT_EQ (probe.report (oversizeRefused), (float) (k / 4)); // every fourth run asks too much
    }
}

// A real-time host works on a thread of its own; switching to offline in the middle (an export
// started while playing) loses no job and answers none twice.
TEST (Worker, RealTimeWorkRunsOnAThreadAndNoJobIsLostWhenSwitchingToOffline)
{
    struct Case
    {
        const char* name;
        bool endOffline; // ten more runs offline, straight after the switch
    };
    for (const auto& c : { Case { "real time only", false }, Case { "real time, then offline", true } })
    {
        SCOPED_TRACE (c.name);
        Probe probe;
        ASSERT_NE (probe.instance, nullptr);
        probe.instance->setFreeWheeling (false);
        for (int k = 0; k < 10; ++k)
            probe.run();
        probe.instance->worker().waitUntilIdle(); // the thread has done these ten
        for (int k = 0; k < 10; ++k)
            probe.run();
        probe.instance->setFreeWheeling (c.endOffline); // with work in hand
        for (int k = 0; k < (c.endOffline ? 10 : 0); ++k)
            probe.run();
        probe.instance->worker().waitUntilIdle();
        probe.run (collect); // takes every answer
        probe.run (collect); // reports them

        const int jobs = c.endOffline ? 30 : 20;
        EXPECT_EQ (probe.report (responsesSeen), (float) jobs);
        EXPECT_EQ (probe.report (lastResponse), (float) jobs - 1);
        EXPECT_EQ (probe.report (endRuns), (float) jobs + 1);
        EXPECT_EQ (probe.report (workOnRunThread) + probe.report (workElsewhere), (float) jobs);
        EXPECT_GE (probe.report (workElsewhere), 10.0f);
        EXPECT_EQ (probe.report (faults), 0.0f);
    }
}

} // namespace
