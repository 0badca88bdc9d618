// The provider container: every piece of state that more than one screen or service shares.
//
// A provider is a global declared once; the container computes its value on first use, caches
// it, and recomputes it when a provider it watches changes. Kinds: plain (Provider), future
// (FutureProvider), stream (StreamProvider), notifier (NotifierProvider) and async notifier
// (AsyncNotifierProvider); any of them can be a Family keyed by an argument value. Disposal is
// permanent or auto-dispose (dropped at the end of the turn in which its last listener left).
//
// Recomputation is glitch-free: a change marks every dependant dirty, and dirty elements are
// rebuilt in dependency order (by depth), each once per change; reading a dirty element rebuilds
// it first. Everything runs on the event loop's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/async.hpp"
#include "platform/async_value.hpp"
#include "platform/errors.hpp"
#include "platform/hash.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class ProviderContainer;
class ProviderBase;
class Ref;

enum class Disposal { permanent, autoDispose };

// Delay before the next attempt of a failed stream provider, or none to stay failed.
using RetryPolicy = std::function<std::optional<Duration>(int retryCount, std::exception_ptr error)>;
// 200 ms, doubling up to 6.4 s, for ever.
RetryPolicy exponentialRetry();

// How a family argument is shown in a member's text form.
template <typename A>
std::string describeValue(const A& a);

namespace detail {

template <typename A>
concept HasToString = requires(const A& a) { { a.toString() } -> std::convertible_to<std::string>; };

struct FamilyArg {
    virtual ~FamilyArg() = default;
    virtual std::size_t hash() const = 0;
    virtual bool equals(const FamilyArg& other) const = 0;
    virtual std::string text() const = 0;
};

template <typename A>
struct FamilyArgOf final : FamilyArg {
    explicit FamilyArgOf(A v) : value(std::move(v)) {}
    A value;
    std::size_t hash() const override { return hashOf(value); }
    bool equals(const FamilyArg& other) const override {
        auto* o = dynamic_cast<const FamilyArgOf*>(&other);
        return o && o->value == value;
    }
    std::string text() const override {
        if constexpr (HasToString<A>) return value.toString();  // a record brings its own form
        else return std::string("(").append(describeValue(value)).append(")");
    }
};

struct ProviderKey {
    const void* id = nullptr;
    std::shared_ptr<const FamilyArg> arg;
    bool operator==(const ProviderKey& o) const {
        if (id != o.id) return false;
        if (!arg || !o.arg) return !arg && !o.arg;
        return arg->equals(*o.arg);
    }
};
struct ProviderKeyHash {
    std::size_t operator()(const ProviderKey& k) const {
        return combineHashes({std::hash<const void*>{}(k.id), k.arg ? k.arg->hash() : 0});
    }
};

struct RefState;
class ElementBase;

}  // namespace detail

// Told about every provider the container builds, updates, fails or disposes (the log's feed).
class ProviderObserver {
public:
    virtual ~ProviderObserver() = default;
    virtual void didAddProvider(const ProviderBase&) {}
    virtual void didUpdateProvider(const ProviderBase&) {}
    virtual void providerDidFail(const ProviderBase&, std::exception_ptr) {}
    virtual void didDisposeProvider(const ProviderBase&) {}
};

class ProviderBase {
public:
    ProviderBase(std::string name, Disposal disposal) : name_(std::move(name)), disposal_(disposal), key_{this, nullptr} {}
    virtual ~ProviderBase() = default;

    const std::string& name() const { return name_; }
    // The name, and for a family member its argument: "tasksProvider(true)".
    std::string describe() const { return key_.arg ? name_ + key_.arg->text() : name_; }
    bool autoDispose() const { return disposal_ == Disposal::autoDispose; }
    const detail::ProviderKey& key() const { return key_; }
    const RetryPolicy& retry() const { return retry_; }

    virtual std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const = 0;
    virtual std::shared_ptr<const ProviderBase> clone() const = 0;

protected:
    template <typename P, typename Arg>
    friend class Family;
    void setFamilyKey(const void* family, std::shared_ptr<const detail::FamilyArg> arg) { key_ = {family, std::move(arg)}; }
    void setRetry(RetryPolicy r) { retry_ = std::move(r); }

private:
    std::string name_;
    Disposal disposal_;
    detail::ProviderKey key_;
    RetryPolicy retry_;
};

// A provider replaced at the root scope: same identity, another body or a fixed value.
struct ProviderOverride {
    const void* id;
    std::shared_ptr<const ProviderBase> replacement;
};

// A consumer's handle on the provider being built. It is only valid for that build: after a
// rebuild or disposal, every use fails with a StateError (an async body that resumes late finds
// out instead of corrupting the graph).
class Ref {
public:
    template <typename P>
    typename P::Value watch(const P& p) const;
    template <typename P>
    typename P::Value read(const P& p) const;
    template <typename P>
    auto& notifier(const P& p) const;
    template <typename P, typename F>
    void listen(const P& p, F onChange) const;
    void onDispose(std::function<void()> fn) const;
    void invalidate(const ProviderBase& p) const;
    void invalidateSelf() const;
    bool mounted() const;
    ProviderContainer& container() const;

    explicit Ref(std::shared_ptr<detail::RefState> s) : s_(std::move(s)) {}

private:
    detail::ElementBase& element() const;
    std::shared_ptr<detail::RefState> s_;
};

namespace detail {

struct RefState {
    ProviderContainer* container;
    ElementBase* element;  // null once the build is superseded or disposed
};

template <typename V>
bool valuesEqual(const V& a, const V& b) {
    if constexpr (std::equality_comparable<V>) return a == b;
    else return false;
}

class ElementBase {
public:
    ElementBase(ProviderContainer& c, std::shared_ptr<const ProviderBase> p);
    virtual ~ElementBase();
    const ProviderBase& provider() const { return *provider_; }
    bool used() const { return listenerCount_ > 0 || !dependents_.empty(); }

protected:
    friend class ::ksv::ProviderContainer;
    friend class ::ksv::Ref;
    template <typename V>
    friend class ValueElement;

    // Computes the value for this build; the typed element stores it.
    virtual void performBuild(Ref ref) = 0;
    // Stops whatever the previous build started (a running body, a stream subscription).
    virtual void releaseBuild() {}
    virtual void rebuild() = 0;

    Ref beginBuild();
    void endBuild();
    void invalidateRef();

    ProviderContainer& c_;
    std::shared_ptr<const ProviderBase> provider_;
    std::set<ElementBase*> deps_;
    std::set<ElementBase*> dependents_;
    std::vector<std::function<void()>> disposers_;
    std::shared_ptr<RefState> ref_;
    int listenerCount_ = 0;
    int depth_ = 0;
    std::uint64_t seq_ = 0;
    bool dirty_ = false;
    bool building_ = false;
    bool built_ = false;
};

template <typename V>
struct Listener {
    std::function<void(const std::optional<V>& previous, const V& next)> onChange;
    std::function<void(std::exception_ptr)> onError;
    bool alive = true;
};

// An element holding a value of type V (or, for plain and notifier bodies, the error the body
// threw).
template <typename V>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;

    V get();  // fresh value, or rethrows the build's error
    // Replaces the value from outside a build (a notifier's setState, an async result).
    void assign(V v);
    void assignError(std::exception_ptr e);
    std::shared_ptr<Listener<V>> addListener(std::function<void(const std::optional<V>&, const V&)> onChange,
                                             std::function<void(std::exception_ptr)> onError);
    void removeListener(const std::shared_ptr<Listener<V>>& l);
    const std::optional<V>& current() const { return value_; }

protected:
    void rebuild() override;
    void notify(const std::optional<V>& prev, std::exception_ptr prevError);

    std::optional<V> value_;
    std::exception_ptr error_;
    std::vector<std::shared_ptr<Listener<V>>> listeners_;
};

}  // namespace detail

// Ends a listen() when destroyed.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::function<void()> close) : close_(std::move(close)) {}
    ProviderSubscription(ProviderSubscription&& o) noexcept : close_(std::exchange(o.close_, nullptr)) {}
    ProviderSubscription& operator=(ProviderSubscription&& o) noexcept {
        if (this != &o) {
            close();
            close_ = std::exchange(o.close_, nullptr);
        }
        return *this;
    }
    ~ProviderSubscription() { close(); }
    void close() {
        if (auto c = std::exchange(close_, nullptr)) c();
    }

private:
    std::function<void()> close_;
};

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {},
                               std::vector<std::shared_ptr<ProviderObserver>> observers = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <typename P>
    typename P::Value read(const P& p) {
        return element(p).get();
    }

    // Calls onChange(previous, next) after every change of the value (and once at once with no
    // previous value when fireImmediately); onError for a plain or notifier body that threw.
    template <typename P>
    [[nodiscard]] ProviderSubscription listen(
        const P& p, std::function<void(const std::optional<typename P::Value>&, const typename P::Value&)> onChange,
        std::function<void(std::exception_ptr)> onError = nullptr, bool fireImmediately = false);

    template <typename P>
    auto& notifier(const P& p) {
        auto& e = element(p);
        return e.notifierObject();
    }

    // Awaits the data of a future, stream or async-notifier provider (rethrows its error).
    template <typename P>
    Task<typename P::Data> future(const P& p);

    // Drops the value: an unused auto-dispose provider is disposed, any other is rebuilt now.
    void invalidate(const ProviderBase& p);
    bool exists(const ProviderBase& p) const { return elements_.contains(p.key()); }

    // Internal to the container's elements and refs.
    template <typename P>
    auto& element(const P& p) {
        return static_cast<typename P::Element&>(elementFor(p));
    }
    detail::ElementBase& elementFor(const ProviderBase& p);
    void addDependency(detail::ElementBase& dependent, detail::ElementBase& dep);
    void markDependentsDirty(detail::ElementBase& e);
    void runPropagation();
    void ensureFresh(detail::ElementBase& e);
    void scheduleDisposeCheck(detail::ElementBase& e);
    void invalidateElement(detail::ElementBase& e);
    void reportFailure(const ProviderBase& p, std::exception_ptr e);
    void reportUpdate(const ProviderBase& p);

private:
    void dispose(detail::ElementBase* e);
    void runDisposeChecks();

    std::unordered_map<detail::ProviderKey, std::unique_ptr<detail::ElementBase>, detail::ProviderKeyHash> elements_;
    std::unordered_map<const void*, std::shared_ptr<const ProviderBase>> overrides_;
    std::vector<std::shared_ptr<ProviderObserver>> observers_;
    struct QueueOrder {
        bool operator()(const detail::ElementBase* a, const detail::ElementBase* b) const;
    };
    std::set<detail::ElementBase*, QueueOrder> queue_;
    std::vector<detail::ProviderKey> disposeChecks_;
    bool propagating_ = false;
    bool disposeCheckScheduled_ = false;
    bool destroying_ = false;
    std::uint64_t nextSeq_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    friend class detail::ElementBase;
};

// ---------------------------------------------------------------------------------------------
// Provider kinds

namespace detail {
template <typename T>
class PlainElement;
template <typename T>
class FutureElement;
template <typename T>
class StreamElement;
template <typename N>
class NotifierElement;
template <typename N>
class AsyncNotifierElement;
}  // namespace detail

// A value computed synchronously by its body.
template <typename T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Factory = std::function<T(Ref)>;
    using Element = detail::PlainElement<T>;

    Provider(std::string name, Factory body, Disposal d = Disposal::permanent)
        : ProviderBase(std::move(name), d), body_(std::move(body)) {}
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const override;
    std::shared_ptr<const ProviderBase> clone() const override { return std::make_shared<Provider>(*this); }
    const Factory& factory() const { return body_; }

    ProviderOverride overrideWith(Factory body) const {
        auto p = std::make_shared<Provider>(*this);
        p->body_ = std::move(body);
        return {key().id, p};
    }
    ProviderOverride overrideWithValue(T value) const {
        return overrideWith([value](Ref) { return value; });
    }

private:
    Factory body_;
};

// A value computed by an asynchronous body; consumers see loading, data or error.
template <typename T>
class FutureProvider : public ProviderBase {
public:
    using Data = T;
    using Value = AsyncValue<T>;
    using Factory = std::function<Task<T>(Ref)>;
    using Element = detail::FutureElement<T>;

    FutureProvider(std::string name, Factory body, Disposal d = Disposal::permanent)
        : ProviderBase(std::move(name), d), body_(std::move(body)) {}
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const override;
    std::shared_ptr<const ProviderBase> clone() const override { return std::make_shared<FutureProvider>(*this); }
    const Factory& factory() const { return body_; }
    ProviderOverride overrideWith(Factory body) const {
        auto p = std::make_shared<FutureProvider>(*this);
        p->body_ = std::move(body);
        return {key().id, p};
    }

private:
    Factory body_;
};

// Each event of the body's stream becomes the data; a stream error becomes the error state, and
// with a retry policy the body is run again after the policy's delay.
template <typename T>
class StreamProvider : public ProviderBase {
public:
    using Data = T;
    using Value = AsyncValue<T>;
    using Factory = std::function<Stream<T>(Ref)>;
    using Element = detail::StreamElement<T>;

    StreamProvider(std::string name, Factory body, Disposal d = Disposal::permanent, RetryPolicy retry = nullptr)
        : ProviderBase(std::move(name), d), body_(std::move(body)) {
        setRetry(std::move(retry));
    }
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const override;
    std::shared_ptr<const ProviderBase> clone() const override { return std::make_shared<StreamProvider>(*this); }
    const Factory& factory() const { return body_; }
    ProviderOverride overrideWith(Factory body) const {
        auto p = std::make_shared<StreamProvider>(*this);
        p->body_ = std::move(body);
        return {key().id, p};
    }

private:
    Factory body_;
};

// The base of notifier classes: build() gives the initial state; methods replace the state as a
// whole with setState(), which is the only way watchers learn of a change.
template <typename S>
class Notifier {
public:
    using State = S;
    virtual ~Notifier() = default;
    virtual S build(Ref ref) = 0;

    S state() const {
        if (!element_ || !element_->current()) throw StateError("The notifier's state is not built");
        return *element_->current();
    }
    void setState(S s) {
        if (!element_) throw StateError("The notifier is disposed");
        element_->assign(std::move(s));
    }
    Ref ref() const { return *ref_; }

private:
    template <typename>
    friend class detail::NotifierElement;
    detail::ValueElement<S>* element_ = nullptr;
    std::optional<Ref> ref_;
};

// A notifier whose build step is asynchronous; its state is an AsyncValue.
template <typename S>
class AsyncNotifier {
public:
    using State = S;
    virtual ~AsyncNotifier() = default;
    virtual Task<S> build(Ref ref) = 0;

    AsyncValue<S> state() const {
        if (!element_ || !element_->current()) return AsyncValue<S>::loading();
        return *element_->current();
    }
    void setState(AsyncValue<S> s) {
        if (!element_) throw StateError("The notifier is disposed");
        element_->assign(std::move(s));
    }
    Ref ref() const { return *ref_; }

private:
    template <typename>
    friend class detail::AsyncNotifierElement;
    detail::ValueElement<AsyncValue<S>>* element_ = nullptr;
    std::optional<Ref> ref_;
};

template <typename N>
class NotifierProvider : public ProviderBase {
public:
    using NotifierType = N;
    using State = typename N::State;
    using Value = State;
    using Factory = std::function<std::shared_ptr<N>()>;
    using Element = detail::NotifierElement<N>;

    explicit NotifierProvider(std::string name, Factory create = [] { return std::make_shared<N>(); },
                              Disposal d = Disposal::permanent)
        : ProviderBase(std::move(name), d), create_(std::move(create)) {}
    NotifierProvider(std::string name, Disposal d)
        : NotifierProvider(std::move(name), [] { return std::make_shared<N>(); }, d) {}
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const override;
    std::shared_ptr<const ProviderBase> clone() const override { return std::make_shared<NotifierProvider>(*this); }
    const Factory& factory() const { return create_; }
    ProviderOverride overrideWith(Factory create) const {
        auto p = std::make_shared<NotifierProvider>(*this);
        p->create_ = std::move(create);
        return {key().id, p};
    }

private:
    Factory create_;
};

template <typename N>
class AsyncNotifierProvider : public ProviderBase {
public:
    using NotifierType = N;
    using Data = typename N::State;
    using Value = AsyncValue<Data>;
    using Factory = std::function<std::shared_ptr<N>()>;
    using Element = detail::AsyncNotifierElement<N>;

    explicit AsyncNotifierProvider(std::string name, Factory create = [] { return std::make_shared<N>(); },
                                   Disposal d = Disposal::permanent)
        : ProviderBase(std::move(name), d), create_(std::move(create)) {}
    AsyncNotifierProvider(std::string name, Disposal d)
        : AsyncNotifierProvider(std::move(name), [] { return std::make_shared<N>(); }, d) {}
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const override;
    std::shared_ptr<const ProviderBase> clone() const override { return std::make_shared<AsyncNotifierProvider>(*this); }
    const Factory& factory() const { return create_; }

private:
    Factory create_;
};

namespace detail {
// The family's body takes the member's argument as its last parameter.
template <typename F, typename Arg>
struct FamilyBodyOf;
template <typename R, typename... Params, typename Arg>
struct FamilyBodyOf<std::function<R(Params...)>, Arg> {
    using type = std::function<R(Params..., const Arg&)>;
    static std::function<R(Params...)> bind(type body, Arg arg) {
        return [body = std::move(body), arg = std::move(arg)](Params... ps) { return body(std::move(ps)..., arg); };
    }
};
}  // namespace detail

// Maps an argument to a member provider of kind P; members with equal arguments share one state.
// A family must live as long as the containers that use it (declare it as a global).
template <typename P, typename Arg>
class Family {
public:
    using Body = typename detail::FamilyBodyOf<typename P::Factory, Arg>::type;

    Family(std::string name, Body body, Disposal d = Disposal::permanent, RetryPolicy retry = nullptr)
        : name_(std::move(name)), body_(std::move(body)), disposal_(d), retry_(std::move(retry)) {}

    P operator()(Arg arg) const {
        auto bound = detail::FamilyBodyOf<typename P::Factory, Arg>::bind(body_, arg);
        P member = makeMember(std::move(bound));
        member.setFamilyKey(this, std::make_shared<detail::FamilyArgOf<Arg>>(std::move(arg)));
        if (retry_) member.setRetry(retry_);
        return member;
    }
    const std::string& name() const { return name_; }

private:
    P makeMember(typename P::Factory f) const { return P(name_, std::move(f), disposal_); }
    std::string name_;
    Body body_;
    Disposal disposal_;
    RetryPolicy retry_;
};

template <typename A>
std::string describeValue(const A& a) {
    if constexpr (detail::HasToString<A>) {
        return a.toString();
    } else if constexpr (std::is_same_v<A, bool>) {
        return a ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<A>) {
        return std::to_string(a);
    } else if constexpr (std::is_convertible_v<const A&, std::string>) {
        return std::string(a);
    } else if constexpr (detail::IsOptional<A>::value) {
        return a ? describeValue(*a) : std::string("null");
    } else if constexpr (detail::IsTupleLike<A>::value) {
        std::string out;
        std::apply([&](const auto&... x) { ((out += (out.empty() ? "" : ", ") + describeValue(x)), ...); }, a);
        return out;
    } else {
        return "?";
    }
}

// ---------------------------------------------------------------------------------------------
// Elements

namespace detail {

template <typename V>
V ValueElement<V>::get() {
    c_.ensureFresh(*this);
    if (error_) std::rethrow_exception(error_);
    if (!value_) throw StateError("Provider " + provider_->describe() + " has no value");
    return *value_;
}

template <typename V>
void ValueElement<V>::rebuild() {
    std::optional<V> prev = value_;
    std::exception_ptr prevError = error_;
    bool first = !built_;
    Ref ref = beginBuild();
    error_ = nullptr;
    try {
        performBuild(ref);
    } catch (...) {
        error_ = std::current_exception();
        value_.reset();
        c_.reportFailure(*provider_, error_);
    }
    endBuild();
    if (first) return;
    bool changed = prevError || error_ || !prev || !value_ || !valuesEqual(*prev, *value_);
    if (changed) notify(prev, prevError);
}

template <typename V>
void ValueElement<V>::assign(V v) {
    if (building_) {  // a synchronous result inside the build counts as the build's value
        value_.emplace(std::move(v));
        return;
    }
    std::optional<V> prev = value_;
    std::exception_ptr prevError = error_;
    error_ = nullptr;
    value_.emplace(std::move(v));
    if (prevError || !prev || !valuesEqual(*prev, *value_)) notify(prev, prevError);
}

template <typename V>
void ValueElement<V>::assignError(std::exception_ptr e) {
    if (building_) {
        error_ = e;
        value_.reset();
        return;
    }
    error_ = e;
    value_.reset();
    c_.reportFailure(*provider_, e);
    notify(std::nullopt, nullptr);
}

template <typename V>
void ValueElement<V>::notify(const std::optional<V>& prev, std::exception_ptr) {
    c_.reportUpdate(*provider_);
    c_.markDependentsDirty(*this);
    auto snapshot = listeners_;
    for (auto& l : snapshot) {
        if (!l->alive) continue;
        if (error_) {
            if (l->onError) l->onError(error_);
        } else if (value_ && l->onChange) {
            V next = *value_;  // a listener may change this element again
            l->onChange(prev, next);
        }
    }
    c_.runPropagation();
}

template <typename V>
std::shared_ptr<Listener<V>> ValueElement<V>::addListener(std::function<void(const std::optional<V>&, const V&)> onChange,
                                                         std::function<void(std::exception_ptr)> onError) {
    auto l = std::make_shared<Listener<V>>();
    l->onChange = std::move(onChange);
    l->onError = std::move(onError);
    listeners_.push_back(l);
    ++listenerCount_;
    return l;
}

template <typename V>
void ValueElement<V>::removeListener(const std::shared_ptr<Listener<V>>& l) {
    if (!l->alive) return;
    l->alive = false;
    std::erase(listeners_, l);
    --listenerCount_;
    c_.scheduleDisposeCheck(*this);
}

template <typename T>
class PlainElement final : public ValueElement<T> {
public:
    PlainElement(ProviderContainer& c, std::shared_ptr<const Provider<T>> p) : ValueElement<T>(c, p), p_(std::move(p)) {}

protected:
    void performBuild(Ref ref) override { this->value_.emplace(p_->factory()(ref)); }

private:
    std::shared_ptr<const Provider<T>> p_;
};

template <typename T>
class FutureElement final : public ValueElement<AsyncValue<T>> {
public:
    FutureElement(ProviderContainer& c, std::shared_ptr<const FutureProvider<T>> p)
        : ValueElement<AsyncValue<T>>(c, p), p_(std::move(p)) {}

protected:
    void performBuild(Ref ref) override {
        this->value_.emplace(AsyncValue<T>::loading());
        auto gen = ++generation_;
        // Replacing the job cancels the superseded body, so its late result can never land.
        job_ = start(p_->factory()(ref), [this, gen](Result<T> r) {
            if (gen != generation_) return;
            if (r.error()) {
                this->c_.reportFailure(*this->provider_, r.error());
                this->assign(AsyncValue<T>::error(r.error()));
            } else {
                this->assign(AsyncValue<T>::data(r.take()));
            }
        });
    }
    void releaseBuild() override {
        ++generation_;
        job_.cancel();
    }

private:
    std::shared_ptr<const FutureProvider<T>> p_;
    Job job_;
    std::uint64_t generation_ = 0;
};

template <typename T>
class StreamElement final : public ValueElement<AsyncValue<T>> {
public:
    StreamElement(ProviderContainer& c, std::shared_ptr<const StreamProvider<T>> p)
        : ValueElement<AsyncValue<T>>(c, p), p_(std::move(p)) {}

protected:
    void performBuild(Ref ref) override {
        this->value_.emplace(AsyncValue<T>::loading());
        // Held for the build: a subscription links to its stream only weakly, and a source that
        // nobody owns (a live query) would stop after its first event.
        stream_ = p_->factory()(ref);
        sub_ = stream_.listen(
            [this](const T& v) {
                retryCount_ = 0;
                this->assign(AsyncValue<T>::data(v));
            },
            [this](std::exception_ptr e) {
                this->c_.reportFailure(*this->provider_, e);
                this->assign(AsyncValue<T>::error(e));
                if (auto& retry = this->provider_->retry()) {
                    if (auto delay = retry(retryCount_, e)) {
                        ++retryCount_;
                        retryTimer_ = Timer::once(*delay, [this] { this->c_.invalidateElement(*this); });
                    }
                }
            });
    }
    void releaseBuild() override {
        sub_.cancel();
        stream_ = Stream<T>();
        retryTimer_.cancel();
    }

private:
    std::shared_ptr<const StreamProvider<T>> p_;
    Stream<T> stream_;
    Subscription sub_;
    Timer retryTimer_;
    int retryCount_ = 0;
};

template <typename N>
class NotifierElement final : public ValueElement<typename N::State> {
public:
    NotifierElement(ProviderContainer& c, std::shared_ptr<const NotifierProvider<N>> p)
        : ValueElement<typename N::State>(c, p), p_(std::move(p)) {}
    ~NotifierElement() override {
        if (notifier_) notifier_->element_ = nullptr;
    }
    N& notifierObject() {
        this->c_.ensureFresh(*this);
        return *notifier_;
    }

protected:
    void performBuild(Ref ref) override {
        if (!notifier_) {
            notifier_ = p_->factory()();
            notifier_->element_ = this;
        }
        notifier_->ref_.emplace(ref);
        this->value_.emplace(notifier_->build(ref));
    }

private:
    std::shared_ptr<const NotifierProvider<N>> p_;
    std::shared_ptr<N> notifier_;
};

template <typename N>
class AsyncNotifierElement final : public ValueElement<AsyncValue<typename N::State>> {
public:
    using S = typename N::State;
    AsyncNotifierElement(ProviderContainer& c, std::shared_ptr<const AsyncNotifierProvider<N>> p)
        : ValueElement<AsyncValue<S>>(c, p), p_(std::move(p)) {}
    ~AsyncNotifierElement() override {
        if (notifier_) notifier_->element_ = nullptr;
    }
    N& notifierObject() {
        this->c_.ensureFresh(*this);
        return *notifier_;
    }

protected:
    void performBuild(Ref ref) override {
        if (!notifier_) {
            notifier_ = p_->factory()();
            notifier_->element_ = this;
        }
        notifier_->ref_.emplace(ref);
        this->value_.emplace(AsyncValue<S>::loading());
        auto gen = ++generation_;
        job_ = start(notifier_->build(ref), [this, gen](Result<S> r) {
            if (gen != generation_) return;
            if (r.error()) {
                this->c_.reportFailure(*this->provider_, r.error());
                this->assign(AsyncValue<S>::error(r.error()));
            } else {
                this->assign(AsyncValue<S>::data(r.take()));
            }
        });
    }
    void releaseBuild() override {
        ++generation_;
        job_.cancel();
    }

private:
    std::shared_ptr<const AsyncNotifierProvider<N>> p_;
    std::shared_ptr<N> notifier_;
    Job job_;
    std::uint64_t generation_ = 0;
};

}  // namespace detail

template <typename T>
std::unique_ptr<detail::ElementBase> Provider<T>::createElement(ProviderContainer& c) const {
    return std::make_unique<Element>(c, std::static_pointer_cast<const Provider>(clone()));
}
template <typename T>
std::unique_ptr<detail::ElementBase> FutureProvider<T>::createElement(ProviderContainer& c) const {
    return std::make_unique<Element>(c, std::static_pointer_cast<const FutureProvider>(clone()));
}
template <typename T>
std::unique_ptr<detail::ElementBase> StreamProvider<T>::createElement(ProviderContainer& c) const {
    return std::make_unique<Element>(c, std::static_pointer_cast<const StreamProvider>(clone()));
}
template <typename N>
std::unique_ptr<detail::ElementBase> NotifierProvider<N>::createElement(ProviderContainer& c) const {
    return std::make_unique<Element>(c, std::static_pointer_cast<const NotifierProvider>(clone()));
}
template <typename N>
std::unique_ptr<detail::ElementBase> AsyncNotifierProvider<N>::createElement(ProviderContainer& c) const {
    return std::make_unique<Element>(c, std::static_pointer_cast<const AsyncNotifierProvider>(clone()));
}

// ---------------------------------------------------------------------------------------------
// Ref and container templates

template <typename P>
typename P::Value Ref::watch(const P& p) const {
    auto& self = element();
    auto& dep = s_->container->element(p);
    s_->container->addDependency(self, dep);
    return dep.get();
}

template <typename P>
typename P::Value Ref::read(const P& p) const {
    element();  // fails when this build is over
    return s_->container->read(p);
}

template <typename P>
auto& Ref::notifier(const P& p) const {
    element();
    return s_->container->notifier(p);
}

template <typename P, typename F>
void Ref::listen(const P& p, F onChange) const {
    auto sub = std::make_shared<ProviderSubscription>(s_->container->listen(p, std::move(onChange)));
    onDispose([sub] { sub->close(); });
}

template <typename P>
ProviderSubscription ProviderContainer::listen(
    const P& p, std::function<void(const std::optional<typename P::Value>&, const typename P::Value&)> onChange,
    std::function<void(std::exception_ptr)> onError, bool fireImmediately) {
    using V = typename P::Value;
    auto& e = element(p);
    auto l = e.addListener(onChange, onError);
    if (fireImmediately) {
        try {
            V v = e.get();
            if (onChange) onChange(std::nullopt, v);
        } catch (...) {
            if (onError) onError(std::current_exception());
        }
    }
    std::weak_ptr<bool> alive = alive_;
    detail::ValueElement<V>* ep = &e;
    return ProviderSubscription([alive, ep, l] {
        if (auto a = alive.lock(); a && *a && l->alive) ep->removeListener(l);
    });
}

template <typename P>
Task<typename P::Data> ProviderContainer::future(const P& p) {
    using V = typename P::Value;
    // Listening keeps an auto-dispose provider alive while we wait.
    auto settled = std::make_shared<std::optional<Completer<void>>>();
    auto sub = listen(p, [settled](const std::optional<V>&, const V& next) {
        if (!next.isLoading() && *settled) (*settled)->complete();
    });
    while (true) {
        V v = read(p);
        if (!v.isLoading()) co_return v.requireValue();
        settled->emplace();
        co_await (*settled)->future();
    }
}

}  // namespace ksv
