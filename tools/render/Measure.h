// What the render tool reports about a render: levels, the plug-in's CPU time, the process's memory.
#pragma once

#include "host/Instance.h"

#include <cstdint>

namespace vr
{

/** Peak, energy and non-finite count of each of the two written channels. */
struct Meter
{
    double peak[2] = {}, energy[2] = {};
    int64_t frames = 0, nonFinite = 0;

    void add (const float* const* ch, uint32_t n);
};

/** Adds up the CPU time the running thread spends inside the plug-in: thread time, so neither
    the host's own work nor other processes on a busy machine count. */
class RunClock : public vh::RunObserver
{
public:
    void beforeRun() override { start = now(); }
    void afterRun() override;
    double total() const { return seconds; }
    double longest() const { return worst; }

private:
    static double now();

    double start = 0.0, seconds = 0.0, worst = 0.0;
};

/** The process's resident memory in MiB, from /proc/self/statm. */
double residentMib();

double decibels (double x);

} // namespace vr
