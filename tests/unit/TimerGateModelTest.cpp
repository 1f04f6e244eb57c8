// The instance's timer against a destructor on another thread, run through every order of their
// steps. The message thread's callback is: pick (JUCE chooses the timer, under its lock), then
// announce, look, work or not, leave (GatedTimer::timerCallback); up to two of them. The host's
// thread closes: stop (stopTimer), close, wait until idle, then the instance goes and the timer's
// deletion is posted to the message thread, which runs it between callbacks (GatedTimer::close).
// JUCE may pick the timer just before stop and call it only after: the model lets it.
#include "plugin/TimerGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

enum class Move
{
    pick,
    announce,
    look,
    work,
    leave,
    deleteTimer,
    stop,
    close,
    wait,
    freeInstance,
};

struct ModelRun
{
    explicit ModelRun (bool gated) : gated (gated) {}

    bool gated;
    std::unique_ptr<vl::TimerGate> gate = std::make_unique<vl::TimerGate>();
    bool timerRunning = true;
    bool instanceAlive = true;
    bool deletePosted = false;
    int callbacksDone = 0;
    enum class Callback { none, picked, announced, mayWork, worked, shutOut } callback = Callback::none;
    int closer = 0; // 0 stop, 1 close, 2 wait, 3 free, 4 done
    std::string failure;

    static constexpr int callbacks = 2;

    std::vector<Move> enabled() const
    {
        std::vector<Move> moves;
        switch (callback)
        {
            case Callback::none:
                if (timerRunning && callbacksDone < callbacks)
                    moves.push_back (Move::pick);
                if (deletePosted && gate != nullptr)
                    moves.push_back (Move::deleteTimer);
                break;
            case Callback::picked: moves.push_back (Move::announce); break;
            case Callback::announced: moves.push_back (Move::look); break;
            case Callback::mayWork: moves.push_back (Move::work); break;
            case Callback::worked:
            case Callback::shutOut: moves.push_back (Move::leave); break;
        }
        switch (closer)
        {
            case 0: moves.push_back (Move::stop); break;
            case 1: moves.push_back (Move::close); break;
            case 2:
                // The wait loops until idle: a look that finds it busy changes nothing.
                if (gate != nullptr && gate->idle())
                    moves.push_back (Move::wait);
                break;
            case 3: moves.push_back (Move::freeInstance); break;
            default: break;
        }
        return moves;
    }

    void touchGate (const char* what)
    {
        if (gate == nullptr && failure.empty())
            failure = std::string (what) + " after the timer was deleted";
    }

    void apply (Move move)
    {
        switch (move)
        {
            case Move::pick: callback = Callback::picked; break;
            case Move::announce:
                touchGate ("a callback announced itself");
                if (gated && gate != nullptr)
                    gate->announce();
                callback = Callback::announced;
                break;
            case Move::look:
                touchGate ("a callback looked at the gate");
                callback = gated && gate != nullptr && gate->closed() ? Callback::shutOut : Callback::mayWork;
                break;
            case Move::work:
                if (! instanceAlive && failure.empty())
                    failure = "a tick worked on a freed instance";
                callback = Callback::worked;
                break;
            case Move::leave:
                touchGate ("a callback left");
                if (gated && gate != nullptr)
                    gate->leave();
                callback = Callback::none;
                ++callbacksDone;
                break;
            case Move::deleteTimer: gate.reset(); break;
            case Move::stop:
                timerRunning = false;
                closer = 1;
                break;
            case Move::close:
                gate->close();
                closer = 2;
                break;
            case Move::wait: closer = 3; break;
            case Move::freeInstance:
                instanceAlive = false;
                deletePosted = true;
                closer = 4;
                break;
        }
    }

    bool finished() const { return closer == 4 && callback == Callback::none && gate == nullptr; }
};

struct Explored
{
    long orders = 0;
    std::string firstFailure;
};

void explore (bool gated, std::vector<Move>& path, Explored& out)
{
    ModelRun run (gated);
    for (const auto move : path)
        run.apply (move);
    if (! run.failure.empty())
    {
        if (out.firstFailure.empty())
            out.firstFailure = run.failure + " after " + std::to_string (path.size()) + " steps";
        ++out.orders;
        return;
    }
    const auto moves = run.enabled();
    if (moves.empty())
    {
        ++out.orders;
        if (! run.finished() && out.firstFailure.empty())
            out.firstFailure = "the two threads wait for each other";
        return;
    }
    for (const auto move : moves)
    {
        path.push_back (move);
        explore (gated, path, out);
        path.pop_back();
    }
}

TEST (TimerGateModel, NoOrderLetsATickTouchAClosedInstanceOrWaitsForEver)
{
    std::vector<Move> path;
    Explored gated;
    explore (true, path, gated);
    EXPECT_EQ (gated.firstFailure, "");
    EXPECT_EQ (gated.orders, 39) << "every order of two callbacks with the closing thread";

    // Without the gate the same orders include a tick on a freed instance: the model sees the fault.
    Explored plain;
    explore (false, path, plain);
    EXPECT_EQ (plain.firstFailure.rfind ("a tick worked on a freed instance", 0), 0u) << plain.firstFailure;
}

} // namespace
