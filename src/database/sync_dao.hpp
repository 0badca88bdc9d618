// The data-access object of the sync engine over the ten synced tables: the pending rows an
// upload collects, the live signal that pending rows exist, the write-back of one upload result,
// the writing of a downloaded page straight through the tables' companions (never through the
// local-write rules of the other data-access objects, so nothing it writes becomes pending) and
// the oldest deleted task.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/app_dao_base.hpp"
#include "database/encrypted_columns.hpp"
#include "model/enums.hpp"
#include "model/uuid.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// A synced table and its entity name on the wire.
struct SyncedTableName {
    std::string_view entity;
    std::string_view table;
};

// The order in which pending rows are collected for an upload.
inline constexpr std::array<SyncedTableName, 10> kUploadCollectOrder{{
    {"taskProgressSituations", "task_progress_situations"},
    {"planPackages", "plan_packages"},
    {"planCategories", "plan_categories"},
    {"clippingCategories", "clipping_categories"},
    {"planInfos", "plan_infos"},
    {"independentTasks", "independent_tasks"},
    {"globalOrders", "global_orders"},
    {"eventsInDay", "events_in_day"},
    {"taskProgressLogs", "task_progress_logs"},
    {"clippingItems", "clipping_items"},
}};

// The order in which upload results are written back, one savepoint per table.
inline constexpr std::array<SyncedTableName, 10> kUploadResultOrder{{
    {"planCategories", "plan_categories"},
    {"planInfos", "plan_infos"},
    {"independentTasks", "independent_tasks"},
    {"globalOrders", "global_orders"},
    {"eventsInDay", "events_in_day"},
    {"taskProgressSituations", "task_progress_situations"},
    {"taskProgressLogs", "task_progress_logs"},
    {"clippingCategories", "clipping_categories"},
    {"clippingItems", "clipping_items"},
    {"planPackages", "plan_packages"},
}};

// The table of a synced entity name; none for any other name.
std::optional<std::string_view> syncTableOfEntity(std::string_view entity);

// The order in which a downloaded page is written, whatever the order of the page: referenced
// rows (accounts, packages, categories, plans) before the rows that point at them.
inline constexpr std::array<SyncedTableName, 10> kChangeApplyOrder{{
    {"taskProgressSituations", "task_progress_situations"},
    {"planPackages", "plan_packages"},
    {"planCategories", "plan_categories"},
    {"planInfos", "plan_infos"},
    {"independentTasks", "independent_tasks"},
    {"globalOrders", "global_orders"},
    {"eventsInDay", "events_in_day"},
    {"taskProgressLogs", "task_progress_logs"},
    {"clippingCategories", "clipping_categories"},
    {"clippingItems", "clipping_items"},
}};

// The tables whose pending rows start a pass by themselves: every synced table but the progress
// logs (a log is written with the task or account it belongs to, and goes up with that pass).
inline constexpr std::array<std::string_view, 9> kPendingSignalTables{
    "plan_infos",     "plan_categories",          "independent_tasks",   "global_orders", "events_in_day",
    "task_progress_situations", "clipping_categories", "clipping_items", "plan_packages"};

// The rows of each synced table whose sync_status is 'pending' and enable_sync is true, each list
// in the order its read returned it.
struct PendingRows {
    std::vector<TaskProgressSituation> taskProgressSituations;
    std::vector<PlanPackage> planPackages;
    std::vector<PlanCategory> planCategories;
    std::vector<ClippingCategory> clippingCategories;
    std::vector<PlanInfo> planInfos;
    std::vector<IndependentTask> independentTasks;
    std::vector<GlobalOrder> globalOrders;
    std::vector<EventsInDayData> eventsInDay;
    std::vector<TaskProgressLog> taskProgressLogs;
    std::vector<ClippingItem> clippingItems;
};

// One change of a downloaded page as the table writers read it (the wire record stays in the
// sync layer). A view: what it points at outlives the call it is passed to.
struct IncomingChange {
    std::string_view entity;
    std::string_view operation;
    Uuid uuid;
    const nlohmann::ordered_json* data = nullptr;  // a JSON object; nullptr reads as an empty one
    std::int64_t version = 0;
    std::string_view lastModifiedBy;
};

// The version of a row the sync service has never seen although it was made before the device's
// upload baseline: a full download keeps the local rows its document lacks under it, so their next
// upload is an "add" (an "update" of a row the service does not hold is answered "conflict"). Set
// only there; the first upload result replaces it.
inline constexpr std::int64_t kNeverUploadedVersion = -1;

// The uuids of one synced table's rows in an all-data document.
struct DocumentUuids {
    std::string_view entity;
    std::vector<Uuid> uuids;
};

// A synced record named by its entity name and uuid.
struct SyncedRecordRef {
    std::string entity;
    Uuid uuid;
    friend bool operator==(const SyncedRecordRef&, const SyncedRecordRef&) = default;
};

class SyncDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    PendingRows pendingRows(Tx& tx) const;

    // One event (no value) for every result of the pending query that holds a row: at the first
    // listener and after every committed write the database reports for one of
    // kPendingSignalTables. Results without a row pass nothing. Never ends while listened to.
    Stream<std::monostate> watchHasPending() const;

    // Writes one upload result back to the row of `entity`'s table with this uuid: the version
    // always; the status `stored` only when the row's updated_at is strictly before
    // `uploadStart` (a row written in the upload's own millisecond or later keeps its status, so
    // an edit made while the upload was under way stays pending). The number of rows changed
    // (0 for no such row or an entity that names no synced table).
    std::int64_t writeUploadResult(Tx& tx, std::string_view entity, const Uuid& uuid, std::int64_t newVersion,
                                   SyncStatus stored, std::int64_t uploadStart) const;

    // Writes a downloaded page into the ten tables, table by table in kChangeApplyOrder; changes
    // of other entity names are not written. Per table one read of the local rows with the
    // changes' uuids, then for each change in page order: no local row and operation "add"
    // inserts; a local row that is `applied`, operation "update" and a version at least the
    // local one updates; everything else is skipped without a message. Written rows are
    // `applied` with the change's version and last_modified_by. A day record that arrives as
    // "add" for a date and zone held locally under another uuid takes that row over when it is
    // `applied` and is skipped otherwise (a pending or conflicting local day record is never
    // overwritten). Must run inside the caller's transaction; any error ends it: JsonTypeError
    // for a value of the wrong JSON kind, FormatError for a time text that is no integer or a uuid
    // text that is not base64, ArgumentError for a uuid of another length, SqliteError for a row
    // that breaks a key.
    void applyIncomingChanges(Tx& tx, std::span<const IncomingChange> changes) const;

    // Cloud overrides local for a row of any of the ten tables: the service's version (`change`,
    // an "update") written over the row with its uuid through the update writer of a download,
    // whatever the row's status; the row becomes applied at the change's version. The rows
    // changed (0 for no such row, or an entity that names no synced table). The errors of
    // applyIncomingChanges.
    std::int64_t writeCloudVersion(Tx& tx, const IncomingChange& change) const;

    // ("independentTasks", uuid) of the deleted, sync-enabled task updated longest ago; none when
    // there is none.
    std::optional<SyncedRecordRef> earliestDeletedTask(Tx& tx) const;
    Task<std::optional<SyncedRecordRef>> earliestDeletedTask() const;

    // Before a full upload that should carry everything: every row with enable_sync 0 becomes
    // sync-enabled and pending, in one batch over the ten tables (kUploadResultOrder); no other
    // column changes. The number of rows changed.
    std::int64_t enableSyncForAll(Tx& tx) const;
    Task<std::int64_t> enableSyncForAll() const;
    // After a full upload: the sync-enabled rows that are not applied become applied, but only
    // those whose updated_at is strictly before `unchangedBefore` (an edit made while the
    // document was on its way was not in it and must still go up). One batch; rows changed.
    // The rows the service had never seen go in the document at version 0, the version it now
    // holds them at, so they carry 0 from then on.
    std::int64_t markAllApplied(Tx& tx, std::int64_t unchangedBefore) const;
    // After a full download: the sync-enabled rows of `entity`'s table with these uuids (the
    // rows the document wrote) become applied; local rows the document lacked keep their status.
    std::int64_t markApplied(Tx& tx, std::string_view entity, std::span<const Uuid> uuids) const;
    // After a full download: every sync-enabled row of the ten tables whose uuid the document
    // lacks (a table the document has no list for lacks them all) is held only here, whatever its
    // status: it becomes pending at kNeverUploadedVersion, so the next pass adds it. The rows
    // changed.
    std::int64_t markMissingFromDocument(Tx& tx, std::span<const DocumentUuids> document) const;

    // Up to `limit` stored texts of the encrypted field names that have the whole v1 envelope's
    // form (hasEnvelopeForm), from every synced table: the key dialog checks a typed key against
    // them, and one of them tells a device without the key that the account is sealed.
    std::vector<std::string> storedEnvelopes(Tx& tx, std::size_t limit) const;
    Task<std::vector<std::string>> storedEnvelopes(std::size_t limit) const;

    // Opens one stored v1 envelope; none when the text is none or does not open.
    using EnvelopeOpener = std::function<std::optional<std::string>(const std::string& text)>;
    // Replaces the envelopes stored in the text columns of the encrypted field names, in every
    // synced table, by their plaintext where `open` opens them; one transaction per table. Only
    // those columns are written (updated_at, version, sync_status and enable_sync keep their
    // values). Needs only a connection, so a worker thread with its own runs it. Returns the rows
    // changed per table (tables without a change absent).
    static std::map<std::string_view, std::int64_t> decryptEncryptedRows(Connection& connection,
                                                                         const EnvelopeOpener& open);
};

}  // namespace ksv
