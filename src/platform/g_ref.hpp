// Owning references to GObjects and GErrors, so every GLib handle has exactly one owner that
// releases it, also when an exception or a destroyed coroutine frame leaves a scope early.
#pragma once

#include <glib-object.h>

#include <utility>

namespace ksv {

template <typename T>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller already holds (a *_new or a "transfer full" result).
    static GRef adopt(T* p) {
        GRef r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own to an object owned elsewhere.
    static GRef retain(T* p) {
        GRef r;
        r.p_ = p ? static_cast<T*>(g_object_ref(p)) : nullptr;
        return r;
    }
    GRef(const GRef& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
    GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GRef& operator=(GRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GRef() { reset(); }

    void reset() {
        if (p_) g_object_unref(std::exchange(p_, nullptr));
    }
    T* get() const { return p_; }
    T* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// The owner of one GError.
class GErrorPtr {
public:
    GErrorPtr() = default;
    explicit GErrorPtr(GError* e) : e_(e) {}
    GErrorPtr(GErrorPtr&& o) noexcept : e_(std::exchange(o.e_, nullptr)) {}
    GErrorPtr& operator=(GErrorPtr&& o) noexcept {
        if (this != &o) {
            reset();
            e_ = std::exchange(o.e_, nullptr);
        }
        return *this;
    }
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    ~GErrorPtr() { reset(); }

    void reset() {
        if (e_) g_error_free(std::exchange(e_, nullptr));
    }
    // For "GError** error" out-parameters; any earlier error is freed first.
    GError** out() {
        reset();
        return &e_;
    }
    GError* get() const { return e_; }
    GError* operator->() const { return e_; }
    explicit operator bool() const { return e_ != nullptr; }

private:
    GError* e_ = nullptr;
};

}  // namespace ksv
