// What the render tool reports about a render: levels, the plug-in's CPU time, the process's memory.
#include "render/Measure.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace vr
{

void Meter::add (const float* const* ch, uint32_t n)
{
    // Reads exactly two channels of n samples each. NaN and infinite samples are counted and left
    // out of peak and energy. frames grows by n once per call, not once per channel.
    for (int c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < n; ++i)
        {
            const double x = ch[c][i];
            if (! std::isfinite (x))
            {
                ++nonFinite;
                continue;
            }
            peak[c] = std::max (peak[c], std::abs (x));
            energy[c] += x * x;
        }
    frames += n;
}

void RunClock::afterRun()
{
    // spent is measured from the start that beforeRun stored, so the two calls must come in pairs.
    // worst keeps the single longest run.
    const double spent = now() - start;
    seconds += spent;
    worst = std::max (worst, spent);
}

double RunClock::now()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double residentMib()
{
    std::ifstream statm ("/proc/self/statm");
    long long pages = 0, resident = 0;
    // The second field of statm is the count of resident pages. If the file cannot be read,
    // resident stays 0 and the result is 0.
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// An amplitude of 0 or below gives minus infinity; 0.5 gives about -6.02 dB.
double decibels (double x) { return x > 0.0 ? 20.0 * std::log10 (x) : -INFINITY; }

} // namespace vr
