/*
 * Posted work and end-of-turn work wait in two queues that a single default-priority GLib source
 * empties through drain(). Work for idle time bypasses both and gets a GLib source of its own.
 * iterate() and runUntilIdle() also drain directly, so a source that fires later may find nothing
 * left.
 */
#include "platform/event_loop.hpp"

#include <glib.h>

namespace ksv {

thread_local int EventLoop::resumeDepth_ = 0;

EventLoop& EventLoop::instance() {
    static EventLoop loop;
    return loop;
}

EventLoop::EventLoop() : clock_(std::make_shared<SystemClock>()) {}

void EventLoop::post(std::function<void()> fn) {
    queue_.push_back(std::move(fn));
    scheduleDrain();
}

void EventLoop::postEndOfTurn(std::function<void()> fn) {
    endOfTurn_.push_back(std::move(fn));
    scheduleDrain();
}

void EventLoop::postWhenIdle(std::function<void()> fn) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void EventLoop::scheduleDrain() {
    if (drainScheduled_ || draining_) return;
    drainScheduled_ = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer) -> gboolean {
            auto& self = EventLoop::instance();
            // Cleared before draining: if work is left over, drain() asks for another source, and
            // a flag still set would refuse it.
            self.drainScheduled_ = false;
            self.drain();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

void EventLoop::drain() {
    if (draining_) return;  // the outer drain picks up whatever is added now
    draining_ = true;
    // Bounded so that a loop of self-reposting work cannot starve GTK's own events.
    int budget = 100000;
    while (budget-- > 0) {
        if (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            fn();
        } else if (!endOfTurn_.empty()) {
            // One item per pass: if it posts A, A runs before the next end-of-turn item.
            auto fn = std::move(endOfTurn_.front());
            endOfTurn_.pop_front();
            fn();
        } else {
            break;
        }
    }
    // Must precede the reschedule, since scheduleDrain() does nothing while this is set.
    draining_ = false;
    if (hasPendingWork()) scheduleDrain();
}

bool EventLoop::iterate(bool block) {
    bool dispatched = g_main_context_iteration(nullptr, block ? TRUE : FALSE);
    drain();
    return dispatched;
}

void EventLoop::runUntilIdle() {
    drain();
    while (g_main_context_pending(nullptr) || hasPendingWork()) {
        g_main_context_iteration(nullptr, FALSE);
        drain();
    }
}

void EventLoop::setClock(std::shared_ptr<Clock> clock) { clock_ = std::move(clock); }

// Null when the installed clock is not a FakeClock.
FakeClock* EventLoop::fakeClock() { return dynamic_cast<FakeClock*>(clock_.get()); }

void EventLoop::resume(std::coroutine_handle<> h) {
    ++resumeDepth_;
    // Restores the depth even if resume() throws; nested resumptions count 1, 2, then back to 0.
    struct Guard {
        ~Guard() { --resumeDepth_; }
    } guard;
    h.resume();
}

}  // namespace ksv
