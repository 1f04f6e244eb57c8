// A progress bar on standard error, drawn only when it is a terminal.
#include "render/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace vr
{

ProgressBar::ProgressBar (int64_t total, bool enabled) : total (total), enabled (enabled && isatty (2)) {}

void ProgressBar::finish()
{
    // The escape sequence returns to the start of the line and erases it. It is skipped when
    // nothing was drawn, so a non-terminal never receives it.
    if (drawn)
        std::fputs ("\r\033[K", stderr);
    drawn = false;
}

void ProgressBar::update (int64_t done)
{
    const auto now = std::chrono::steady_clock::now();
    // Draws at most once every 100 ms. Since last starts at the clock's epoch, the first call
    // always draws.
    if (! enabled || now - last < std::chrono::milliseconds (100))
        return;
    last = now;
    drawn = true;
    // A total of zero counts as complete. For example, 30 of 120 gives f = 0.25, 10 of 40 cells
    // filled and "25%". The min caps the bar at full when done exceeds total.
    const double f = total > 0 ? std::min (1.0, (double) done / (double) total) : 1.0;
    const int width = 40, filled = (int) (f * width);
    std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), ' ').c_str(), (int) (f * 100.0));
    std::fflush (stderr);
}

} // namespace vr
