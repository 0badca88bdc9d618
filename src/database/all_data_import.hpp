// Writing an all-data document into the database: forgiving about what a row object leaves out
// (fixed defaults), strict about what it holds (a member of the wrong kind ends the import).
// Rows are matched by uuid and updated in the columns the object gives; rows the document does
// not name stay. The whole import is one transaction: every section is converted first, then all
// tables are written together, so a failure leaves the database as it was. The synced
// preferences are written only after the commit. Converting and writing go in steps of
// kBulkRowsPerStep rows that give the event loop back in between, reported to the progress.
#pragma once

#include <nlohmann/json.hpp>

#include "database/bulk_progress.hpp"
#include "database/clipping_categories_table.hpp"
#include "database/clipping_items_table.hpp"
#include "database/events_in_day_table.hpp"
#include "database/global_orders_table.hpp"
#include "database/independent_tasks_table.hpp"
#include "database/plan_categories_table.hpp"
#include "database/plan_infos_table.hpp"
#include "database/plan_packages_table.hpp"
#include "database/task_progress_logs_table.hpp"
#include "database/task_progress_situations_table.hpp"
#include "model/user_pref_meta.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Tx;
class UserPrefStore;

// One synced preference of a document, read and checked, to be applied after the tables
// committed.
struct ImportedPreference {
    std::string key;
    std::optional<std::vector<std::string>> items;  // none: remove the list
    UserPrefMeta meta;
};

// What a document does to a stored row (or synced preference) that is in sync conflict.
enum class ConflictRows {
    // The service's full download: its rows are the service's own, and the download settles the
    // marks of what it wrote itself afterwards.
    overwrite,
    // A file (Full Import, sample data): the row keeps its values and its conflict. Resolving a
    // conflict weighs this device's row against the service's version and has no third place,
    // so writing the file's values into the row would drop the unsent change the conflict holds
    // (or send the file's values up as if they were this device's edit). Kept, nothing is lost:
    // the local change stays in the row, the other side at the service, and the file's values
    // in the file, which can be imported again once the conflict is resolved.
    keep,
};

// Errors: JsonTypeError for a missing required member or one of the wrong kind (also an integer
// beyond the signed 64-bit range); FormatError for a time text that is no integer, a uuid text
// that is not base64, a preference value that is not JSON; ArgumentError for a uuid of another
// length than 16 bytes; SqliteError for a statement that fails (a unique key held by another
// row). `preferences` null: the userPreferences section is ignored. Rows in sync conflict are
// kept (ConflictRows::keep); gives how many of the document's rows and preferences met one and
// were left in conflict.
Task<std::size_t> importAllData(AppDatabase& database, nlohmann::ordered_json document, UserPrefStore* preferences,
                                BulkProgress* progress = nullptr);
// The same import as one part of the caller's explicit transaction `tx` (so the caller's own
// bookkeeping commits or fails with it). The synced preferences are not written: they come back,
// read and checked (none unless `withPreferences`), for applyImportedPreferences once the caller
// committed. With ConflictRows::keep, the document's rows and preferences that meet one in
// conflict are left out, and `keptInConflict` (when given) is told how many rows; preferences
// are for the caller to check when it applies them.
Task<std::vector<ImportedPreference>> importAllData(AppDatabase& database, Tx& tx, nlohmann::ordered_json document,
                                                    bool withPreferences, BulkProgress* progress = nullptr,
                                                    ConflictRows conflicts = ConflictRows::overwrite,
                                                    std::size_t* keptInConflict = nullptr);
// Writes the lists and metas; UserPrefChange::applied once when any was written.
Task<void> applyImportedPreferences(UserPrefStore& preferences, const std::vector<ImportedPreference>& imported);

// The insert companion of one row object. A missing, "" or "null" uuid gives a fresh one;
// optional references read so are none. Times the object does not give stay absent (the insert
// stamps them, an update keeps them), except in progress logs, which take the current time.
EventsInDayCompanion eventsInDayFromPortableRow(const nlohmann::ordered_json& row);
PlanPackagesCompanion planPackageFromPortableRow(const nlohmann::ordered_json& row);
PlanCategoriesCompanion planCategoryFromPortableRow(const nlohmann::ordered_json& row);
TaskProgressSituationsCompanion progressSituationFromPortableRow(const nlohmann::ordered_json& row);
// None of these two when the object names no account or entity: such entries are dropped.
std::optional<TaskProgressLogsCompanion> progressLogFromPortableRow(const nlohmann::ordered_json& row);
PlanInfosCompanion planInfoFromPortableRow(const nlohmann::ordered_json& row);
IndependentTasksCompanion independentTaskFromPortableRow(const nlohmann::ordered_json& row);
std::optional<GlobalOrdersCompanion> globalOrderFromPortableRow(const nlohmann::ordered_json& row);
ClippingCategoriesCompanion clippingCategoryFromPortableRow(const nlohmann::ordered_json& row);
ClippingItemsCompanion clippingItemFromPortableRow(const nlohmann::ordered_json& row);

}  // namespace ksv
