// A progress bar on standard error, drawn only when it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace vr
{

class ProgressBar
{
public:
    /** Draws nothing unless enabled and standard error is a terminal. */
    ProgressBar (int64_t total, bool enabled);
    ~ProgressBar() { finish(); }

    /** Clears the bar so the summary or an error starts on a clean line. */
    void finish();
    void update (int64_t done);

private:
    int64_t total;
    bool enabled, drawn = false;
    std::chrono::steady_clock::time_point last {};
};

} // namespace vr
