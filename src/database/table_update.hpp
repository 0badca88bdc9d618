// What a committed write tells the live queries: the tables it changed, each with the kind of
// change, and the rules by which a change to one table also counts as a change to the tables
// whose rows depend on it (the schema's ON DELETE clauses, which the connection leaves
// unenforced, are mirrored here for notification only; no stored row changes).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

enum class UpdateKind { inserted, updated, deleted };

struct TableUpdate {
    std::string_view table;  // one of the schema's table names (static storage)
    UpdateKind kind;
    friend bool operator==(const TableUpdate&, const TableUpdate&) = default;
};

// A small set of updates, in the order they were first added.
class TableUpdateSet {
public:
    TableUpdateSet() = default;
    TableUpdateSet(std::initializer_list<TableUpdate> updates) {
        for (const auto& u : updates) add(u);
    }
    // False when the update was already in the set.
    bool add(TableUpdate u);
    void merge(const TableUpdateSet& other) {
        for (const auto& u : other.items_) add(u);
    }
    bool contains(TableUpdate u) const;
    bool touches(std::string_view table) const;
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    const std::vector<TableUpdate>& items() const { return items_; }

private:
    std::vector<TableUpdate> items_;
};

struct TableUpdateRule {
    TableUpdate on;
    TableUpdate alsoReported;
};

// In this order; the extension below walks them as listed.
inline constexpr std::array<TableUpdateRule, 6> kTableUpdateRules{{
    {{"plan_packages", UpdateKind::deleted}, {"plan_categories", UpdateKind::updated}},
    {{"plan_categories", UpdateKind::deleted}, {"plan_infos", UpdateKind::updated}},
    {{"plan_infos", UpdateKind::deleted}, {"plan_state_in_days", UpdateKind::deleted}},
    {{"plan_infos", UpdateKind::deleted}, {"potential_tasks", UpdateKind::deleted}},
    {{"task_progress_situations", UpdateKind::deleted}, {"task_progress_logs", UpdateKind::deleted}},
    {{"clipping_categories", UpdateKind::deleted}, {"clipping_items", UpdateKind::updated}},
}};

// The closure of `changes` under the rules.
TableUpdateSet extendByRules(const TableUpdateSet& changes);

// The schema's name for `table` (static storage), or empty when it is no table of the schema.
std::string_view schemaTableName(std::string_view table);

}  // namespace ksv
