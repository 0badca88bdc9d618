// The values that cross the boundary to SQLite: what a statement binds and what a result cell
// holds. NULL is the empty alternative. Text and blobs are owned copies; result cells are read
// through SqlCell views that live as long as the statement's current row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ksv {

using Blob = std::vector<std::uint8_t>;

struct SqlNull {
    friend bool operator==(SqlNull, SqlNull) { return true; }
};

using SqlValue = std::variant<SqlNull, std::int64_t, double, std::string, Blob>;

enum class SqlType { null, integer, real, text, blob };

// One cell of the current result row. `bytes` holds the text or the blob; it points into the
// statement and is valid until the next step or reset.
struct SqlCell {
    SqlType type = SqlType::null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;
};

// An ordered list of (column name, value), the shape every insert and update is built from.
// Lookups are linear: the lists are a few dozen entries at most.
template <typename V>
class ColumnList {
public:
    using Entry = std::pair<std::string_view, V>;
    void add(std::string_view name, V value) { entries_.emplace_back(name, std::move(value)); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    const V* find(std::string_view name) const {
        for (const auto& e : entries_)
            if (e.first == name) return &e.second;
        return nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // For a reader that takes the values out of a list it owns.
    std::vector<Entry>& mutableEntries() { return entries_; }
    friend bool operator==(const ColumnList&, const ColumnList&) = default;

private:
    std::vector<Entry> entries_;
};

// Column name to SQL value: what `columnValues` of a row record or a companion gives.
using SqlColumns = ColumnList<SqlValue>;

inline SqlValue sqlBlob(const std::uint8_t* data, std::size_t size) { return Blob(data, data + size); }

// "NULL", "42", "1.5", "'text'", "x'0a1b'": for logs and error texts.
std::string sqlValueText(const SqlValue& v);

}  // namespace ksv
