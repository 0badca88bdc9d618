#include "database/all_data_import.hpp"

#include <exception>
#include <limits>
#include <unordered_set>
#include <vector>

#include "database/all_data_document.hpp"
#include "database/app_database.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/user_pref_store.hpp"
#include "model/json_read.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// ---- member readers: null counts as missing ----------------------------------------------------

const Json* importMember(const Json& row, std::string_view key) { return jsonMember(row, key); }

const Json& importRequired(const Json& row, std::string_view key) { return jsonRequiredMember(row, key); }

// A JSON integer literal inside the signed 64-bit range; a real, or an integer beyond the range,
// is of the wrong kind rather than something to round or wrap.
std::int64_t importInteger(const Json& v, std::string_view key) {
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonTypeError("\"" + std::string(key) + "\" must be an integer of at most 64 bits, got " + v.dump());
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (!v.is_number_integer()) throwJsonType(key, "an integer", v);
    return v.get<std::int64_t>();
}

// Reals must carry a fraction or an exponent: an integer literal in a real member is refused.
double importReal(const Json& v, std::string_view key) {
    if (!v.is_number_float()) throwJsonType(key, "a real number", v);
    return v.get<double>();
}

std::int64_t reqInt(const Json& row, std::string_view key) { return importInteger(importRequired(row, key), key); }
std::int64_t intOr(const Json& row, std::string_view key, std::int64_t fallback) {
    const Json* v = importMember(row, key);
    return v ? importInteger(*v, key) : fallback;
}
std::optional<std::int64_t> intOrNone(const Json& row, std::string_view key) {
    const Json* v = importMember(row, key);
    if (!v) return std::nullopt;
    return importInteger(*v, key);
}
double realOr(const Json& row, std::string_view key, double fallback) {
    const Json* v = importMember(row, key);
    return v ? importReal(*v, key) : fallback;
}
std::optional<double> realOrNone(const Json& row, std::string_view key) {
    const Json* v = importMember(row, key);
    if (!v) return std::nullopt;
    return importReal(*v, key);
}
std::string reqText(const Json& row, std::string_view key) { return jsonToString(importRequired(row, key), key); }
std::string textOr(const Json& row, std::string_view key, std::string_view fallback) {
    const Json* v = importMember(row, key);
    return v ? jsonToString(*v, key) : std::string(fallback);
}
std::optional<std::string> textOrNone(const Json& row, std::string_view key) { return jsonOptionalText(row, key); }
bool reqBool(const Json& row, std::string_view key) { return jsonToBool(importRequired(row, key), key); }
bool boolOr(const Json& row, std::string_view key, bool fallback) {
    const Json* v = importMember(row, key);
    return v ? jsonToBool(*v, key) : fallback;
}

// An integer or a text of a decimal integer; none for any other kind. A text that is no integer
// (or does not fit 64 bits) is a FormatError.
std::optional<std::int64_t> timeOrNone(const Json& row, std::string_view key) {
    const Json* v = importMember(row, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return importInteger(*v, key);
    if (v->is_string()) {
        const auto& text = v->get_ref<const std::string&>();
        if (auto n = parseInteger(text)) return n;
        throw FormatError("\"" + std::string(key) + "\" is not an integer: " + text);
    }
    return std::nullopt;
}

// A reference: a uuid text, none for anything else, and none for the texts "" and "null", which
// name no row.
std::optional<Uuid> refOrNone(const Json& row, std::string_view key) {
    const Json* v = importMember(row, key);
    if (!v) return std::nullopt;
    auto u = uuidFromJsonOrNull(*v);
    if (u && u->isZero()) return std::nullopt;
    return u;
}

// The row's key: a fresh uuid where the object gives none, so two such rows never overwrite
// each other.
Uuid rowKey(const Json& row) {
    if (auto u = refOrNone(row, "uuid")) return *u;
    return Uuid::generate();
}

template <typename Companion>
void readSyncColumns(Companion& c, const Json& row, bool stampMissingTimes) {
    jsonRequireObject(row, "row");
    c.uuid = rowKey(row);
    if (auto t = timeOrNone(row, "updated_at"))
        c.updatedAt = *t;
    else if (stampMissingTimes)
        c.updatedAt = nowEpochMs();
    if (auto t = timeOrNone(row, "created_at"))
        c.createdAt = *t;
    else if (stampMissingTimes)
        c.createdAt = nowEpochMs();
    c.version = intOr(row, "version", 0);
    SyncStatus status = SyncStatus::applied;
    if (const Json* s = importMember(row, "sync_status"); s && s->is_string())
        status = enumByName<SyncStatus>(s->get_ref<const std::string&>()).value_or(SyncStatus::applied);
    c.syncStatus = status;
    c.lastModifiedBy = textOr(row, "last_modified_by", "");
    c.enableSync = boolOr(row, "enable_sync", false);
}

// A text member that keeps one of the known texts and falls back otherwise, whatever its kind.
std::string oneOf(const Json& row, std::string_view key, std::initializer_list<std::string_view> known,
                  std::string_view fallback) {
    if (const Json* v = importMember(row, key); v && v->is_string()) {
        const auto& text = v->get_ref<const std::string&>();
        for (auto k : known)
            if (k == text) return text;
    }
    return std::string(fallback);
}

// ---- writing -----------------------------------------------------------------------------------

// INSERT of the present columns (absent times get the time of this insert), and on a uuid that
// is taken, an UPDATE of exactly those columns: absent ones keep their stored values, and a
// clash on another unique key fails instead of silently deleting the row that holds it.
template <typename TableT>
void upsertPresent(Tx& tx, const TableT& table, const typename TableT::Companion& comp) {
    SqlColumns values = TableT::columnValues(comp);
    std::string names, marks, sets;
    std::vector<SqlValue> params;
    params.reserve(values.size() + 2);
    for (const auto& col : table.columns()) {
        const SqlValue* v = values.find(col.name);
        SqlValue stamp;
        if (!v) {
            if (!col.clientNow) continue;
            stamp = nowEpochMs();
            v = &stamp;
        } else if (col.name != "uuid") {
            sets += (sets.empty() ? "" : ", ") + std::string("\"") + std::string(col.name) + "\" = excluded.\"" +
                    std::string(col.name) + "\"";
        }
        names += (names.empty() ? "\"" : ", \"") + std::string(col.name) + "\"";
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(*v);
    }
    std::string sql = "INSERT INTO \"" + std::string(table.actualName()) + "\" (" + names + ") VALUES (" + marks +
                      ") ON CONFLICT (\"uuid\") DO " + (sets.empty() ? std::string("NOTHING") : "UPDATE SET " + sets);
    tx.execute(sql, params);
}

template <typename TableT, typename Companion>
void upsertAll(Tx& tx, const TableT& table, const std::vector<Companion>& rows) {
    for (const auto& c : rows) upsertPresent(tx, table, c);
    if (!rows.empty()) tx.report({table.actualName(), UpdateKind::inserted});
}

// ---- the converted document --------------------------------------------------------------------

// A progress log whose conversion is kept, or its error: the error only counts when the entry's
// account exists once the accounts are written, since entries of unknown accounts are dropped.
struct ImportLogEntry {
    Uuid progressId;
    std::optional<TaskProgressLogsCompanion> row;
    std::exception_ptr error;
};

struct ImportPreference {
    std::string key;
    std::optional<PreferenceStore::StringList> items;  // none: remove the list
    UserPrefMeta meta;
};

struct ImportPlan {
    std::optional<std::vector<EventsInDayCompanion>> events;  // none: the section is absent
    std::vector<PlanPackagesCompanion> packages;
    std::vector<PlanCategoriesCompanion> categories;
    std::vector<TaskProgressSituationsCompanion> situations;
    std::vector<ImportLogEntry> logs;
    std::vector<PlanInfosCompanion> plans;
    std::vector<IndependentTasksCompanion> tasks;
    std::vector<GlobalOrdersCompanion> orders;
    std::vector<ClippingCategoriesCompanion> clippingCategories;
    std::vector<ClippingItemsCompanion> clippingItems;
    std::vector<ImportPreference> preferences;
};

// The elements of one section, each a row object; an error names the section and the place.
template <typename F>
void forEachRowObject(const Json& document, std::string_view section, F&& f) {
    auto it = document.find(section);
    if (it == document.end() || !it->is_array()) return;
    std::size_t index = 0;
    for (const auto& element : *it) {
        const std::string where = std::string(section) + "[" + std::to_string(index++) + "]: ";
        try {
            if (!element.is_object()) throwJsonType("row", "an object", element);
            f(element);
        } catch (const JsonTypeError& e) {
            throw JsonTypeError(where + e.what());
        } catch (const FormatError& e) {
            throw FormatError(where + e.what());
        } catch (const ArgumentError& e) {
            throw ArgumentError(where + e.what());
        }
    }
}

template <typename Companion, typename Convert>
std::vector<Companion> convertSection(const Json& document, std::string_view section, Convert convert) {
    std::vector<Companion> out;
    if (auto it = document.find(section); it != document.end() && it->is_array()) out.reserve(it->size());
    forEachRowObject(document, section, [&](const Json& row) {
        if constexpr (std::is_same_v<decltype(convert(row)), std::optional<Companion>>) {
            if (auto c = convert(row)) out.push_back(std::move(*c));
        } else {
            out.push_back(convert(row));
        }
    });
    return out;
}

std::int64_t preferenceTime(const Json& entry, std::string_view key) {
    if (auto t = timeOrNone(entry, key)) return *t;
    return nowEpochMs();
}

std::vector<ImportPreference> convertPreferences(const Json& document) {
    std::vector<ImportPreference> out;
    forEachRowObject(document, "userPreferences", [&](const Json& entry) {
        const auto key = textOrNone(entry, "key");
        if (!key || !isSyncedPreferenceKey(*key)) return;
        const bool deleted = boolOr(entry, "deleted", false);
        const auto value = textOrNone(entry, "value");
        ImportPreference p;
        p.key = *key;
        if (!deleted) {
            if (!value) return;
            const Json decoded = parseJsonBounded(*value);
            if (!decoded.is_array()) return;
            PreferenceStore::StringList items;
            for (const auto& e : decoded) items.push_back(e.is_string() ? e.get<std::string>() : e.dump());
            p.items = std::move(items);
        }
        p.meta.uuid = rowKey(entry);
        p.meta.updatedAt = preferenceTime(entry, "updated_at");
        p.meta.createdAt = preferenceTime(entry, "created_at");
        const Json* version = importMember(entry, "version");
        p.meta.version = version && version->is_number_integer() ? importInteger(*version, "version") : 0;
        p.meta.syncStatus = SyncStatus::applied;
        p.meta.lastModifiedBy = textOr(entry, "last_modified_by", "");
        p.meta.enableSync = boolOr(entry, "enable_sync", true);
        p.meta.deleted = deleted;
        out.push_back(std::move(p));
    });
    return out;
}

ImportPlan convertDocument(const Json& document, bool withPreferences) {
    ImportPlan plan;
    if (auto it = document.find("eventsInDay"); it != document.end() && it->is_array())
        plan.events = convertSection<EventsInDayCompanion>(document, "eventsInDay", eventsInDayFromPortableRow);
    plan.packages = convertSection<PlanPackagesCompanion>(document, "planPackages", planPackageFromPortableRow);
    plan.categories = convertSection<PlanCategoriesCompanion>(document, "planCategories", planCategoryFromPortableRow);
    plan.situations = convertSection<TaskProgressSituationsCompanion>(document, "taskProgressSituations",
                                                                      progressSituationFromPortableRow);
    forEachRowObject(document, "taskProgressLogs", [&](const Json& row) {
        const auto account = refOrNone(row, "progress_id");
        if (!account) return;
        ImportLogEntry entry{*account, std::nullopt, nullptr};
        try {
            entry.row = progressLogFromPortableRow(row);
        } catch (...) {
            entry.error = std::current_exception();
        }
        plan.logs.push_back(std::move(entry));
    });
    plan.plans = convertSection<PlanInfosCompanion>(document, "planInfos", planInfoFromPortableRow);
    plan.tasks = convertSection<IndependentTasksCompanion>(document, "independentTasks", independentTaskFromPortableRow);
    plan.orders = convertSection<GlobalOrdersCompanion>(document, "globalOrders", globalOrderFromPortableRow);
    plan.clippingCategories = convertSection<ClippingCategoriesCompanion>(document, "clippingCategories",
                                                                          clippingCategoryFromPortableRow);
    plan.clippingItems =
        convertSection<ClippingItemsCompanion>(document, "clippingItems", clippingItemFromPortableRow);
    if (withPreferences) plan.preferences = convertPreferences(document);
    return plan;
}

void writeEvents(Tx& tx, const EventsInDayTable& table, const std::vector<EventsInDayCompanion>& rows) {
    // Only the days the document names are replaced: removing every other day mark would make
    // the generator produce those days' tasks a second time. A stored row under one of the
    // document's uuids is replaced too, whatever its day.
    for (const auto& c : rows) {
        const SqlColumns values = EventsInDayTable::columnValues(c);
        const std::vector<SqlValue> day{*values.find("date"), *values.find("timezone")};
        table.deleteWhere(tx, "\"date\" = ? AND \"timezone\" = ?", day);
        const std::vector<SqlValue> key{*values.find("uuid")};
        table.deleteWhere(tx, "\"uuid\" = ?", key);
    }
    for (const auto& c : rows) table.insert(tx, c);
}

std::unordered_set<Uuid> storedAccounts(Tx& tx) {
    std::unordered_set<Uuid> out;
    tx.query("SELECT \"uuid\" FROM \"task_progress_situations\"", {}, [&](const ResultRow& r) {
        const SqlCell c = r.cellAt(0);
        if (c.type == SqlType::blob && c.bytes.size() == 16)
            out.insert(Uuid::fromBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    });
    return out;
}

void writeDocument(Tx& tx, AppDatabase& db, const ImportPlan& plan) {
    if (plan.events) writeEvents(tx, db.eventsInDay(), *plan.events);
    upsertAll(tx, db.planPackages(), plan.packages);
    upsertAll(tx, db.planCategories(), plan.categories);
    upsertAll(tx, db.taskProgressSituations(), plan.situations);
    const std::unordered_set<Uuid> accounts = storedAccounts(tx);
    std::vector<TaskProgressLogsCompanion> logs;
    for (const auto& entry : plan.logs) {
        if (!accounts.contains(entry.progressId)) continue;
        if (entry.error) std::rethrow_exception(entry.error);
        logs.push_back(*entry.row);
    }
    upsertAll(tx, db.taskProgressLogs(), logs);
    upsertAll(tx, db.planInfos(), plan.plans);
    upsertAll(tx, db.independentTasks(), plan.tasks);
    upsertAll(tx, db.globalOrders(), plan.orders);
    upsertAll(tx, db.clippingCategories(), plan.clippingCategories);
    upsertAll(tx, db.clippingItems(), plan.clippingItems);
}

}  // namespace

// ---- companions --------------------------------------------------------------------------------

EventsInDayCompanion eventsInDayFromPortableRow(const Json& row) {
    EventsInDayCompanion c;
    readSyncColumns(c, row, false);
    c.date = reqText(row, "date");
    c.timezone = textOrNone(row, "timezone");
    c.planIsUpdated = reqBool(row, "plan_is_updated");
    return c;
}

PlanPackagesCompanion planPackageFromPortableRow(const Json& row) {
    PlanPackagesCompanion c;
    readSyncColumns(c, row, false);
    c.name = textOr(row, "name", "");
    c.description = textOr(row, "description", "");
    c.formatVersion = intOr(row, "format_version", 1);
    c.packageVersion = textOr(row, "package_version", "0.0.0");
    c.author = textOr(row, "author", "");
    c.idempotent = boolOr(row, "idempotent", true);
    c.variablesJson = textOr(row, "variables_json", "[]");
    c.plansJson = textOr(row, "plans_json", "[]");
    c.publicTagsJson = textOr(row, "public_tags_json", "[]");
    c.seq = intOr(row, "seq", 0);
    c.deleted = boolOr(row, "deleted", false);
    return c;
}

PlanCategoriesCompanion planCategoryFromPortableRow(const Json& row) {
    PlanCategoriesCompanion c;
    readSyncColumns(c, row, false);
    c.name = reqText(row, "name");
    c.desc = reqText(row, "desc");
    c.seq = reqInt(row, "seq");
    c.closed = reqBool(row, "closed");
    c.deleted = boolOr(row, "deleted", false);
    c.planPackId = refOrNone(row, "plan_pack_id");
    c.variablesJson = textOr(row, "variables_json", "{}");
    return c;
}

TaskProgressSituationsCompanion progressSituationFromPortableRow(const Json& row) {
    TaskProgressSituationsCompanion c;
    readSyncColumns(c, row, false);
    c.name = reqText(row, "name");
    c.desc = reqText(row, "desc");
    c.duration = reqInt(row, "duration");
    c.times = reqInt(row, "times");
    c.intValue = intOrNone(row, "int_value");
    c.floatValue = realOrNone(row, "float_value");
    c.intSum = intOr(row, "int_sum", 0);
    c.floatSum = realOr(row, "float_sum", 0.0);
    c.durationSum = intOr(row, "duration_sum", 0);
    c.timesSum = intOr(row, "times_sum", 0);
    c.unit = textOrNone(row, "unit");
    c.mode = oneOf(row, "mode", {"time", "custom_int", "custom_float", "count"}, "time");
    c.direction = oneOf(row, "direction", {"reverse", "forward"}, "reverse");
    c.seq = reqInt(row, "seq");
    c.deleted = boolOr(row, "deleted", false);
    return c;
}

std::optional<TaskProgressLogsCompanion> progressLogFromPortableRow(const Json& row) {
    jsonRequireObject(row, "row");
    const auto account = refOrNone(row, "progress_id");
    if (!account) return std::nullopt;
    TaskProgressLogsCompanion c;
    readSyncColumns(c, row, true);
    c.progressId = *account;
    c.delta4duration = reqInt(row, "delta4duration");
    c.delta4int = intOrNone(row, "delta4int");
    c.delta4float = realOrNone(row, "delta4float");
    c.delta4times = intOr(row, "delta4times", 0);
    std::optional<std::string_view> reason;
    if (const Json* r = importMember(row, "reason"); r && r->is_string()) reason = r->get_ref<const std::string&>();
    c.reason = std::string(enumName(progressLogReasonFromStored(reason)));
    c.revertedLogId = refOrNone(row, "reverted_log_id");
    c.relatedTaskId = refOrNone(row, "related_task_id");
    return c;
}

PlanInfosCompanion planInfoFromPortableRow(const Json& row) {
    PlanInfosCompanion c;
    readSyncColumns(c, row, false);
    c.timezone = textOrNone(row, "timezone");
    c.seq = reqInt(row, "seq");
    c.json = reqText(row, "json");
    c.tagsJoined = reqText(row, "tags_joined");
    c.category = refOrNone(row, "category");
    c.off = boolOr(row, "off", false);
    c.deleted = boolOr(row, "deleted", false);
    c.comment = reqText(row, "comment");
    c.packPlanPath = textOr(row, "pack_plan_path", "");
    c.progressId = refOrNone(row, "progress_id");
    c.parentId = refOrNone(row, "parent_id");
    c.pgReason = textOr(row, "pg_reason", "planned");
    return c;
}

IndependentTasksCompanion independentTaskFromPortableRow(const Json& row) {
    IndependentTasksCompanion c;
    readSyncColumns(c, row, false);
    c.timezone = textOrNone(row, "timezone");
    c.timeType = reqText(row, "time_type");
    c.startAtUtc = timeOrNone(row, "start_at_utc").value_or(0);
    c.localDate = textOrNone(row, "local_date");
    c.localTime = textOrNone(row, "local_time");
    c.planPk = refOrNone(row, "plan_pk");
    c.seq = reqInt(row, "seq");
    c.content = reqText(row, "content");
    c.assign = reqText(row, "assign");
    std::optional<std::string> style;
    if (const Json* s = importMember(row, "style"); s && s->is_string() && !s->get_ref<const std::string&>().empty())
        style = s->get<std::string>();
    c.style = style;
    c.tagsJoined = reqText(row, "tags_joined");
    c.done = reqBool(row, "done");
    c.deleted = boolOr(row, "deleted", false);
    c.progressId = refOrNone(row, "progress_id");
    c.parentId = refOrNone(row, "parent_id");
    c.completedAt = timeOrNone(row, "completed_at");
    c.pgReason = textOr(row, "pg_reason", "proposed");
    return c;
}

std::optional<GlobalOrdersCompanion> globalOrderFromPortableRow(const Json& row) {
    jsonRequireObject(row, "row");
    const auto entity = refOrNone(row, "entity_uuid");
    if (!entity) return std::nullopt;
    GlobalOrdersCompanion c;
    readSyncColumns(c, row, false);
    TaskType type = TaskType::task;
    if (const Json* t = importMember(row, "entity_type"); t && t->is_string() && *t == "pTask") type = TaskType::pTask;
    c.entityType = type;
    c.entityUuid = *entity;
    c.seq = reqInt(row, "seq");
    return c;
}

ClippingCategoriesCompanion clippingCategoryFromPortableRow(const Json& row) {
    ClippingCategoriesCompanion c;
    readSyncColumns(c, row, false);
    c.name = textOr(row, "name", "");
    c.rules = textOr(row, "rules", "[]");
    c.dedup = boolOr(row, "dedup", true);
    c.shouldProcess = boolOr(row, "should_process", true);
    c.seq = intOr(row, "seq", 1);
    c.deleted = boolOr(row, "deleted", false);
    return c;
}

ClippingItemsCompanion clippingItemFromPortableRow(const Json& row) {
    ClippingItemsCompanion c;
    readSyncColumns(c, row, false);
    c.content = textOr(row, "content", "");
    c.number = intOr(row, "number", 1);
    c.used = intOr(row, "used", 0);
    c.categoryId = refOrNone(row, "category_id");
    c.processedStatus = textOr(row, "processed_status", "unprocessed");
    c.info = textOr(row, "info", "{}");
    c.seq = intOr(row, "seq", 1);
    c.deleted = boolOr(row, "deleted", false);
    return c;
}

// ---- the import --------------------------------------------------------------------------------

Task<void> importAllData(AppDatabase& database, Json document, UserPrefStore* preferences) {
    jsonRequireObject(document, "The all-data document");
    // Everything is read and converted before the first statement, so a bad member costs no
    // work and leaves nothing behind.
    const ImportPlan plan = convertDocument(document, preferences != nullptr);
    auto write = [&database, &plan](Tx& tx) { writeDocument(tx, database, plan); };
    co_await database.batch(write);
    // The preferences leave the database's transaction; they are written once it committed.
    if (!preferences) co_return;
    bool applied = false;
    for (const auto& p : plan.preferences) {
        if (!preferences->applyValue(p.key, p.items ? std::optional<std::string>(Json(*p.items).dump()) : std::nullopt,
                                     !p.items))
            continue;
        co_await preferences->writeMeta(p.key, p.meta);
        applied = true;
    }
    if (applied) preferences->notify(UserPrefChange::applied);
}

}  // namespace ksv
