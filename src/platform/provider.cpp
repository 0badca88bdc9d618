/*
 * Runs the untyped half of the provider graph: finding and creating elements, linking them,
 * rebuilding stale ones and disposing of unused ones. Reads and watches enter through elementFor,
 * which builds or refreshes the element before typed code takes its value. A changed value marks
 * its direct dependants dirty and queues them, and runPropagation drains the queue from the
 * smallest depth up. The element map owns the elements while edges and queue hold raw pointers, so
 * an element must be unlinked from both before it is erased.
 */
#include "platform/provider.hpp"

#include <algorithm>

#include "platform/logger.hpp"

namespace ksv {

RetryPolicy exponentialRetry() {
    return [](int retryCount, std::exception_ptr) -> std::optional<Duration> {
        // Retry 0 waits 200 ms, retry 3 waits 1600 and retry 5 onwards 6400. Capping the shift
        // count keeps a long run of failures from overflowing the shift.
        auto ms = std::min<std::int64_t>(6400, 200LL << std::min(retryCount, 5));
        return std::chrono::milliseconds(ms);
    };
}

// ---------------------------------------------------------------------------------------------
// Ref

detail::ElementBase& Ref::element() const {
    if (!s_ || !s_->element)
        throw StateError("This Ref belongs to a build that was replaced or disposed; it cannot be used any more");
    return *s_->element;
}

void Ref::onDispose(std::function<void()> fn) const { element().disposers_.push_back(std::move(fn)); }

void Ref::invalidate(const ProviderBase& p) const {
    // Called only for its check: it throws when this build is over.
    element();
    s_->container->invalidate(p);
}

void Ref::invalidateSelf() const { s_->container->invalidateElement(element()); }

bool Ref::mounted() const { return s_ && s_->element; }

ProviderContainer& Ref::container() const {
    element();
    return *s_->container;
}

// ---------------------------------------------------------------------------------------------
// ElementBase

namespace detail {

ElementBase::ElementBase(ProviderContainer& c, std::shared_ptr<const ProviderBase> p)
    : c_(c), provider_(std::move(p)), seq_(c.nextSeq_++) {}

ElementBase::~ElementBase() { invalidateRef(); }

void ElementBase::invalidateRef() {
    // Ref copies share this state and can outlive the element, so the pointer is nulled for them
    // to fail cleanly instead of dangling.
    if (ref_) ref_->element = nullptr;
    ref_.reset();
}

Ref ElementBase::beginBuild() {
    // What the previous build set up goes first: its disposers, its running work, its edges.
    auto disposers = std::move(disposers_);
    disposers_.clear();
    for (auto& d : disposers) d();
    releaseBuild();
    invalidateRef();
    // The edge goes first because used() counts dependants. The check waits for the end of the
    // turn, so a dependency watched again by the new build keeps its value.
    for (auto* dep : deps_) {
        dep->dependents_.erase(this);
        c_.scheduleDisposeCheck(*dep);
    }
    deps_.clear();
    dirty_ = false;
    building_ = true;
    ref_ = std::make_shared<RefState>(RefState{&c_, this});
    return Ref(ref_);
}

void ElementBase::endBuild() {
    building_ = false;
    built_ = true;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Container

bool ProviderContainer::QueueOrder::operator()(const detail::ElementBase* a, const detail::ElementBase* b) const {
    if (a->depth_ != b->depth_) return a->depth_ < b->depth_;
    // seq_ is unique per element. Without this tie-break the set would treat two elements of equal
    // depth as duplicates and drop one.
    return a->seq_ < b->seq_;
}

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides,
                                     std::vector<std::shared_ptr<ProviderObserver>> observers)
    : observers_(std::move(observers)) {
    for (auto& o : overrides) overrides_[o.id] = std::move(o.replacement);
}

ProviderContainer::~ProviderContainer() {
    *alive_ = false;
    destroying_ = true;
    queue_.clear();
    // Stop all running work first, then drop the elements; nothing may rebuild meanwhile.
    for (auto& [key, e] : elements_) {
        auto disposers = std::move(e->disposers_);
        for (auto& d : disposers) {
            // An exception leaving a destructor would end the process, and the remaining disposers
            // must still run.
            try {
                d();
            } catch (...) {
                Logger::instance().error("Provider disposer failed", std::current_exception());
            }
        }
        e->releaseBuild();
        e->invalidateRef();
    }
    for (auto& [key, e] : elements_) {
        e->deps_.clear();
        e->dependents_.clear();
    }
    elements_.clear();
}

detail::ElementBase& ProviderContainer::elementFor(const ProviderBase& p) {
    if (destroying_) throw StateError("The provider container is being destroyed");
    auto it = elements_.find(p.key());
    if (it != elements_.end()) {
        ensureFresh(*it->second);
        return *it->second;
    }
    const ProviderBase* source = &p;
    // Overrides apply only to keys without an argument; a family member is built from p itself.
    if (!p.key().arg) {
        if (auto o = overrides_.find(p.key().id); o != overrides_.end()) source = o->second.get();
    }
    auto element = source->createElement(*this);
    auto* raw = element.get();
    // Stored before it is built, so a body that reaches its own provider again finds this element
    // marked as building instead of creating a second one.
    elements_.emplace(p.key(), std::move(element));
    for (auto& o : observers_) o->didAddProvider(raw->provider());
    raw->rebuild();
    // A value read without anyone listening is dropped at the end of the turn.
    scheduleDisposeCheck(*raw);
    return *raw;
}

void ProviderContainer::addDependency(detail::ElementBase& dependent, detail::ElementBase& dep) {
    // If A watches B and B watches A, A is still building when B asks for it, so the watch inside
    // B throws.
    if (&dependent == &dep || dep.building_)
        throw StateError("Circular dependency between providers involving " + dep.provider().describe());
    dependent.deps_.insert(&dep);
    dep.dependents_.insert(&dependent);
    if (dependent.depth_ <= dep.depth_) {
        // Keep every dependant deeper than what it watches, so the queue rebuilds in order.
        std::vector<detail::ElementBase*> stack{&dependent};
        // Depths only ever grow. If the dependant has depth 0 and starts watching depth 2, it
        // becomes 3, and a dependant of its own at depth 1 then becomes 4.
        dependent.depth_ = dep.depth_ + 1;
        while (!stack.empty()) {
            auto* e = stack.back();
            stack.pop_back();
            for (auto* d : e->dependents_) {
                if (d->depth_ <= e->depth_) {
                    // Depth is the queue's sort key, so the element must leave the set before it
                    // changes and go back in afterwards.
                    bool queued = queue_.erase(d) > 0;
                    d->depth_ = e->depth_ + 1;
                    if (queued) queue_.insert(d);
                    stack.push_back(d);
                }
            }
        }
    }
}

// Marks direct dependants only. Those further away are reached when a rebuilt dependant notifies
// in turn, so a rebuild that yields an equal value stops the spread.
void ProviderContainer::markDependentsDirty(detail::ElementBase& e) {
    for (auto* d : e.dependents_) {
        if (d->dirty_ || d->building_) continue;
        d->dirty_ = true;
        queue_.insert(d);
    }
}

void ProviderContainer::runPropagation() {
    // A nested call can return at once, because the outer loop picks up whatever was queued
    // meanwhile.
    if (propagating_ || destroying_) return;
    propagating_ = true;
    try {
        while (!queue_.empty()) {
            auto* e = *queue_.begin();
            queue_.erase(queue_.begin());
            if (!e->dirty_) continue;
            e->rebuild();
        }
    } catch (...) {
        // Left set, the flag would block every later propagation. Elements still queued stay there
        // for the next run.
        propagating_ = false;
        throw;
    }
    propagating_ = false;
}

void ProviderContainer::ensureFresh(detail::ElementBase& e) {
    if (!e.dirty_ || e.building_) return;
    // Dequeued before the rebuild, which may raise depth_ and so make the entry impossible to
    // find.
    queue_.erase(&e);
    e.rebuild();
}

void ProviderContainer::invalidate(const ProviderBase& p) {
    auto it = elements_.find(p.key());
    if (it != elements_.end()) invalidateElement(*it->second);
}

void ProviderContainer::invalidateElement(detail::ElementBase& e) {
    if (destroying_) return;
    if (e.provider().autoDispose() && !e.used()) {
        // The element is destroyed here, so callers must not touch e after this call.
        dispose(&e);
        return;
    }
    if (!e.dirty_) {
        e.dirty_ = true;
        queue_.insert(&e);
    }
    runPropagation();
}

void ProviderContainer::scheduleDisposeCheck(detail::ElementBase& e) {
    if (!e.provider().autoDispose() || e.used() || destroying_) return;
    // Keys are kept rather than pointers, since the element may be gone by the time the check
    // runs.
    disposeChecks_.push_back(e.provider().key());
    if (disposeCheckScheduled_) return;
    disposeCheckScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    EventLoop::instance().postEndOfTurn([this, alive] {
        if (auto a = alive.lock(); a && *a) runDisposeChecks();
    });
}

void ProviderContainer::runDisposeChecks() {
    // Flag and list are reset first, so checks requested by the disposals below get a callback of
    // their own. A key listed twice is harmless: the second lookup finds nothing or checks again.
    disposeCheckScheduled_ = false;
    auto keys = std::move(disposeChecks_);
    disposeChecks_.clear();
    for (auto& k : keys) {
        auto it = elements_.find(k);
        if (it != elements_.end() && !it->second->used() && !it->second->building_) dispose(it->second.get());
    }
}

void ProviderContainer::dispose(detail::ElementBase* e) {
    queue_.erase(e);
    auto disposers = std::move(e->disposers_);
    e->disposers_.clear();
    // Disposers run while the element's Ref is still valid; it is cut off only afterwards.
    for (auto& d : disposers) d();
    e->releaseBuild();
    e->invalidateRef();
    auto deps = std::move(e->deps_);
    e->deps_.clear();
    for (auto* dep : deps) dep->dependents_.erase(e);
    for (auto& o : observers_) o->didDisposeProvider(e->provider());
    auto key = e->provider().key();
    // The element's provider copy holds the key's argument; erase by a copy of the key.
    elements_.erase(key);
    // Losing this dependant may leave its dependencies unused, so disposal moves up a chain one
    // level per check.
    for (auto* dep : deps) scheduleDisposeCheck(*dep);
}

// Callers report a failure before notifying listeners, so observers hear of it first.
void ProviderContainer::reportFailure(const ProviderBase& p, std::exception_ptr e) {
    for (auto& o : observers_) o->providerDidFail(p, e);
}

void ProviderContainer::reportUpdate(const ProviderBase& p) {
    for (auto& o : observers_) o->didUpdateProvider(p);
}

}  // namespace ksv
