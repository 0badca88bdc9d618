// The one event loop of the program: GLib's default main context on the UI thread. All
// application work, coroutine resumption included, happens in callbacks of this loop.
#pragma once

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

#include "platform/clock.hpp"

namespace ksv {

class EventLoop {
public:
    static EventLoop& instance();

    // Runs `fn` soon, in FIFO order with other posted work. Work posted while the queue is being
    // drained runs in the same drain (like a microtask).
    void post(std::function<void()> fn);
    // Runs `fn` once the posted queue is empty: the end of the current turn. Used to coalesce many
    // changes of one turn into one flush or one re-run.
    void postEndOfTurn(std::function<void()> fn);
    // Runs `fn` once GLib has nothing of higher priority to do: input, timers and redraws that
    // are ready go first. Long work split into steps waits here between them, so the window keeps
    // answering (posted work alone would run within the same drain).
    void postWhenIdle(std::function<void()> fn);

    Clock& clock() { return *clock_; }
    std::shared_ptr<Clock> clockPtr() const { return clock_; }
    WallTime now() const { return clock_->now(); }
    // Replaces the clock (tests install a FakeClock). Timers of the old clock are dropped with it.
    void setClock(std::shared_ptr<Clock> clock);
    FakeClock* fakeClock();

    // Runs the posted and end-of-turn queues until both are empty.
    void drain();
    // One turn of GLib's main context; with `block` it waits for an event.
    bool iterate(bool block);
    // Drains posted work and pending GLib events without waiting; returns when nothing is ready.
    void runUntilIdle();
    bool hasPendingWork() const { return !queue_.empty() || !endOfTurn_.empty(); }

    // Resumes a suspended coroutine. Every resumption from outside a coroutine goes through here,
    // so the loop knows whether coroutine code is executing (see Job::cancel).
    static void resume(std::coroutine_handle<> h);
    static bool insideCoroutine() { return resumeDepth_ > 0; }

private:
    EventLoop();
    void scheduleDrain();

    std::deque<std::function<void()>> queue_;
    std::deque<std::function<void()>> endOfTurn_;
    std::shared_ptr<Clock> clock_;
    bool drainScheduled_ = false;
    bool draining_ = false;
    static thread_local int resumeDepth_;
};

}  // namespace ksv
