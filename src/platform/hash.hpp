// The one hash combiner of the program: order-sensitive mixing plus a final avalanche, from a
// fixed seed. Values hashed alike across a run; never stored or sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace ksv {

class HashCombiner {
public:
    HashCombiner& add(std::size_t h) {
        // 64-bit multiply-xorshift mixing of each value into the running state.
        state_ ^= h + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
        state_ *= 0xff51afd7ed558ccdULL;
        return *this;
    }
    template <typename T>
    HashCombiner& value(const T& v) {
        return add(std::hash<T>{}(v));
    }
    std::size_t finish() const {
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return static_cast<std::size_t>(z ^ (z >> 31));
    }

private:
    std::uint64_t state_ = 0x6a09e667f3bcc909ULL;
};

inline std::size_t combineHashes(std::initializer_list<std::size_t> hs) {
    HashCombiner c;
    for (auto h : hs) c.add(h);
    return c.finish();
}

// Combines hashes independently of their order (sets and maps hashed by content).
class UnorderedHash {
public:
    void add(std::size_t h) {
        sum_ += h * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
        xor_ ^= h;
        ++count_;
    }
    std::size_t finish() const { return combineHashes({static_cast<std::size_t>(sum_), static_cast<std::size_t>(xor_), count_}); }

private:
    std::uint64_t sum_ = 0, xor_ = 0;
    std::size_t count_ = 0;
};

}  // namespace ksv

#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace ksv {

// Hash of any value the program keys maps by: types with a hash() member (records, Uuid), types
// with std::hash, optionals, pairs and tuples.
template <typename T>
std::size_t hashOf(const T& v);

namespace detail {
template <typename T>
concept HasHashMember = requires(const T& t) { { t.hash() } -> std::convertible_to<std::size_t>; };
template <typename T>
concept StdHashable = requires(const T& t) { { std::hash<T>{}(t) } -> std::convertible_to<std::size_t>; };
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsTupleLike : std::false_type {};
template <typename A, typename B>
struct IsTupleLike<std::pair<A, B>> : std::true_type {};
template <typename... A>
struct IsTupleLike<std::tuple<A...>> : std::true_type {};
}  // namespace detail

template <typename T>
std::size_t hashOf(const T& v) {
    if constexpr (detail::HasHashMember<T>) {
        return v.hash();
    } else if constexpr (detail::IsOptional<T>::value) {
        return v ? combineHashes({1, hashOf(*v)}) : 0x5bd1e995;
    } else if constexpr (detail::IsTupleLike<T>::value) {
        HashCombiner c;
        std::apply([&](const auto&... x) { (c.add(hashOf(x)), ...); }, v);
        return c.finish();
    } else {
        static_assert(detail::StdHashable<T>, "no hash for this type");
        return std::hash<T>{}(v);
    }
}

}  // namespace ksv
