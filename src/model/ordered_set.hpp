// A set that remembers the order its members were added in: it prints and iterates in that
// order, while equality and hashing ignore it (two sets with the same members are equal).
// Backed by a vector, which suits the small sets records hold (tags, ids of a selection).
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace ksv {

template <typename T>
class OrderedSet {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items) {
        for (const auto& i : items) insert(i);
    }
    template <typename It>
    OrderedSet(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }

    // False when the value was a member already (its place stays where it was).
    bool insert(T value) {
        if (contains(value)) return false;
        items_.push_back(std::move(value));
        return true;
    }
    bool erase(const T& value) {
        auto it = std::find(items_.begin(), items_.end(), value);
        if (it == items_.end()) return false;
        items_.erase(it);
        return true;
    }
    bool contains(const T& value) const { return std::find(items_.begin(), items_.end(), value) != items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const std::vector<T>& items() const { return items_; }

    friend bool operator==(const OrderedSet& a, const OrderedSet& b) {
        // Members are unique, so equal sizes and every member of one found in the other is equality.
        if (a.size() != b.size()) return false;
        return std::all_of(a.begin(), a.end(), [&](const T& x) { return b.contains(x); });
    }

private:
    std::vector<T> items_;
};

}  // namespace ksv
