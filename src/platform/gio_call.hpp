// Awaiting one of GIO's asynchronous calls (a *_async / *_finish pair) from a coroutine.
//
// The call's state lives on the heap, shared by the awaiter and GIO's callback. Whichever side
// goes first, the other finds the state intact:
// - GIO finishes first: its callback collects the outcome into the state and posts the resumption.
// - The awaiting frame is destroyed first (its Job was cancelled): the awaiter marks the state as
//   abandoned and cancels the GCancellable; GIO's callback still runs later, releases the outcome
//   and resumes nobody.
// - The owner interrupts the wait (a time-out): the frame is resumed at once, before GIO reports;
//   its late callback only releases the outcome.
#pragma once

#include <gio/gio.h>

#include <coroutine>
#include <memory>

#include "platform/event_loop.hpp"
#include "platform/g_ref.hpp"

namespace ksv {

class GioCall {
public:
    struct State {
        std::coroutine_handle<> waiter;
        bool waiting = false;        // a frame is suspended on this call
        bool wakeScheduled = false;  // its resumption is posted
        bool done = false;           // GIO has reported
        bool interrupted = false;    // woken by the owner before GIO reported
        GRef<GObject> object;        // the outcome, when it is an object
        GBytes* bytes = nullptr;     // the outcome, when it is bytes
        GErrorPtr error;
        void (*finish)(State&, GObject* source, GAsyncResult* result) = nullptr;
        ~State() {
            if (bytes) g_bytes_unref(bytes);
        }
    };
    using Begin = void (*)(void* target, GCancellable*, GAsyncReadyCallback, gpointer);

    // `begin` starts the call on `target`; `finish` collects its outcome into the state, exactly
    // once, also when nobody waits any more. Neither may capture: they outlive any frame.
    GioCall(void* target, GCancellable* cancellable, Begin begin,
            void (*finish)(State&, GObject*, GAsyncResult*))
        : state_(std::make_shared<State>()), target_(target), cancellable_(GRef<GCancellable>::retain(cancellable)),
          begin_(begin) {
        state_->finish = finish;
    }
    GioCall(const GioCall&) = delete;
    GioCall& operator=(const GioCall&) = delete;
    ~GioCall() {
        if (!state_->waiting) return;
        // The frame is going away while GIO still works for it.
        state_->waiting = false;
        if (!state_->done && cancellable_) g_cancellable_cancel(cancellable_.get());
    }

    // The state, for the owner that may interrupt the wait.
    const std::shared_ptr<State>& state() const { return state_; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        state_->waiter = h;
        state_->waiting = true;
        begin_(target_, cancellable_.get(), &GioCall::onReady, new std::shared_ptr<State>(state_));
    }
    // The frame continues; the caller reads the outcome (or `interrupted`) from state().
    void await_resume() const noexcept {}

    // Resumes the waiting frame now, without waiting for GIO (whose late report is then dropped).
    static void interrupt(const std::shared_ptr<State>& s) {
        if (!s || s->done) return;
        s->interrupted = true;
        wake(s);
    }

private:
    static void wake(const std::shared_ptr<State>& s) {
        if (!s->waiting || s->wakeScheduled) return;
        s->wakeScheduled = true;
        EventLoop::instance().post([s] {
            if (!s->waiting) return;
            s->waiting = false;
            EventLoop::resume(s->waiter);
        });
    }
    static void onReady(GObject* source, GAsyncResult* result, gpointer data) {
        std::shared_ptr<State> s = std::move(*static_cast<std::shared_ptr<State>*>(data));
        delete static_cast<std::shared_ptr<State>*>(data);
        s->finish(*s, source, result);
        if (s->interrupted) {
            // Nobody reads this outcome any more.
            s->object.reset();
            if (s->bytes) g_bytes_unref(std::exchange(s->bytes, nullptr));
        }
        s->done = true;
        wake(s);
    }

    std::shared_ptr<State> state_;
    void* target_;
    GRef<GCancellable> cancellable_;
    Begin begin_;
};

}  // namespace ksv
