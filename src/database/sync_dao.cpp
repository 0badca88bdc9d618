/*
 * Carries rows between the ten synced tables and the sync service: it selects what is pending,
 * writes upload results back, applies downloaded changes and resets sync state around a full
 * upload or download. A downloaded change is grouped by entity, read through ChangeData and turned
 * by its table's builder into a companion; syncApplyTable then weighs it against the local row's
 * status and version to insert, update or skip it. A companion slot left unset leaves its column
 * alone, which is why the builders are told whether they serve an insert or an update. Methods
 * that take a Tx work inside the caller's transaction, while decryption takes a bare connection
 * and commits table by table.
 */
#include "database/sync_dao.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "database/app_database.hpp"
#include "database/sql_condition.hpp"
#include "database/sync_values.hpp"
#include "model/json_read.hpp"

namespace ksv {

// Callers join the returned name into SQL text. It can only be one of the constants in
// kUploadResultOrder, so the entity text itself does not reach a statement. The view points at a
// literal and stays valid after the call.
std::optional<std::string_view> syncTableOfEntity(std::string_view entity) {
    for (const auto& t : kUploadResultOrder)
        if (t.entity == entity) return t.table;
    return std::nullopt;
}

namespace {

using SyncRowJson = nlohmann::ordered_json;

// ---- the pending signal ------------------------------------------------------------------------

// Nine selects joined by UNION ALL, each bound to 'pending'; the text keeps its line layout.
std::string pendingSignalSql() {
    std::string sql;
    bool first = true;
    for (auto table : kPendingSignalTables) {
        if (!first) sql += "\n      UNION ALL\n";
        first = false;
        sql += "      SELECT 1 FROM ";
        sql += table;
        // One placeholder per table: whoever runs this text must bind exactly
        // kPendingSignalTables.size() values, as watchHasPending does.
        sql += "\n        WHERE enable_sync = 1 AND sync_status = ?";
    }
    // In SQLite a LIMIT after the last select applies to the whole union, so the query can stop at
    // the first pending row and yields at most one.
    sql += "\n      LIMIT 1\n      ";
    return sql;
}


// ---- reading a downloaded change -----------------------------------------------------------

// The values of a change's data by the column kinds they fill. A value is missing when its key is
// absent or null; a present value of the wrong JSON kind is a JsonTypeError.
class ChangeData {
public:
    // Null data and data that is no object both become nullptr, so every key then reads as
    // missing. The JSON is not owned and must outlive this reader.
    explicit ChangeData(const SyncRowJson* data) : data_(data && data->is_object() ? data : nullptr) {}

    // Folds JSON null into absence. As a result an update carrying {"timezone": null} keeps the
    // stored timezone; only columns written unconditionally, such as style and category_id, can be
    // cleared by a change.
    const SyncRowJson* member(std::string_view key) const {
        if (!data_) return nullptr;
        const SyncRowJson* v = jsonMember(*data_, key);
        return v && !v->is_null() ? v : nullptr;
    }
    std::optional<std::string> text(std::string_view key) const {
        const SyncRowJson* v = member(key);
        if (!v) return std::nullopt;
        return jsonToString(*v, key);
    }
    std::optional<std::int64_t> integer(std::string_view key) const {
        const SyncRowJson* v = member(key);
        if (!v) return std::nullopt;
        return jsonToIntegerLiteral(*v, key);
    }
    std::optional<double> real(std::string_view key) const {
        const SyncRowJson* v = member(key);
        if (!v) return std::nullopt;
        return jsonToDouble(*v, key);
    }
    std::optional<bool> flag(std::string_view key) const {
        const SyncRowJson* v = member(key);
        if (!v) return std::nullopt;
        return jsonToBool(*v, key);
    }
    // A uuid text (standard base64; "" and "null" give the zero uuid); any other kind is missing.
    std::optional<Uuid> uuid(std::string_view key) const {
        // This differs from the other readers: {"parent_id": 5} raises no error and reads as
        // missing, so an update keeps the stored parent.
        const SyncRowJson* v = member(key);
        if (!v || !v->is_string()) return std::nullopt;
        return Uuid::fromJson(*v);
    }
    // member() has already folded null away, so the converter receives either nullptr or a value
    // that is not null.
    std::optional<std::int64_t> time(std::string_view key) const { return bigIntFromJson(member(key)); }

private:
    const SyncRowJson* data_;
};

// Sets a slot from a value that may be missing: an insert writes `fallback` for a missing one,
// an update leaves the column.
template <typename T, typename V, typename F>
void syncPutOr(ColumnValue<T>& slot, const std::optional<V>& v, bool inserting, F fallback) {
    // The explicit T(...) lets one template serve slots whose type differs from the value read,
    // for example a nullable text column or a text fallback given as a literal.
    if (v)
        slot = T(*v);
    else if (inserting)
        slot = T(fallback);
}

// A column whose missing value the insert leaves to its default too.
template <typename T, typename V>
void syncPutIfGiven(ColumnValue<T>& slot, const std::optional<V>& v) {
    if (v) slot = T(*v);
}

// A nullable column the insert always writes: the value, or null when missing.
template <typename T, typename V>
void syncPutOrNull(ColumnValue<std::optional<T>>& slot, const std::optional<V>& v, bool inserting) {
    // Writing an empty optional is not the same as leaving the slot unset: the first stores null,
    // the second lets the column's default apply.
    if (v)
        slot = std::optional<T>(*v);
    else if (inserting)
        slot = std::optional<T>();
}

// Shared start of every builder. The uuid, created_at and enable_sync are written at insert alone,
// because an update finds its row by uuid and must not move its creation time. Version, status and
// last modifier are written both ways: an update at version 6 over a local row at version 4 leaves
// it applied at 6.
template <typename Companion>
void syncWriteSyncColumns(Companion& c, const IncomingChange& change, const ChangeData& d, bool inserting) {
    if (inserting) c.uuid = change.uuid;
    // A missing time is left to the column's default on insert (now) and kept on update.
    syncPutIfGiven(c.updatedAt, d.time("updated_at"));
    if (inserting) syncPutIfGiven(c.createdAt, d.time("created_at"));
    c.version = change.version;
    // Keeps the row out of pendingRows; with a pending status the next upload would send the
    // downloaded row straight back.
    c.syncStatus = SyncStatus::applied;
    c.lastModifiedBy = std::string(change.lastModifiedBy);
    // An update leaves this device's own setting alone. An inserted row without the flag takes
    // part in sync, so later local edits of it can be collected.
    if (inserting) c.enableSync = d.flag("enable_sync").value_or(true);
}

// ---- the companions of the ten tables ------------------------------------------------------

TaskProgressSituationsCompanion progressSituationOfChange(const IncomingChange& ch, bool ins) {
    // The builders below share this shape: sync columns first, then the table's own columns. With
    // `ins` true the gaps are filled by fallbacks; with `ins` false the companion holds little
    // more than what the change carried, so an update with just "name" leaves duration and the
    // sums as stored.
    const ChangeData d(ch.data);
    TaskProgressSituationsCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOr(c.name, d.text("name"), ins, "");
    syncPutOr(c.desc, d.text("desc"), ins, "");
    syncPutOr(c.duration, d.integer("duration"), ins, 0);
    syncPutOr(c.times, d.integer("times"), ins, 0);
    // No fallback even for an insert: a missing amount is left to the column's default instead of
    // being stored as a 0 that was not sent.
    if (auto v = d.integer("int_value")) c.intValue = std::optional<std::int64_t>(*v);
    if (auto v = d.real("float_value")) c.floatValue = std::optional<double>(*v);
    syncPutOr(c.intSum, d.integer("int_sum"), ins, 0);
    syncPutOr(c.floatSum, d.real("float_sum"), ins, 0.0);
    syncPutOr(c.durationSum, d.integer("duration_sum"), ins, 0);
    syncPutOr(c.timesSum, d.integer("times_sum"), ins, 0);
    if (auto v = d.text("unit")) c.unit = std::optional<std::string>(*v);
    syncPutOr(c.mode, d.text("mode"), ins, "");
    syncPutIfGiven(c.direction, d.text("direction"));
    syncPutOr(c.seq, d.integer("seq"), ins, 0);
    syncPutOr(c.deleted, d.flag("deleted"), ins, false);
    return c;
}

PlanPackagesCompanion planPackageOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    PlanPackagesCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOr(c.name, d.text("name"), ins, "");
    syncPutOr(c.description, d.text("description"), ins, "");
    syncPutOr(c.formatVersion, d.integer("format_version"), ins, 1);
    syncPutOr(c.packageVersion, d.text("package_version"), ins, "0.0.0");
    syncPutOr(c.author, d.text("author"), ins, "");
    syncPutOr(c.idempotent, d.flag("idempotent"), ins, true);
    // A missing variables_json becomes an array here but an object in planCategoryOfChange. The
    // key is the same and the stored shape differs, so the two fallbacks cannot be shared.
    syncPutOr(c.variablesJson, d.text("variables_json"), ins, "[]");
    syncPutOr(c.plansJson, d.text("plans_json"), ins, "[]");
    syncPutOr(c.publicTagsJson, d.text("public_tags_json"), ins, "[]");
    syncPutOr(c.seq, d.integer("seq"), ins, 0);
    syncPutOr(c.deleted, d.flag("deleted"), ins, false);
    return c;
}

PlanCategoriesCompanion planCategoryOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    PlanCategoriesCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOr(c.name, d.text("name"), ins, "");
    syncPutOr(c.desc, d.text("desc"), ins, "");
    syncPutOr(c.seq, d.integer("seq"), ins, 0);
    syncPutOr(c.closed, d.flag("closed"), ins, false);
    syncPutOr(c.deleted, d.flag("deleted"), ins, false);
    // An insert without a package stores null explicitly. An update without one keeps the category
    // in the package it already has.
    syncPutOrNull<Uuid>(c.planPackId, d.uuid("plan_pack_id"), ins);
    syncPutOr(c.variablesJson, d.text("variables_json"), ins, "{}");
    return c;
}

PlanInfosCompanion planInfoOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    PlanInfosCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOrNull<std::string>(c.timezone, d.text("timezone"), ins);
    syncPutOr(c.seq, d.integer("seq"), ins, 0);
    syncPutOr(c.json, d.text("json"), ins, "");
    syncPutOr(c.tagsJoined, d.text("tags_joined"), ins, "");
    // Category, progress and parent links are set only when given: a missing one leaves an insert
    // to the column default and an update to the stored link.
    if (auto v = d.uuid("category")) c.category = std::optional<Uuid>(*v);
    syncPutOr(c.off, d.flag("off"), ins, false);
    syncPutOr(c.deleted, d.flag("deleted"), ins, false);
    syncPutOr(c.comment, d.text("comment"), ins, "");
    syncPutOr(c.packPlanPath, d.text("pack_plan_path"), ins, "");
    if (auto v = d.uuid("progress_id")) c.progressId = std::optional<Uuid>(*v);
    if (auto v = d.uuid("parent_id")) c.parentId = std::optional<Uuid>(*v);
    syncPutOr(c.pgReason, d.text("pg_reason"), ins, "planned");
    return c;
}

IndependentTasksCompanion independentTaskOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    IndependentTasksCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOrNull<std::string>(c.timezone, d.text("timezone"), ins);
    syncPutOr(c.timeType, d.text("time_type"), ins, "");
    syncPutOr(c.startAtUtc, d.time("start_at_utc"), ins, 0);
    syncPutOr(c.localDate, d.text("local_date"), ins, std::optional<std::string>(""));
    syncPutOr(c.localTime, d.text("local_time"), ins, std::optional<std::string>(""));
    if (auto v = d.uuid("plan_pk")) c.planPk = std::optional<Uuid>(*v);
    syncPutOr(c.seq, d.integer("seq"), ins, 0);
    syncPutOr(c.content, d.text("content"), ins, "");
    syncPutOr(c.assign, d.text("assign"), ins, "{}");
    // Always written: an empty style is no style.
    const std::optional<std::string> style = d.text("style");
    // This bypasses the put helpers, so it also applies to updates: a change carrying nothing but
    // {"done": true} clears the stored style.
    c.style = style && !style->empty() ? style : std::optional<std::string>();
    syncPutOr(c.tagsJoined, d.text("tags_joined"), ins, "");
    syncPutOr(c.done, d.flag("done"), ins, false);
    syncPutOr(c.deleted, d.flag("deleted"), ins, false);
    if (auto v = d.uuid("progress_id")) c.progressId = std::optional<Uuid>(*v);
    if (auto v = d.uuid("parent_id")) c.parentId = std::optional<Uuid>(*v);
    if (auto v = d.time("completed_at")) c.completedAt = std::optional<std::int64_t>(*v);
    syncPutOr(c.pgReason, d.text("pg_reason"), ins, "proposed");
    // notification_id names a notification of this machine: never written from a download.
    return c;
}

GlobalOrdersCompanion globalOrderOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    GlobalOrdersCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    // Any text other than "pTask" is stored as a task, so an unknown type does not fail the page.
    // An update without the key keeps the stored type.
    if (auto t = d.text("entity_type"))
        c.entityType = *t == "pTask" ? TaskType::pTask : TaskType::task;
    else if (ins)
        c.entityType = TaskType::task;
    // The slot takes a plain uuid, so an insert must supply one. A freshly generated value fills
    // it without pointing at another record by accident.
    if (auto u = d.uuid("entity_uuid"))
        c.entityUuid = *u;
    else if (ins)
        c.entityUuid = Uuid::generate();
    syncPutOr(c.seq, d.integer("seq"), ins, 0);
    return c;
}

EventsInDayCompanion eventsInDayOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    EventsInDayCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOr(c.date, d.text("date"), ins, "");
    syncPutOrNull<std::string>(c.timezone, d.text("timezone"), ins);
    syncPutOr(c.planIsUpdated, d.flag("plan_is_updated"), ins, false);
    return c;
}

TaskProgressLogsCompanion progressLogOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    TaskProgressLogsCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    // As with a global order's entity, an insert needs some uuid here. An update without
    // progress_id leaves the log attached to the situation it already names.
    if (auto u = d.uuid("progress_id"))
        c.progressId = *u;
    else if (ins)
        c.progressId = Uuid::generate();
    syncPutOr(c.delta4duration, d.integer("delta4duration"), ins, 0);
    if (auto v = d.integer("delta4int")) c.delta4int = std::optional<std::int64_t>(*v);
    if (auto v = d.real("delta4float")) c.delta4float = std::optional<double>(*v);
    syncPutIfGiven(c.delta4times, d.integer("delta4times"));
    syncPutOr(c.reason, d.text("reason"), ins, "");
    if (auto v = d.uuid("reverted_log_id")) c.revertedLogId = std::optional<Uuid>(*v);
    if (auto v = d.uuid("related_task_id")) c.relatedTaskId = std::optional<Uuid>(*v);
    return c;
}

ClippingCategoriesCompanion clippingCategoryOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    ClippingCategoriesCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOr(c.name, d.text("name"), ins, "");
    syncPutOr(c.rules, d.text("rules"), ins, "[]");
    syncPutOr(c.dedup, d.flag("dedup"), ins, true);
    syncPutOr(c.shouldProcess, d.flag("should_process"), ins, true);
    // Clipping rows fall back to seq 1, whereas the plan, task and order tables fall back to 0.
    syncPutOr(c.seq, d.integer("seq"), ins, 1);
    syncPutOr(c.deleted, d.flag("deleted"), ins, false);
    return c;
}

ClippingItemsCompanion clippingItemOfChange(const IncomingChange& ch, bool ins) {
    const ChangeData d(ch.data);
    ClippingItemsCompanion c;
    syncWriteSyncColumns(c, ch, d, ins);
    syncPutOr(c.content, d.text("content"), ins, "");
    syncPutOr(c.number, d.integer("number"), ins, 1);
    syncPutOr(c.used, d.integer("used"), ins, 0);
    // Always written: an item without a category in the change has none here either.
    c.categoryId = d.uuid("category_id");
    syncPutOr(c.processedStatus, d.text("processed_status"), ins, "unprocessed");
    syncPutOr(c.info, d.text("info"), ins, "{}");
    syncPutOr(c.seq, d.integer("seq"), ins, 1);
    syncPutOr(c.deleted, d.flag("deleted"), ins, false);
    return c;
}

// ---- one table step ------------------------------------------------------------------------

struct SyncLocalState {
    // Only an applied row may be overwritten by a page; any other status means the local row holds
    // something that the download must not replace.
    SyncStatus status;
    // An equal version is new enough, so receiving the same page twice writes the same values
    // again instead of failing.
    std::int64_t version;
};

// The sync state of the local rows among `uuids`, read once before any change of the table is
// written.
template <typename TableT>
std::unordered_map<Uuid, SyncLocalState> syncLocalStates(Tx& tx, const TableT& table, std::span<const Uuid> uuids) {
    // Three uuids give "uuid IN (?, ?, ?)". The list must not be empty, which syncApplyTable
    // ensures. Repeated uuids do no harm, since a row matches once and the map is keyed by uuid.
    // Each change costs one bound value, so SQLite's limit on bound parameters also limits the
    // page size per table.
    std::string where = "uuid IN (";
    std::vector<SqlValue> params;
    params.reserve(uuids.size());
    for (std::size_t i = 0; i < uuids.size(); ++i) {
        where += i ? ", ?" : "?";
        params.push_back(uuidValue(uuids[i]));
    }
    where += ")";
    std::unordered_map<Uuid, SyncLocalState> out;
    for (const auto& row : table.select(tx, where, params)) out[row.uuid] = {row.syncStatus, row.version};
    return out;
}

// The operation is compared by exact text. Anything that is neither "add" nor "update" matches no
// branch of syncApplyTable and is skipped.
bool syncIsAdd(const IncomingChange& ch) { return ch.operation == "add"; }
bool syncIsUpdate(const IncomingChange& ch) { return ch.operation == "update"; }

// Whether a change's data holds every column of the table a row needs (the sync bookkeeping and
// this machine's notification id aside; a null value counts as given). The service reports only
// the latest change of a uuid, so a device that missed the add gets an update carrying the
// whole row: stored as an insert, nothing the service holds is missing here.
template <typename TableT>
bool syncIsWholeRow(const TableT& table, const IncomingChange& ch) {
    if (!ch.data || !ch.data->is_object()) return false;
    static constexpr std::array<std::string_view, 6> kNotCarried{"uuid",          "version",      "sync_status",
                                                                "last_modified_by", "enable_sync", "notification_id"};
    for (const ColumnInfo& column : table.columns()) {
        if (std::find(kNotCarried.begin(), kNotCarried.end(), column.name) != kNotCarried.end()) continue;
        // Looks the key up directly and not through ChangeData, where null would read as missing.
        // JSON keys must equal the SQL column names: an update of a plan category that lacks just
        // "seq" is not a whole row, while one with "plan_pack_id": null can be.
        if (ch.data->find(column.name) == ch.data->end()) return false;
    }
    return true;
}

// Applies one table's changes in page order. `build` makes the companion; `insert` is passed in
// because day records need a rule of their own. With a local row applied at version 5, an update
// at 5 or 7 is written, one at 4 is skipped, and so is an "add". If that row were pending, every
// change to it would be skipped.
template <typename TableT, typename Build, typename Insert>
void syncApplyTable(Tx& tx, const TableT& table, std::span<const IncomingChange* const> changes, Build build,
                    Insert insert) {
    if (changes.empty()) return;
    std::vector<Uuid> uuids;
    uuids.reserve(changes.size());
    for (const auto* ch : changes) uuids.push_back(ch->uuid);
    // Not refreshed while the page is written: several updates of one uuid are each measured
    // against the version from before the page, and page order decides between them.
    const auto local = syncLocalStates(tx, table, uuids);
    std::unordered_set<Uuid> inserted;
    for (const auto* ch : changes) {
        const auto it = local.find(ch->uuid);
        if (it == local.end()) {
            // Judged against the rows before the page: an update of a uuid this page inserted
            // is not written over it (a second add still breaks the key and fails the page).
            if (inserted.count(ch->uuid) && !syncIsAdd(*ch)) continue;
            // A partial update of an unknown row is skipped. Stored as an insert, its gaps would
            // be filled with fallback values that the service does not hold.
            if (syncIsAdd(*ch) || (syncIsUpdate(*ch) && syncIsWholeRow(table, *ch))) {
                insert(build(*ch, true));
                // Recorded even when the day-record insert chose to keep the local row, so a later
                // update of that uuid in the same page is skipped as well.
                inserted.insert(ch->uuid);
            }
        } else if (syncIsUpdate(*ch) && it->second.status == SyncStatus::applied && ch->version >= it->second.version) {
            const std::array<SqlValue, 1> key{uuidValue(ch->uuid)};
            table.update(tx, build(*ch, false), "uuid = ?", key);
        }
    }
}

}  // namespace

PendingRows SyncDao::pendingRows(Tx& tx) const {
    // All ten reads share this value and the condition below. A row in conflict is not collected,
    // nor is a pending row whose sync is switched off. The lists agree with one another only as
    // far as the caller's tx spans them all.
    const std::array<SqlValue, 1> pending{std::string("pending")};
    constexpr std::string_view where = "sync_status = ? AND enable_sync = 1";
    PendingRows out;
    out.taskProgressSituations = taskProgressSituations().select(tx, where, pending);
    out.planPackages = planPackages().select(tx, where, pending);
    out.planCategories = planCategories().select(tx, where, pending);
    out.clippingCategories = clippingCategories().select(tx, where, pending);
    out.planInfos = planInfos().select(tx, where, pending);
    out.independentTasks = independentTasks().select(tx, where, pending);
    out.globalOrders = globalOrders().select(tx, where, pending);
    out.eventsInDay = eventsInDay().select(tx, where, pending);
    out.taskProgressLogs = taskProgressLogs().select(tx, where, pending);
    out.clippingItems = clippingItems().select(tx, where, pending);
    return out;
}

Stream<std::monostate> SyncDao::watchHasPending() const {
    const std::vector<std::string_view> tables(kPendingSignalTables.begin(), kPendingSignalTables.end());
    std::function<bool(Tx&)> select = [](Tx& tx) {
        // Built on the first run and reused, since the table list is constant.
        static const std::string sql = pendingSignalSql();
        // Sized from the same constant that pendingSignalSql loops over, so text and bindings stay
        // in step when a table is added.
        const std::vector<SqlValue> params(kPendingSignalTables.size(), SqlValue(std::string("pending")));
        bool hasRow = false;
        tx.query(sql, params, [&hasRow](const ResultRow&) { hasRow = true; });
        return hasRow;
    };
    // A true result becomes an empty event and a false one nothing. Listeners learn that pending
    // rows exist, not that they have run out, and may be told repeatedly about the same rows.
    return filterMapStream(attachedDatabase().watch<bool>(tables, std::move(select)), [](const bool& hasRow) {
        return hasRow ? std::optional<std::monostate>(std::in_place) : std::nullopt;
    });
}

std::int64_t SyncDao::writeUploadResult(Tx& tx, std::string_view entity, const Uuid& uuid, std::int64_t newVersion,
                                        SyncStatus stored, std::int64_t uploadStart) const {
    const auto table = syncTableOfEntity(entity);
    if (!table) return 0;
    // Strictly before: uploadStart is taken before the rows are read, so a row stamped in that
    // same millisecond may have been written after its read and must go up again.
    const std::string sql = "UPDATE " + std::string(*table) +
                            " SET version = ?, sync_status = CASE WHEN updated_at < ? THEN ? ELSE sync_status END"
                            " WHERE uuid = ?";
    // The order follows the placeholders. With uploadStart 1000, a row updated at 999 takes the
    // stored status, while one updated at 1000 or 1200 keeps its own. Both take the new version,
    // so the next upload of the edited row starts from the version just reported.
    const std::array<SqlValue, 4> params{newVersion, uploadStart, std::string(enumName(stored)), uuidValue(uuid)};
    return tx.execute(sql, params);
}

void SyncDao::applyIncomingChanges(Tx& tx, std::span<const IncomingChange> changes) const {
    // groups[i] belongs to kChangeApplyOrder[i], and the calls below use literal indices.
    // Reordering the constant without them would hand one table's changes to another table's
    // builder. The pointers refer into `changes` and are used within this call.
    std::array<std::vector<const IncomingChange*>, kChangeApplyOrder.size()> groups;
    for (const auto& ch : changes) {
        for (std::size_t i = 0; i < kChangeApplyOrder.size(); ++i) {
            // A change whose entity matches no entry lands in no group and is dropped here without
            // an error.
            if (kChangeApplyOrder[i].entity == ch.entity) {
                groups[i].push_back(&ch);
                break;
            }
        }
    }
    // The returned function holds the table by reference, so it is meant to be used within the
    // call expression that creates it, as below.
    const auto plainInsert = [&tx](const auto& table) {
        return [&tx, &table](const auto& companion) { table.insert(tx, companion); };
    };
    // An exception from any step leaves the later tables unwritten and passes to the caller, whose
    // transaction has to undo the earlier ones.
    syncApplyTable(tx, taskProgressSituations(), groups[0], progressSituationOfChange, plainInsert(taskProgressSituations()));
    syncApplyTable(tx, planPackages(), groups[1], planPackageOfChange, plainInsert(planPackages()));
    syncApplyTable(tx, planCategories(), groups[2], planCategoryOfChange, plainInsert(planCategories()));
    syncApplyTable(tx, planInfos(), groups[3], planInfoOfChange, plainInsert(planInfos()));
    syncApplyTable(tx, independentTasks(), groups[4], independentTaskOfChange, plainInsert(independentTasks()));
    syncApplyTable(tx, globalOrders(), groups[5], globalOrderOfChange, plainInsert(globalOrders()));
    // A day record is one per date and zone: a new uuid for a day held here takes the local row
    // over, unless that row holds something this device has not sent yet (or a conflict).
    const auto& days = eventsInDay();
    syncApplyTable(tx, days, groups[6], eventsInDayOfChange, [&tx, &days](const EventsInDayCompanion& c) {
        // Both slots are set because this runs on companions built for an insert: date has a
        // fallback and a missing timezone is an explicit null. The zone goes through the converter
        // to match its stored form; an SQL null would never satisfy "timezone = ?".
        const std::array<SqlValue, 2> key{c.date.value(), EmptyTextConverter::toSql(c.timezone.value())};
        const auto held = days.selectOne(tx, "date = ? AND timezone = ?", key);
        if (!held) {
            days.insert(tx, c);
            return;
        }
        // Keeps the unsent or conflicting day and lets the rest of the page go on.
        if (held->syncStatus != SyncStatus::applied) return;
        static constexpr std::array<std::string_view, 2> target{"date", "timezone"};
        // The companion serves as both the insert and the update values, and it includes the uuid.
        // If a day is held as applied under uuid A and arrives under B, one row remains, now under
        // B with the change's values, so the key on date and zone is not broken.
        days.upsert(tx, c, target, c);
    });
    syncApplyTable(tx, taskProgressLogs(), groups[7], progressLogOfChange, plainInsert(taskProgressLogs()));
    syncApplyTable(tx, clippingCategories(), groups[8], clippingCategoryOfChange, plainInsert(clippingCategories()));
    syncApplyTable(tx, clippingItems(), groups[9], clippingItemOfChange, plainInsert(clippingItems()));
}

// Skips the status and version checks of syncApplyTable: a conflicting row at version 9 given a
// change at 7 ends applied at 7. The operation text is not looked at. As the update form of the
// builder is used, columns missing from the change mostly keep their local values.
std::int64_t SyncDao::writeCloudVersion(Tx& tx, const IncomingChange& change) const {
    const std::array<SqlValue, 1> key{uuidValue(change.uuid)};
    // The companion type differs per table, so the choice below is a chain of typed calls and not
    // a lookup by table name.
    const auto over = [&](const auto& table, auto build) { return table.update(tx, build(change, false), "uuid = ?", key); };
    if (change.entity == "taskProgressSituations") return over(taskProgressSituations(), progressSituationOfChange);
    if (change.entity == "planPackages") return over(planPackages(), planPackageOfChange);
    if (change.entity == "planCategories") return over(planCategories(), planCategoryOfChange);
    if (change.entity == "planInfos") return over(planInfos(), planInfoOfChange);
    if (change.entity == "independentTasks") return over(independentTasks(), independentTaskOfChange);
    if (change.entity == "globalOrders") return over(globalOrders(), globalOrderOfChange);
    if (change.entity == "eventsInDay") return over(eventsInDay(), eventsInDayOfChange);
    if (change.entity == "taskProgressLogs") return over(taskProgressLogs(), progressLogOfChange);
    if (change.entity == "clippingCategories") return over(clippingCategories(), clippingCategoryOfChange);
    if (change.entity == "clippingItems") return over(clippingItems(), clippingItemOfChange);
    return 0;
}

std::optional<SyncedRecordRef> SyncDao::earliestDeletedTask(Tx& tx) const {
    // The status plays no part: a deletion still waiting to be uploaded counts too. Among rows
    // with the same updated_at, which one comes first is not fixed.
    const auto rows = independentTasks().select(tx, "deleted = 1 AND enable_sync = 1", {}, "updated_at ASC", 1);
    if (rows.empty()) return std::nullopt;
    return SyncedRecordRef{"independentTasks", rows.front().uuid};
}

Task<std::optional<SyncedRecordRef>> SyncDao::earliestDeletedTask() const {
    // The function captures `this`, so the DAO must live until the returned task has finished. The
    // same holds for the other task forms below.
    co_return co_await attachedDatabase().transaction([this](Tx& tx) { return earliestDeletedTask(tx); });
}

std::int64_t SyncDao::enableSyncForAll(Tx& tx) const {
    std::int64_t changed = 0;
    // updated_at is left alone on purpose of the later step: markAllApplied compares it with the
    // upload's start, so rows switched on here still count as unchanged and can become applied.
    attachedDatabase().batch(tx, [&](Tx& t) {
        for (const auto& name : kUploadResultOrder)
            changed += t.execute("UPDATE " + std::string(name.table) +
                                 " SET enable_sync = 1, sync_status = 'pending' WHERE enable_sync = 0");
    });
    return changed;
}

Task<std::int64_t> SyncDao::enableSyncForAll() const {
    co_return co_await attachedDatabase().run([this](Tx& tx) { return enableSyncForAll(tx); });
}

std::int64_t SyncDao::markAllApplied(Tx& tx, std::int64_t unchangedBefore) const {
    std::int64_t changed = 0;
    // IS NOT is used because it also matches a null status, which a plain <> would pass over. With
    // unchangedBefore 5000, a pending row updated at 4999 becomes applied and one updated at 5000
    // stays pending.
    attachedDatabase().batch(tx, [&](Tx& t) {
        const std::array<SqlValue, 1> params{unchangedBefore};
        for (const auto& name : kUploadResultOrder)
            changed += t.execute("UPDATE " + std::string(name.table) +
                                     " SET sync_status = 'applied' WHERE enable_sync = 1"
                                     " AND sync_status IS NOT 'applied' AND updated_at < ?",
                                 params);
        // No time condition here: a row edited during the upload was still sent, so it too moves
        // from kNeverUploadedVersion to 0 and is no longer treated as new to the service, though
        // it stays pending. These writes are not added to `changed`.
        const std::array<SqlValue, 1> never{kNeverUploadedVersion};
        for (const auto& name : kUploadResultOrder)
            t.execute("UPDATE " + std::string(name.table) + " SET version = 0 WHERE version = ?", never);
    });
    return changed;
}

std::int64_t SyncDao::markApplied(Tx& tx, std::string_view entity, std::span<const Uuid> uuids) const {
    const auto table = syncTableOfEntity(entity);
    if (!table || uuids.empty()) return 0;
    // Unlike markAllApplied there is no time condition: the caller vouches for the uuids. Rows
    // already applied, with sync off or not present change nothing and are not counted.
    const std::string sql = "UPDATE " + std::string(*table) +
                            " SET sync_status = 'applied' WHERE uuid = ? AND enable_sync = 1"
                            " AND sync_status IS NOT 'applied'";
    std::int64_t changed = 0;
    for (const Uuid& u : uuids) {
        const std::array<SqlValue, 1> params{uuidValue(u)};
        changed += tx.execute(sql, params);
    }
    return changed;
}

std::int64_t SyncDao::markMissingFromDocument(Tx& tx, std::span<const DocumentUuids> document) const {
    std::int64_t changed = 0;
    for (const auto& name : kUploadResultOrder) {
        // Lists repeated for one entity are merged. With no list the set stays empty, and every
        // sync-enabled row of the table counts as missing.
        std::unordered_set<Uuid> held;
        for (const DocumentUuids& d : document)
            if (d.entity == name.entity) held.insert(d.uuids.begin(), d.uuids.end());
        std::vector<Uuid> missing;
        // The uuids are gathered first and updated after the read has ended, so the table is not
        // changed under its own cursor. With A, B and C held locally and A and C in the document,
        // B alone becomes pending and the count is 1.
        tx.query("SELECT uuid FROM " + std::string(name.table) + " WHERE enable_sync = 1", {}, [&](const ResultRow& r) {
            const SqlCell c = r.cellAt(0);
            // Uuids are stored as 16-byte blobs. A cell of any other form cannot be compared with
            // the document, so its row is left as it is.
            if (c.type != SqlType::blob || c.bytes.size() != 16) return;
            const Uuid u = Uuid::fromBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
            if (!held.contains(u)) missing.push_back(u);
        });
        const std::string sql = "UPDATE " + std::string(name.table) + " SET version = ?, sync_status = 'pending' WHERE uuid = ?";
        for (const Uuid& u : missing) {
            const std::array<SqlValue, 2> params{kNeverUploadedVersion, uuidValue(u)};
            changed += tx.execute(sql, params);
        }
    }
    return changed;
}

namespace {

// The columns of `table` among the encrypted field names, in the table's order.
std::vector<std::string> syncDecryptColumnsOf(Connection& c, std::string_view table) {
    std::vector<std::string> out;
    Statement s = c.prepare("SELECT name FROM pragma_table_info(?)");
    const std::array<SqlValue, 1> params{std::string(table)};
    s.bindAll(params);
    // One row object serves the whole loop and reads whatever row the statement stands on. The
    // name is copied because its bytes last only until the next step.
    const ResultRow row(s);
    while (s.step()) {
        const std::string name(row.cellAt(0).bytes);
        for (std::string_view n : kEncryptedColumnNames)
            if (n == name) out.push_back(name);
    }
    return out;
}

// Quoting lets a column named like an SQL keyword parse. The name itself must hold no double
// quote; callers pass names matched against kEncryptedColumnNames.
std::string syncQuoted(std::string_view column) { return "\"" + std::string(column) + "\""; }

std::int64_t syncDecryptTable(Connection& c, std::string_view table, const SyncDao::EnvelopeOpener& open) {
    const std::vector<std::string> columns = syncDecryptColumnsOf(c, table);
    // A table without such columns is left before a transaction is opened; otherwise the WHERE
    // clause would be empty as well.
    if (columns.empty()) return 0;
    std::string select = "SELECT rowid";
    std::string where;
    // LIKE ignores ASCII case in SQLite, so the query may return a few rows more than needed; the
    // exact "v1." test on each cell settles it. OR brings in a row when at least one column
    // matches.
    for (const std::string& col : columns) {
        select += ", " + syncQuoted(col);
        where += std::string(where.empty() ? "" : " OR ") + syncQuoted(col) + " LIKE 'v1.%'";
    }
    select += " FROM " + std::string(table) + " WHERE " + where;
    Tx tx(c, nullptr, Tx::Mode::transaction);
    tx.begin();
    struct Found {
        // The rowid leads back to the row without needing its uuid. `values` runs parallel to
        // `columns`, and none means leave that column alone. For columns a and b where only a
        // opens, row 7 gives {7, {text, none}} and then SET "a" = ? WHERE rowid = ?.
        std::int64_t rowid;
        std::vector<std::optional<std::string>> values;
    };
    std::vector<Found> found;
    // All matches are read and opened before the first update, so the writes cannot disturb the
    // running select. The plaintexts of one table are therefore held in memory together.
    tx.query(select, {}, [&](const ResultRow& r) {
        Found f{r.cellAt(0).integer, {}};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Cell 0 is the rowid, so column i is found at i + 1.
            const SqlCell cell = r.cellAt(static_cast<int>(i) + 1);
            if (cell.type == SqlType::text && cell.bytes.starts_with("v1."))
                f.values.push_back(open(std::string(cell.bytes)));
            else
                f.values.push_back(std::nullopt);
        }
        found.push_back(std::move(f));
    });
    std::int64_t changed = 0;
    for (const Found& f : found) {
        std::string set;
        std::vector<SqlValue> params;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!f.values[i]) continue;
            set += std::string(set.empty() ? "" : ", ") + syncQuoted(columns[i]) + " = ?";
            params.emplace_back(*f.values[i]);
        }
        // Nothing in this row could be opened: the envelopes stay stored as they are and the row
        // is not counted.
        if (set.empty()) continue;
        // Added last because its placeholder follows those of the SET list.
        params.emplace_back(f.rowid);
        tx.execute("UPDATE " + std::string(table) + " SET " + set + " WHERE rowid = ?", params);
        ++changed;
    }
    tx.commit();
    return changed;
}

}  // namespace

std::vector<std::string> SyncDao::storedEnvelopes(Tx& tx, std::size_t limit) const {
    std::vector<std::string> out;
    for (const auto& name : kUploadResultOrder) {
        std::vector<std::string> columns;
        const std::array<SqlValue, 1> table{std::string(name.table)};
        tx.query("SELECT name FROM pragma_table_info(?)", table, [&](const ResultRow& r) {
            const std::string column(r.cellAt(0).bytes);
            for (std::string_view n : kEncryptedColumnNames)
                if (n == column) columns.push_back(column);
        });
        for (const std::string& column : columns) {
            // Checked before each column is read, so a limit of 0 returns without reading a stored
            // text.
            if (out.size() >= limit) return out;
            // GLOB, not LIKE: the envelope's prefix is case-sensitive. The prefix only narrows the
            // rows read: a text that merely begins like an envelope is stepped over, so an
            // ordinary "v1.2 release notes" neither counts as sealed nor hides an envelope after it.
            Statement s = tx.prepare("SELECT " + syncQuoted(column) + " FROM " + std::string(name.table) + " WHERE " +
                                     syncQuoted(column) + " GLOB 'v1.*'");
            const ResultRow row(s);
            // The limit is tested before the step, so no row is fetched beyond the last one
            // wanted. Equal texts are not merged; each counts towards the limit.
            while (out.size() < limit && s.step()) {
                const SqlCell cell = row.cellAt(0);
                if (cell.type == SqlType::text && hasEnvelopeForm(cell.bytes)) out.emplace_back(cell.bytes);
            }
        }
    }
    return out;
}

Task<std::vector<std::string>> SyncDao::storedEnvelopes(std::size_t limit) const {
    // `limit` is captured by value because the function may run after this call has first
    // suspended.
    co_return co_await attachedDatabase().run([this, limit](Tx& tx) { return storedEnvelopes(tx, limit); });
}

// Each table commits on its own, so an error in a later table leaves the earlier ones decrypted,
// and a second run finds the envelopes that remain. The map's keys are views of constant names and
// stay valid after the call.
std::map<std::string_view, std::int64_t> SyncDao::decryptEncryptedRows(Connection& connection,
                                                                        const EnvelopeOpener& open) {
    std::map<std::string_view, std::int64_t> out;
    for (const auto& name : kUploadResultOrder) {
        const std::int64_t n = syncDecryptTable(connection, name.table, open);
        if (n > 0) out[name.table] = n;
    }
    return out;
}

}  // namespace ksv
