// The portable form of a stored row: a JSON object of its columns under their SQL names, in
// column order, every value a plain JSON value (times as integers, the sync status by name,
// uuids as 24-character base64 texts, none as null). The all-data document is built from these
// objects, and the sync payloads from the same conversion after the sync columns are taken out.
#pragma once

#include <nlohmann/json.hpp>

#include "database/column.hpp"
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

namespace ksv {

// A column map as a JSON object in the same member order. A time column must hold an integer, a
// uuid column a Uuid and "sync_status" a SyncStatus (or none); a Uuid or SyncStatus anywhere else
// is a programming error too. Each is a JsonTypeError. Texts that are not valid UTF-8 are
// carried with replacement characters, so one damaged row cannot make the whole document
// unwritable.
nlohmann::ordered_json rowToJson(const ColumnMap& columns);

// The portable row of each of the ten synced tables. A task's portable row never carries its
// notification_id: that number names a notification of this machine only.
nlohmann::ordered_json toPortableRow(const IndependentTask& row);
nlohmann::ordered_json toPortableRow(const PlanInfo& row);
nlohmann::ordered_json toPortableRow(const PlanCategory& row);
nlohmann::ordered_json toPortableRow(const PlanPackage& row);
nlohmann::ordered_json toPortableRow(const TaskProgressSituation& row);
nlohmann::ordered_json toPortableRow(const TaskProgressLog& row);
nlohmann::ordered_json toPortableRow(const GlobalOrder& row);
nlohmann::ordered_json toPortableRow(const EventsInDayData& row);
nlohmann::ordered_json toPortableRow(const ClippingCategory& row);
nlohmann::ordered_json toPortableRow(const ClippingItem& row);

// The object of one row of the all-data document, built once: the portable row without its null
// members and without "notification_id"; without "version", "sync_status" and
// "last_modified_by" too unless `withSync`.
nlohmann::ordered_json documentRowToJson(ColumnMap columns, bool withSync);
template <typename Row>
nlohmann::ordered_json toDocumentRow(const Row& row, bool withSync) {
    return documentRowToJson(row.toColumnMap(), withSync);
}

// The same row as the text of a two-space indented dump of that object standing `depth` levels
// deep, appended to `out`: written straight from the columns, without the object in between.
void appendDocumentRowText(std::string& out, ColumnMap columns, bool withSync, std::size_t depth);
template <typename Row>
void appendDocumentRowText(std::string& out, const Row& row, bool withSync, std::size_t depth) {
    appendDocumentRowText(out, row.toColumnMap(), withSync, depth);
}

// `text` as a JSON string, quoted and escaped as nlohmann's dump escapes a valid UTF-8 text.
void appendJsonText(std::string& out, std::string_view text);

// Whether `key` is one of the three sync members a backup leaves out.
bool isSyncBookkeepingKey(std::string_view key);

// The text itself when it is valid UTF-8, else a copy with each invalid sequence replaced by
// U+FFFD.
std::string validUtf8(std::string text);

}  // namespace ksv
