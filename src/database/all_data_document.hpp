// The all-data document: every row of the ten synced tables and the two synced preferences as
// one JSON object, the user's backup and the form of the sync service's full transfer. Sections
// come in a fixed order; rows are their portable rows without null members.
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "database/bulk_progress.hpp"
#include "model/user_pref_meta.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class UserPrefStore;

// The eleven members of the document, in the order they are written.
inline constexpr std::array<std::string_view, 11> kAllDataSections{
    "eventsInDay",      "planCategories", "taskProgressSituations", "taskProgressLogs",
    "planInfos",        "independentTasks", "globalOrders",         "clippingCategories",
    "clippingItems",    "planPackages",   "userPreferences"};

// Whether rows carry their sync bookkeeping ("version", "sync_status", "last_modified_by"): the
// sync transfer needs it, a backup leaves it out.
enum class AllDataForm { withSync, backup };

// The document. All tables are read inside one read transaction, so it shows one moment even
// when another process writes meanwhile; they are read in pages of kBulkRowsPerStep rows that
// give the event loop back in between. `preferences` is the synced-preference store, or null
// where none was set up (the array is then empty); a list without a meta gets one stored first.
// A stored row that does not read is left out and logged; `skippedRows` receives how many were.
Task<nlohmann::ordered_json> exportAllData(AppDatabase& database, UserPrefStore* preferences,
                                           AllDataForm form = AllDataForm::withSync, BulkProgress* progress = nullptr,
                                           std::size_t* skippedRows = nullptr);

// The document's export text, the two-space indented dump of exportAllData's document byte for
// byte, written row by row straight from the statements' columns (the large document is never
// built). Steps and progress as exportAllData.
Task<std::string> exportAllDataText(AppDatabase& database, UserPrefStore* preferences,
                                    AllDataForm form = AllDataForm::withSync, BulkProgress* progress = nullptr,
                                    std::size_t* skippedRows = nullptr);

// A copy without the object members whose value is null, at every depth; null elements of
// arrays stay.
nlohmann::ordered_json dropNullValues(const nlohmann::ordered_json& value);

// {"uuid", "key", "value", "deleted", "updated_at", "created_at", "version", "sync_status",
// "last_modified_by", "enable_sync"}: one preference entry of the document.
nlohmann::ordered_json preferenceRowToJson(std::string_view key, std::string_view value, const UserPrefMeta& meta);

// The synced preferences' entries (ksvTaskCountdowns, then ksvTaskShortcuts); empty without store.
Task<nlohmann::ordered_json> exportPreferenceEntries(UserPrefStore* preferences);

}  // namespace ksv
