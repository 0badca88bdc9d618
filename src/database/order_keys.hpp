// Integer order keys of user-ordered lists (plans, progress accounts, clippings, and the tasks
// and potential tasks of a day): a list shows its members by ascending key, and a new or moved
// member gets a key between its neighbours without rewriting them. Keys are computed here; the
// lists' data-access objects write them.
//
// A key result says whether the gap it came from is used up (`renumber`). Its callers then
// renumber the list first (spreadSeqs over the members in their order, in the same transaction)
// and compute the key again between the new neighbours, so a member never lands on or beside a
// neighbour's key. `renumber` is also raised whenever the key is not strictly between the
// neighbours, as happens near the ceiling of 2^32 where appends stop growing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace ksv {

inline constexpr std::int64_t kOrderAppendStep = 1024;
inline constexpr std::int64_t kOrderKeyCeiling = std::int64_t{1} << 32;
inline constexpr std::int64_t kOrderSpreadSpan = std::int64_t{1} << 31;
inline constexpr std::int64_t kOrderMinimumGap = 2;
inline constexpr std::int64_t kRenumberJitter = 16;
inline constexpr std::int64_t kFirstKeyOfEmptyDay = 128;

struct OrderKey {
    std::int64_t key = 0;
    bool renumber = false;
    friend bool operator==(const OrderKey&, const OrderKey&) = default;
};

// A key between prev and next (either may be missing: an append, or an insert before the first
// member, above `start` when given). ArgumentError "invalid position" when both are missing.
OrderKey orderKeyBetween(std::optional<std::int64_t> prev, std::optional<std::int64_t> next,
                         std::optional<std::int64_t> start = std::nullopt);

// The key of a list member: its `seq`, a field or an accessor.
template <typename T>
std::int64_t orderSeqOf(const T& item) {
    if constexpr (requires { item.seq(); })
        return item.seq();
    else
        return item.seq;
}

// The key for a member to stand before position `index` of `keys` (ascending; index == size
// appends). ArgumentError "invalid position" for an empty list, "index out of range: <i>" beyond
// the list.
OrderKey orderKeyForIndex(std::span<const std::int64_t> keys, std::size_t index,
                          std::optional<std::int64_t> start = std::nullopt);
template <typename Items>
    requires(!std::is_convertible_v<const Items&, std::span<const std::int64_t>>)
OrderKey orderKeyForIndex(const Items& items, std::size_t index, std::optional<std::int64_t> start = std::nullopt) {
    std::vector<std::int64_t> keys;
    keys.reserve(items.size());
    for (const auto& i : items) keys.push_back(orderSeqOf(i));
    return orderKeyForIndex(std::span<const std::int64_t>(keys), index, start);
}

// `count` evenly spaced keys above `start`, each moved by an even random amount within
// ±min(jitter, step - 4), computed as they are pulled. Nothing for a count below 1 or a negative
// jitter; ArgumentError "count too large: <n>" when the first key of a count of 2^31 or more is
// pulled.
class SeqSpread {
public:
    SeqSpread(std::int64_t count, std::int64_t jitter = 0, std::int64_t start = 0);

    // Each key is computed (and its offset drawn) when the iterator reaches it.
    class iterator {
    public:
        using value_type = std::int64_t;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        std::int64_t operator*() const { return value_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        void operator++(int) { advance(); }
        friend bool operator==(const iterator& a, const iterator& b) { return a.k_ == b.k_; }

    private:
        friend class SeqSpread;
        iterator(const SeqSpread* s, std::int64_t k) : s_(s), k_(k) {
            if (k_ <= s_->count_) value_ = s_->keyAt(k_);
        }
        void advance() {
            ++k_;
            if (k_ <= s_->count_) value_ = s_->keyAt(k_);
        }
        const SeqSpread* s_ = nullptr;
        std::int64_t k_ = 0;
        std::int64_t value_ = 0;
    };
    iterator begin() const { return iterator(this, 1); }
    iterator end() const { return iterator(this, count_ + 1); }
    std::int64_t size() const { return count_; }
    std::vector<std::int64_t> toVector() const;

private:
    std::int64_t keyAt(std::int64_t k) const;
    std::int64_t count_;
    std::int64_t start_;
    std::int64_t evenJitter_;
};

SeqSpread spreadSeqs(std::int64_t count, std::int64_t jitter = 0, std::int64_t start = 0);

}  // namespace ksv
