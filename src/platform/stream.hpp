// Multi-listener streams. A listener's subscription ends when its handle is destroyed, also from
// inside an emit; events are delivered synchronously to the listeners present when the emit began.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ksv {

template <typename T>
class Stream;

// Ends a subscription when destroyed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }
    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

template <typename T>
struct StreamListener {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
};

namespace detail {
template <typename T>
struct StreamCore {
    struct Entry {
        StreamListener<T> l;
        bool alive = true;
    };
    std::vector<std::shared_ptr<Entry>> entries;
    bool closed = false;
    // Called when the first listener arrives and when the last one leaves (a source can start and
    // stop its work on demand).
    std::function<void()> onFirstListen;
    std::function<void()> onLastCancel;
    // Whatever produces this stream's events and must live as long as the stream does.
    std::shared_ptr<void> attachment;

    template <typename Fn>
    void each(Fn fn) {
        auto snapshot = entries;
        for (auto& e : snapshot)
            if (e->alive) fn(e->l);
    }
    void prune() {
        std::erase_if(entries, [](auto& e) { return !e->alive; });
    }
};
}  // namespace detail

template <typename T>
class Stream {
public:
    Stream() = default;
    explicit Stream(std::shared_ptr<detail::StreamCore<T>> core) : core_(std::move(core)) {}
    bool valid() const { return static_cast<bool>(core_); }

    [[nodiscard]] Subscription listen(std::function<void(const T&)> onData,
                                      std::function<void(std::exception_ptr)> onError = nullptr,
                                      std::function<void()> onDone = nullptr) const {
        auto core = core_;
        auto entry = std::make_shared<typename detail::StreamCore<T>::Entry>();
        entry->l = {std::move(onData), std::move(onError), std::move(onDone)};
        core->entries.push_back(entry);
        if (core->entries.size() == 1 && core->onFirstListen) core->onFirstListen();
        std::weak_ptr<detail::StreamCore<T>> weak = core;
        return Subscription([weak, entry] {
            entry->alive = false;
            if (auto c = weak.lock()) {
                c->prune();
                if (c->entries.empty() && c->onLastCancel) c->onLastCancel();
            }
        });
    }

private:
    std::shared_ptr<detail::StreamCore<T>> core_;
};

// The producing side of a Stream.
template <typename T>
class StreamController {
public:
    StreamController() : core_(std::make_shared<detail::StreamCore<T>>()) {}
    Stream<T> stream() const { return Stream<T>(core_); }
    void add(const T& v) {
        if (core_->closed) return;
        core_->each([&](auto& l) {
            if (l.onData) l.onData(v);
        });
    }
    void addError(std::exception_ptr e) {
        if (core_->closed) return;
        core_->each([&](auto& l) {
            if (l.onError) l.onError(e);
        });
    }
    void close() {
        if (core_->closed) return;
        core_->closed = true;
        core_->each([&](auto& l) {
            if (l.onDone) l.onDone();
        });
    }
    bool hasListeners() const {
        for (auto& e : core_->entries)
            if (e->alive) return true;
        return false;
    }
    void onFirstListen(std::function<void()> f) { core_->onFirstListen = std::move(f); }
    void onLastCancel(std::function<void()> f) { core_->onLastCancel = std::move(f); }

private:
    std::shared_ptr<detail::StreamCore<T>> core_;
};

// A stream of pairs: it first emits once both inputs have emitted, then on every event of
// either with the latest value of the other. The inputs are listened to only while the result is;
// it is done when both inputs are.
template <typename A, typename B>
Stream<std::pair<A, B>> combineLatest(Stream<A> a, Stream<B> b) {
    using Core = detail::StreamCore<std::pair<A, B>>;
    struct State {
        std::weak_ptr<Core> out;
        std::optional<A> lastA;
        std::optional<B> lastB;
        Subscription subA, subB;
        int doneCount = 0;
        void emit() {
            auto o = out.lock();
            if (o && lastA && lastB) {
                std::pair<A, B> v{*lastA, *lastB};
                o->each([&](auto& l) { if (l.onData) l.onData(v); });
            }
        }
    };
    auto core = std::make_shared<Core>();
    auto st = std::make_shared<State>();
    st->out = core;
    core->attachment = st;  // the output owns the state; the state only points back weakly
    std::weak_ptr<State> weak = st;
    auto onError = [weak](std::exception_ptr e) {
        if (auto s = weak.lock())
            if (auto o = s->out.lock()) o->each([&](auto& l) { if (l.onError) l.onError(e); });
    };
    auto onDone = [weak] {
        auto s = weak.lock();
        if (!s || ++s->doneCount != 2) return;
        if (auto o = s->out.lock()) {
            o->closed = true;
            o->each([&](auto& l) { if (l.onDone) l.onDone(); });
        }
    };
    core->onFirstListen = [weak, a, b, onError, onDone] {
        auto s = weak.lock();
        if (!s) return;
        s->subA = a.listen([weak](const A& v) { if (auto s2 = weak.lock()) { s2->lastA = v; s2->emit(); } }, onError, onDone);
        s->subB = b.listen([weak](const B& v) { if (auto s2 = weak.lock()) { s2->lastB = v; s2->emit(); } }, onError, onDone);
    };
    core->onLastCancel = [weak] {
        if (auto s = weak.lock()) {
            s->subA.cancel();
            s->subB.cancel();
        }
    };
    return Stream<std::pair<A, B>>(core);
}

// A stream of the values fn(event) gives for the events of the input (fn returns a
// std::optional; none passes nothing on), listening to the input only while listened to. An
// exception thrown by fn becomes an error event of the result.
template <typename T, typename Fn>
auto filterMapStream(Stream<T> input, Fn fn)
    -> Stream<typename std::decay_t<std::invoke_result_t<Fn&, const T&>>::value_type> {
    using U = typename std::decay_t<std::invoke_result_t<Fn&, const T&>>::value_type;
    using Core = detail::StreamCore<U>;
    struct State {
        std::weak_ptr<Core> out;
        std::shared_ptr<Core> keepAlive;  // while listened to; a listener holds only a weak link
        Subscription sub;
    };
    auto core = std::make_shared<Core>();
    auto st = std::make_shared<State>();
    st->out = core;
    core->attachment = st;
    std::weak_ptr<State> weak = st;
    core->onFirstListen = [weak, input, fn = std::move(fn)] {
        auto s = weak.lock();
        if (!s) return;
        s->keepAlive = s->out.lock();
        s->sub = input.listen(
            [weak, fn](const T& v) {
                auto s2 = weak.lock();
                if (!s2) return;
                auto o = s2->out.lock();
                if (!o) return;
                std::exception_ptr failure;
                std::optional<U> mapped;
                try {
                    mapped = fn(v);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!failure && !mapped) return;
                o->each([&](auto& l) {
                    if (failure) {
                        if (l.onError) l.onError(failure);
                    } else if (l.onData) {
                        l.onData(*mapped);
                    }
                });
            },
            [weak](std::exception_ptr e) {
                if (auto s2 = weak.lock())
                    if (auto o = s2->out.lock()) o->each([&](auto& l) { if (l.onError) l.onError(e); });
            },
            [weak] {
                if (auto s2 = weak.lock())
                    if (auto o = s2->out.lock()) {
                        o->closed = true;
                        o->each([&](auto& l) { if (l.onDone) l.onDone(); });
                    }
            });
    };
    core->onLastCancel = [weak] {
        if (auto s = weak.lock()) {
            s->sub.cancel();
            s->keepAlive.reset();
        }
    };
    return Stream<U>(core);
}

// A stream of fn(event) for every event of the input, listening to the input only while listened
// to. An exception thrown by fn becomes an error event of the result.
template <typename T, typename Fn>
auto mapStream(Stream<T> input, Fn fn) -> Stream<std::decay_t<std::invoke_result_t<Fn&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<Fn&, const T&>>;
    return filterMapStream(std::move(input), [fn = std::move(fn)](const T& v) { return std::optional<U>(fn(v)); });
}

}  // namespace ksv
