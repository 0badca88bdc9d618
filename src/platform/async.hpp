// Awaitables and coordination on the event loop: sleeping, yielding, timers, one-shot
// completers, shared results, an async mutex and time-outs.
//
// Waiters are always woken through a posted callback, never inline, so completing a value or
// releasing a lock cannot re-enter the code that did it; a waiter whose frame was destroyed before
// the callback ran is skipped.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/task.hpp"

namespace ksv {

namespace detail {
struct WaitNode {
    std::coroutine_handle<> h;
    bool waiting = true;
};
inline void wakeLater(const std::shared_ptr<WaitNode>& n) {
    EventLoop::instance().post([n] {
        if (!n->waiting) return;
        n->waiting = false;
        EventLoop::resume(n->h);
    });
}
}  // namespace detail

// Suspends for `d` of the loop's clock (a FakeClock in tests).
struct SleepAwaiter {
    Duration d;
    std::shared_ptr<Clock> clock;
    Clock::TimerId id = 0;
    bool await_ready() const noexcept { return d <= Duration::zero(); }
    void await_suspend(std::coroutine_handle<> h) {
        clock = EventLoop::instance().clockPtr();
        id = clock->startTimer(d, [this, h] {
            id = 0;
            EventLoop::resume(h);
        });
    }
    void await_resume() noexcept {}
    SleepAwaiter(Duration dd) : d(dd) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    ~SleepAwaiter() {
        if (id && clock) clock->cancelTimer(id);
    }
};
inline SleepAwaiter sleepFor(Duration d) { return SleepAwaiter(d); }

// Suspends until the next drain of the loop's posted queue.
struct YieldAwaiter {
    std::shared_ptr<detail::WaitNode> node;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        node = std::make_shared<detail::WaitNode>();
        node->h = h;
        detail::wakeLater(node);
    }
    void await_resume() noexcept {}
    ~YieldAwaiter() {
        if (node) node->waiting = false;
    }
};
inline YieldAwaiter nextTurn() { return {}; }

// Suspends until GLib's main context has run what was ready (events, timers, redraws): the
// pause between the steps of long work on the loop.
struct IdleAwaiter {
    std::shared_ptr<detail::WaitNode> node;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        node = std::make_shared<detail::WaitNode>();
        node->h = h;
        EventLoop::instance().postWhenIdle([n = node] {
            if (!n->waiting) return;
            n->waiting = false;
            EventLoop::resume(n->h);
        });
    }
    void await_resume() noexcept {}
    ~IdleAwaiter() {
        if (node) node->waiting = false;
    }
};
inline IdleAwaiter loopIdle() { return {}; }

// A callback after a delay, or every interval, until the Timer is destroyed or cancelled.
class Timer {
public:
    Timer() = default;
    static Timer once(Duration delay, std::function<void()> fn) { return Timer(delay, std::move(fn), false); }
    static Timer periodic(Duration interval, std::function<void()> fn) { return Timer(interval, std::move(fn), true); }
    Timer(Timer&& o) noexcept = default;
    Timer& operator=(Timer&& o) noexcept {
        if (this != &o) {
            cancel();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~Timer() { cancel(); }
    void cancel() {
        if (s_ && s_->id) s_->clock->cancelTimer(s_->id);
        if (s_) s_->id = 0;
        s_.reset();
    }
    bool active() const { return s_ && s_->id != 0; }

private:
    struct State {
        std::shared_ptr<Clock> clock;
        Clock::TimerId id = 0;
        Duration interval;
        bool repeat;
        std::function<void()> fn;
    };
    Timer(Duration d, std::function<void()> fn, bool repeat) : s_(std::make_shared<State>()) {
        s_->clock = EventLoop::instance().clockPtr();
        s_->interval = d;
        s_->repeat = repeat;
        s_->fn = std::move(fn);
        arm(s_);
    }
    static void arm(const std::shared_ptr<State>& s) {
        std::weak_ptr<State> weak = s;
        s->id = s->clock->startTimer(s->interval, [weak] {
            auto st = weak.lock();
            if (!st || !st->id) return;
            st->id = 0;
            if (st->repeat) arm(st);
            auto fn = st->fn;  // the callback may cancel (and free) the timer
            fn();
        });
    }
    std::shared_ptr<State> s_;
};

template <typename T>
class Future;

// The producing side of a one-shot value. Only the first completion counts.
template <typename T>
class Completer {
public:
    struct State {
        std::optional<Result<T>> result;
        std::vector<std::shared_ptr<detail::WaitNode>> waiters;
    };
    Completer() : s_(std::make_shared<State>()) {}

    bool isCompleted() const { return s_->result.has_value(); }
    void complete(Result<T> r) {
        if (s_->result) return;
        s_->result.emplace(std::move(r));
        for (auto& w : s_->waiters) detail::wakeLater(w);
        s_->waiters.clear();
    }
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    void complete(U v) { complete(Result<T>::ok(std::move(v))); }
    void complete() requires std::is_void_v<T> { complete(Result<T>::ok()); }
    void completeError(std::exception_ptr e) { complete(Result<T>::fail(std::move(e))); }
    template <typename E>
    void completeError(E e) { completeError(std::make_exception_ptr(std::move(e))); }

    Future<T> future() const;

private:
    std::shared_ptr<State> s_;
};

// The awaiting side: any number of awaiters, each receives a copy of the value or the error.
template <typename T>
class Future {
public:
    using State = typename Completer<T>::State;
    explicit Future(std::shared_ptr<State> s) : s_(std::move(s)) {}
    bool isCompleted() const { return s_->result.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> s;
        std::shared_ptr<detail::WaitNode> node;
        bool await_ready() const noexcept { return s->result.has_value(); }
        void await_suspend(std::coroutine_handle<> h) {
            node = std::make_shared<detail::WaitNode>();
            node->h = h;
            s->waiters.push_back(node);
        }
        T await_resume() {
            if constexpr (std::is_void_v<T>) {
                s->result->value();
            } else {
                return s->result->value();
            }
        }
        ~Awaiter() {
            if (node) node->waiting = false;
        }
    };
    Awaiter operator co_await() const { return Awaiter{s_, nullptr}; }

private:
    std::shared_ptr<State> s_;
};

template <typename T>
Future<T> Completer<T>::future() const {
    return Future<T>(s_);
}

// A task started once whose result several awaiters share (a refresh in flight). The task runs
// as long as any copy of the SharedFuture exists.
template <typename T>
class SharedFuture {
public:
    static SharedFuture launch(Task<T> task) {
        SharedFuture f;
        f.s_ = std::make_shared<Inner>();
        Completer<T> c = f.s_->completer;
        f.s_->job = start(std::move(task), [c](Result<T> r) mutable { c.complete(std::move(r)); });
        return f;
    }
    bool isCompleted() const { return s_ && s_->completer.isCompleted(); }
    auto operator co_await() const { return s_->completer.future().operator co_await(); }

private:
    struct Inner {
        Completer<T> completer;
        Job job;
    };
    std::shared_ptr<Inner> s_;
};

// A lock for coroutines, granted in request order. lock() yields a guard that releases on
// destruction; a waiter whose frame is destroyed while waiting, or after being granted the lock
// but before resuming, passes the lock on.
class AsyncMutex {
    struct Node {
        std::coroutine_handle<> h;
        enum { Waiting, Granted, Taken, Gone } state = Waiting;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* m) : m_(m) {}
        Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                release();
                m_ = std::exchange(o.m_, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (m_) std::exchange(m_, nullptr)->unlock();
        }
        bool owns() const { return m_ != nullptr; }

    private:
        AsyncMutex* m_ = nullptr;
    };

    struct Awaiter {
        AsyncMutex* m;
        std::shared_ptr<Node> node;
        bool await_ready() {
            if (!m->locked_) {
                m->locked_ = true;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> h) {
            node = std::make_shared<Node>();
            node->h = h;
            m->queue_.push_back(node);
        }
        Guard await_resume() {
            if (node) node->state = Node::Taken;
            return Guard(m);
        }
        ~Awaiter() {
            if (!node) return;
            if (node->state == Node::Granted) {
                node->state = Node::Gone;
                m->unlock();
            } else if (node->state == Node::Waiting) {
                node->state = Node::Gone;
            }
        }
    };

    Awaiter lock() { return Awaiter{this, nullptr}; }
    bool tryLockNow() {
        if (locked_) return false;
        locked_ = true;
        return true;
    }
    bool locked() const { return locked_; }

private:
    void unlock() {
        while (!queue_.empty()) {
            auto n = queue_.front();
            queue_.pop_front();
            if (n->state != Node::Waiting) continue;
            n->state = Node::Granted;
            EventLoop::instance().post([n] {
                if (n->state == Node::Granted) EventLoop::resume(n->h);
            });
            return;  // the lock stays held, now on behalf of n
        }
        locked_ = false;
    }
    bool locked_ = false;
    std::deque<std::shared_ptr<Node>> queue_;
};

// Awaits `task`, or fails with TimeoutError(what) after `limit`; on expiry the task's frames are
// destroyed.
template <typename T>
Task<T> withTimeout(Task<T> task, Duration limit, std::string what) {
    Completer<T> done;
    Job job = start(std::move(task), [done](Result<T> r) mutable { done.complete(std::move(r)); });
    Timer timer = Timer::once(limit, [done, &job, what]() mutable {
        job.cancel();
        done.completeError(TimeoutError(what));
    });
    co_return co_await done.future();
}

}  // namespace ksv
