// Where a new task goes in its day: the order keys of a new top-level entry (after the leading
// run of done tasks, before the first open entry; at the end of the undated tasks) and of a new
// sub-task (among its siblings). The quick add, the task pages and the import share them.
//
// The key is computed inside the caller's transaction; when the gap it needs is used up the day
// is renumbered there and the key computed again on the renumbered day, so a new entry never
// lands on a neighbour's key nor above the day's done tasks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/task_wrapper.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Tx;

struct DayItemsOptions {
    bool includeDeleted = false;
    bool includeSubItems = true;
};

// The day's stored tasks (the undated ones for none) followed by its potential tasks, by key
// (a stable sort, so ties keep that order); without the entries that have a parent unless
// includeSubItems.
std::vector<TaskWrapper> dayItemsBySeq(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                                       const std::optional<std::string>& zone, DayItemsOptions options = {});

// The key of a new top-level task of the day: 128 on an empty day; undated, after the last
// undated task; dated, before the first open entry (after the last when all are done).
std::int64_t nextDaySeq(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                        const std::optional<std::string>& zone);
Task<std::int64_t> nextDaySeq(AppDatabase& db, std::optional<CivilDate> day, std::optional<std::string> zone);

// The key of a new sub-task of `parent` in the day: before its first open sibling (after the
// last when all are done), or the parent's key + 128 for a first child; never below the parent's
// key (the parent's key + 64 then). StateError "No element" when the parent is not among the
// day's entries.
std::int64_t nextSeqUnderParent(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                                const std::optional<std::string>& zone, const Uuid& parent);

}  // namespace ksv
