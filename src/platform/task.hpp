// Asynchronous work as C++20 coroutines on the one event loop.
//
// Task<T> is lazy: nothing runs until it is awaited (co_await) or started (start/spawn). An
// exception thrown inside propagates to the awaiter. A started task is a Job; destroying the
// Job or calling cancel() destroys the coroutine frames of the whole chain where they are
// suspended, and every awaiter of this library deregisters itself from its timer or wait list in
// its destructor, so a cancelled frame is never resumed.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/event_loop.hpp"

namespace ksv {

template <typename T = void>
class Task;

// The outcome of a finished task: a value or the exception it ended with.
template <typename T>
class Result {
public:
    static Result ok(T v) { Result r; r.value_.emplace(std::move(v)); return r; }
    static Result fail(std::exception_ptr e) { Result r; r.error_ = std::move(e); return r; }
    bool hasValue() const { return value_.has_value(); }
    std::exception_ptr error() const { return error_; }
    const T& value() const& { if (error_) std::rethrow_exception(error_); return *value_; }
    T take() { if (error_) std::rethrow_exception(error_); return std::move(*value_); }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

template <>
class Result<void> {
public:
    static Result ok() { return {}; }
    static Result fail(std::exception_ptr e) { Result r; r.error_ = std::move(e); return r; }
    bool hasValue() const { return !error_; }
    std::exception_ptr error() const { return error_; }
    void value() const { if (error_) std::rethrow_exception(error_); }
    void take() { value(); }

private:
    std::exception_ptr error_;
};

namespace detail {

struct TaskPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto c = h.promise().continuation;
            return c ? c : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }

    struct Awaiter {
        Handle h;
        bool await_ready() const noexcept { return !h || h.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> cont) noexcept {
            h.promise().continuation = cont;
            return h;
        }
        T await_resume() { return h.promise().take(); }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{h_}; }
    Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

struct JobState {
    std::coroutine_handle<> root;
    bool done = false;
    bool cancelled = false;
};

// The frame that owns a started task. It destroys itself when the task ends.
struct RootCoroutine {
    struct promise_type {
        RootCoroutine get_return_object() noexcept {
            return RootCoroutine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            std::shared_ptr<JobState> state;
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) noexcept {
                state->root = nullptr;
                state->done = true;
                h.destroy();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return Final{state}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
        std::shared_ptr<JobState> state;
    };
    std::coroutine_handle<promise_type> h;
};

void logUnhandledTaskError(const std::string& what, std::exception_ptr error) noexcept;

template <typename T, typename F>
RootCoroutine runRoot(std::shared_ptr<JobState> state, Task<T> task, F onDone) {
    Result<T> result = Result<T>::fail(nullptr);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result = Result<T>::ok();
        } else {
            result = Result<T>::ok(co_await std::move(task));
        }
    } catch (...) {
        result = Result<T>::fail(std::current_exception());
    }
    if (!state->cancelled) {
        try {
            onDone(std::move(result));
        } catch (...) {
            logUnhandledTaskError("completion callback", std::current_exception());
        }
    }
}
}  // namespace detail

// A started task. Destroying the Job cancels the task unless it was detached.
class [[nodiscard]] Job {
public:
    Job() = default;
    explicit Job(std::shared_ptr<detail::JobState> s) : s_(std::move(s)) {}
    Job(Job&&) noexcept = default;
    Job& operator=(Job&& o) noexcept {
        if (this != &o) {
            cancel();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~Job() { cancel(); }

    bool done() const { return !s_ || s_->done; }
    bool active() const { return s_ && !s_->done && !s_->cancelled; }

    // Stops the task: its completion callback never runs and its frames are destroyed where they
    // are suspended. Called from coroutine code, the destruction waits for the next loop turn,
    // since the frame being cancelled may be the one executing.
    void cancel() {
        if (!s_ || s_->done || s_->cancelled) {
            s_.reset();
            return;
        }
        s_->cancelled = true;
        auto destroy = [s = s_] {
            if (s->root) {
                auto h = std::exchange(s->root, nullptr);
                s->done = true;
                h.destroy();
            }
        };
        if (EventLoop::insideCoroutine()) {
            EventLoop::instance().post(std::move(destroy));
        } else {
            destroy();
        }
        s_.reset();
    }

    // Lets the task run to its end without an owner.
    void detach() { s_.reset(); }

private:
    std::shared_ptr<detail::JobState> s_;
};

// Starts `task` now (it runs synchronously up to its first suspension) and calls
// `onDone(Result<T>)` when it ends, unless it is cancelled first.
template <typename T, typename F>
Job start(Task<T> task, F onDone) {
    auto state = std::make_shared<detail::JobState>();
    auto root = detail::runRoot<T>(state, std::move(task), std::move(onDone));
    root.h.promise().state = state;
    state->root = root.h;
    EventLoop::resume(root.h);
    return Job(state);
}

template <typename T>
Job start(Task<T> task) {
    return start(std::move(task), [](Result<T> r) {
        if (r.error()) detail::logUnhandledTaskError("task", r.error());
    });
}

// Starts `task` without an owner. Its failure is logged with `what`, never lost.
template <typename T>
void spawn(Task<T> task, std::string what = "background task") {
    start(std::move(task), [what = std::move(what)](Result<T> r) {
        if (r.error()) detail::logUnhandledTaskError(what, r.error());
    }).detach();
}

}  // namespace ksv
