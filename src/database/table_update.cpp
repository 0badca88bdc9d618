/*
 * Keeps table changes free of duplicates and, with a work list, follows the notification rules
 * until they yield nothing new.
 */
#include "database/table_update.hpp"

#include "database/schema.hpp"

namespace ksv {

bool TableUpdateSet::add(TableUpdate u) {
    if (contains(u)) return false;
    items_.push_back(u);
    return true;
}

bool TableUpdateSet::contains(TableUpdate u) const {
    for (const auto& i : items_)
        if (i == u) return true;
    return false;
}

bool TableUpdateSet::touches(std::string_view table) const {
    for (const auto& i : items_)
        if (i.table == table) return true;
    return false;
}

TableUpdateSet extendByRules(const TableUpdateSet& changes) {
    std::vector<TableUpdate> work(changes.begin(), changes.end());
    TableUpdateSet result;
    while (!work.empty()) {
        const TableUpdate change = work.back();
        work.pop_back();
        result.add(change);
        // Skipping updates already reported ends the loop even if rules form a cycle. A deleted
        // plan_categories adds an updated plan_infos, which triggers no further rule.
        for (const auto& rule : kTableUpdateRules)
            if (rule.on == change && !result.contains(rule.alsoReported)) work.push_back(rule.alsoReported);
    }
    return result;
}

// Returns the schema's own text, so a TableUpdate may keep it after the argument is gone.
std::string_view schemaTableName(std::string_view table) {
    for (const TableSchema* t : schemaTables())
        if (t->name == table) return t->name;
    return {};
}

}  // namespace ksv
