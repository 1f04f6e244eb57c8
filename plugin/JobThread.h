// One thread that runs jobs one after another and that closing never kills: a job still running when
// its owner closes is left to finish on its own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vl
{

class JobThread
{
public:
    // closing is set when the owner closes: a long job gives up at its next look. A job may outlive
    // the owner, so it touches only what it holds itself, and what belongs to the owner only while
    // the owner still waits for it (VirlProcessor's jobs lock its alive token first).
    using Job = std::function<void (const std::atomic<bool>& closing)>;

    explicit JobThread (std::string name);
    // Closes, if the owner has not, waiting at most closeWait for the running job.
    ~JobThread();
    JobThread (const JobThread&) = delete;
    JobThread& operator= (const JobThread&) = delete;

    static constexpr std::chrono::milliseconds closeWait { 4000 };

    // Any thread. Queues job after those queued; false, and job is dropped, once closing.
    bool add (Job job);
    // Any thread. Jobs queued or running.
    int pending() const;
    // Any thread. How long the running job has been running; zero when none runs.
    std::chrono::milliseconds busyFor() const;

    // The owner's thread. Drops the queued jobs, sets closing and waits at most wait for the running
    // one; true when the thread has ended. One that has not is let go: it holds its own state and
    // ends by itself when its job returns. Never forced to stop, since a thread unwound from outside
    // meets handlers that do not expect it and ends the whole process.
    bool close (std::chrono::milliseconds wait);

private:
    struct State;
    static void runJobs (std::shared_ptr<State> state, std::string name);

    std::shared_ptr<State> state;
    std::thread thread;
};

} // namespace vl
