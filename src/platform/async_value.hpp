// The state of an asynchronous provider: loading, data or error. The value-or-null is the data,
// or null while loading or failed; it never shows an older value.
#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

#include "platform/errors.hpp"

namespace ksv {

template <typename T>
class AsyncValue {
public:
    enum class Kind { loading, data, error };

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T v) {
        AsyncValue a;
        a.kind_ = Kind::data;
        a.value_.emplace(std::move(v));
        return a;
    }
    static AsyncValue error(std::exception_ptr e) {
        AsyncValue a;
        a.kind_ = Kind::error;
        a.error_ = std::move(e);
        return a;
    }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::loading; }
    bool hasValue() const { return kind_ == Kind::data; }
    bool hasError() const { return kind_ == Kind::error; }
    const T* valueOrNull() const { return kind_ == Kind::data ? &*value_ : nullptr; }
    std::exception_ptr error() const { return error_; }
    // The data; rethrows the error, and fails with a StateError while loading.
    const T& requireValue() const {
        if (kind_ == Kind::error) std::rethrow_exception(error_);
        if (kind_ == Kind::loading) throw StateError("The value is still loading");
        return *value_;
    }

    template <typename OnData, typename OnLoading, typename OnError>
    auto when(OnData d, OnLoading l, OnError e) const {
        switch (kind_) {
            case Kind::data: return d(*value_);
            case Kind::error: return e(error_);
            default: return l();
        }
    }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b) {
        if (a.kind_ != b.kind_) return false;
        if (a.kind_ == Kind::error) return a.error_ == b.error_;
        if (a.kind_ == Kind::loading) return true;
        if constexpr (std::equality_comparable<T>) return *a.value_ == *b.value_;
        else return false;
    }

private:
    AsyncValue() = default;
    Kind kind_ = Kind::loading;
    std::optional<T> value_;
    std::exception_ptr error_;
};

}  // namespace ksv
