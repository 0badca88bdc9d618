/*
 * Turns the sync service's JSON for one record into a domain record, and writes such a record over
 * the local row with the same uuid. Reading fills a plain row struct with type-checked values and
 * defaults, passes it through the table's row reader, then sets times and sync fields on the
 * result. Writing builds an update companion from the record, puts received texts and local values
 * where the record's own would be wrong, and stamps the sync fields last. The kinds' names come
 * from one table, while the kind of a record comes from its position in the variant. Sealed values
 * can be read and counted, but a record that holds them is refused for writing.
 */
#include "sync/cloud_record.hpp"

#include <array>
#include <cmath>

#include "database/app_database.hpp"
#include "database/clipping_rows.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/plan_rows.hpp"
#include "database/progress_rows.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "database/task_rows.hpp"
#include "model/json_read.hpp"
#include "platform/errors.hpp"
#include "platform/texts.hpp"
#include "sync/sec_helper.hpp"

namespace ksv {

namespace {

// The views point at string literals, so the names handed out by the lookups below stay valid for
// the whole run and can be kept without copying.
struct CloudKindNames {
    SyncRecordType type;
    std::string_view entity;
    std::string_view route;
    std::string_view table;
};

// Rows are found by their type or route, so their order here is free. A kind without a row makes
// the three name lookups throw.
constexpr std::array<CloudKindNames, 6> kCloudKinds{{
    {SyncRecordType::planCatg, "planCategories", "catg", "plan_categories"},
    {SyncRecordType::plan, "planInfos", "plan", "plan_infos"},
    {SyncRecordType::task, "independentTasks", "task", "independent_tasks"},
    {SyncRecordType::progress, "taskProgressSituations", "progress", "task_progress_situations"},
    {SyncRecordType::clipping, "clippingItems", "clipping", "clipping_items"},
    {SyncRecordType::planPack, "planPackages", "planPack", "plan_packages"},
}};

// Throws rather than returning a default, so a kind without a row, or a number cast to the enum,
// cannot be taken for some other table.
const CloudKindNames& cloudKind(SyncRecordType type) {
    for (const auto& k : kCloudKinds)
        if (k.type == type) return k;
    throw ArgumentError("Unsupported entity type");
}

// 100,000,000 days of 86,400,000 ms each. It lies below 2^53, so a double holds it exactly and
// even a value one millisecond beyond it is told apart.
constexpr double kMaxEpochMs = 8'640'000'000'000'000.0;

// The service's data by the kinds of value the record takes. Absent and null are the same; a
// value of another JSON type is a JsonTypeError naming its key.
class CloudData {
public:
    // Keeps a pointer into the caller's JSON, which must outlive the reader. Data that is not an
    // object leaves the pointer null, so every key reads as absent and the record is built from
    // defaults instead of failing.
    explicit CloudData(const SyncJson& data) : data_(data.is_object() ? &data : nullptr) {}

    // The typed readers below all fetch through here, which is what makes null and absent equal
    // for them. The result points into the caller's JSON.
    const SyncJson* member(std::string_view key) const {
        if (!data_) return nullptr;
        const SyncJson* v = jsonMember(*data_, key);
        return v && !v->is_null() ? v : nullptr;
    }
    // The fallback covers only an absent or null key. A present "" stays "", even where the
    // caller's fallback is "{}".
    std::string text(std::string_view key, std::string_view fallback = "") const {
        const SyncJson* v = member(key);
        return v ? jsonToString(*v, key) : std::string(fallback);
    }
    // For columns that may be null: it keeps "no value" apart from an empty text, which text()
    // with its default cannot do.
    std::optional<std::string> optionalText(std::string_view key) const {
        const SyncJson* v = member(key);
        if (!v) return std::nullopt;
        return jsonToString(*v, key);
    }
    // Numbers are truncated.
    std::optional<std::int64_t> optionalInteger(std::string_view key) const {
        const SyncJson* v = member(key);
        if (!v) return std::nullopt;
        // Integers do not pass through a double, which would lose digits above 2^53:
        // 9007199254740993 would come back as 9007199254740992. Only numbers with a fraction or
        // exponent take the path below, where 2.9 gives 2 and -2.9 gives -2.
        if (v->is_number_integer() || v->is_number_unsigned()) return jsonToIntegerLiteral(*v, key);
        return truncated(jsonToDouble(*v, key), key);
    }
    std::int64_t integer(std::string_view key, std::int64_t fallback) const {
        return optionalInteger(key).value_or(fallback);
    }
    std::optional<double> optionalReal(std::string_view key) const {
        const SyncJson* v = member(key);
        if (!v) return std::nullopt;
        return jsonToDouble(*v, key);
    }
    bool flag(std::string_view key, bool fallback) const {
        const SyncJson* v = member(key);
        return v ? jsonToBool(*v, key) : fallback;
    }
    // Uuid keys: a text is standard base64 ("" and "null" give the zero uuid); anything else none.
    std::optional<Uuid> uuid(std::string_view key) const {
        const SyncJson* v = member(key);
        return v ? uuidFromJsonOrNull(*v) : std::nullopt;
    }
    // Epoch milliseconds; any value that is no number gives no time.
    std::optional<std::int64_t> time(std::string_view key) const {
        const SyncJson* v = member(key);
        if (!v || !v->is_number()) return std::nullopt;
        const double ms = v->get<double>();
        // Written as a negated <= so that NaN, for which every comparison is false, is refused
        // too. The check comes before both conversions, because casting a double outside the
        // integer's range is undefined.
        if (!(std::fabs(ms) <= kMaxEpochMs))
            throw ArgumentError("millisecondsSinceEpoch out of range: " + v->dump());
        if (v->is_number_integer()) return v->get<std::int64_t>();
        return static_cast<std::int64_t>(std::trunc(ms));
    }
    // Inherits the two outcomes of time(): a value that is no number gives none, while a number
    // out of range still throws.
    std::optional<DateTime> dateTime(std::string_view key) const {
        const auto ms = time(key);
        if (!ms) return std::nullopt;
        return DateTime::fromEpochMillis(*ms);
    }
    SyncModel sync() const {
        // A sync_status in the data is ignored. A missing version counts as 0 and a missing
        // enable_sync as true.
        return SyncModel{integer("version", 0), SyncStatus::applied, text("last_modified_by"), flag("enable_sync", true)};
    }

private:
    // The bound sits just under 2^63 (about 9.223e18), so the cast cannot overflow. The few values
    // between the two, such as 9.21e18, are refused although they would fit.
    static std::int64_t truncated(double value, std::string_view key) {
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
            throw JsonTypeError(std::string(key) + ": the number is out of range");
        return static_cast<std::int64_t>(std::trunc(value));
    }

    const SyncJson* data_;
};

// The created time of records whose cloud data lacks one; it is never written back or shown.
DateTime cloudPlaceholderCreatedAt() { return DateTime::fromEpochMillis(0, true); }

// Keeps a missing time missing, so that stampCloudSync can tell it from a real time of 0 and put
// the current time in its place.
std::optional<std::int64_t> cloudEpochMsOf(const std::optional<DateTime>& t) {
    if (!t) return std::nullopt;
    return t->millisecondsSinceEpoch();
}

// Call it after the companion is otherwise complete, so these values win over whatever the
// companion was built with. It is a template because the companions share these field names but
// are different types.
template <typename Companion, typename Record>
void stampCloudSync(Companion& c, const Record& record, std::optional<std::int64_t> updatedAt) {
    c.syncStatus = SyncStatus::applied;
    c.version = record.sync.version;
    c.lastModifiedBy = record.sync.lastModifiedBy;
    c.enableSync = record.sync.enableSync;
    c.updatedAt = updatedAt.value_or(nowEpochMs());
}

// A text column the cloud data gives as received; the companion's value stays otherwise.
template <typename Slot>
void cloudKeepReceivedText(Slot& slot, const SyncJson& data, std::string_view key) {
    // Reads the JSON as received instead of the parsed record, since text rebuilt from the record
    // could lack parts the model does not hold. An absent, null or non-text value leaves the slot
    // alone.
    const SyncJson* v = data.is_object() ? jsonMember(data, key) : nullptr;
    if (v && v->is_string()) slot = v->get<std::string>();
}

// Returns the number of rows the update touched, which is 0 when the uuid is not stored. Nothing
// is inserted in that case.
template <typename TableT, typename Companion>
std::int64_t cloudUpdateByUuid(Tx& tx, const TableT& table, const Companion& c, const Uuid& uuid) {
    const std::array<SqlValue, 1> key{uuidValue(uuid)};
    return table.update(tx, c, "uuid = ?", key);
}

}  // namespace

std::string_view entityNameOf(SyncRecordType type) { return cloudKind(type).entity; }
std::string_view tableNameOf(SyncRecordType type) { return cloudKind(type).table; }
std::string_view routeTypeOf(SyncRecordType type) { return cloudKind(type).route; }

// An unknown text is an ordinary outcome here and gives none, where cloudKind throws. The match is
// exact: "planPack" is found, "planpack" is not.
std::optional<SyncRecordType> syncRecordTypeFromRoute(std::string_view routeType) {
    for (const auto& k : kCloudKinds)
        if (k.route == routeType) return k.type;
    return std::nullopt;
}

// Works only while the variant lists its alternatives in the order of the enum: Plan has index 1
// and SyncRecordType::plan is 1. A new kind must go to the same position in both, or records are
// reported under another kind.
SyncRecordType recordTypeOf(const CloudRecord& record) {
    return static_cast<SyncRecordType>(record.index());
}

// The data's times are not read for a category, which is why applyCloudToLocal stamps its row with
// the current time.
PlanCatg planCatgFromCloudJson(const SyncJson& data, const Uuid& uuid) {
    const CloudData d(data);
    PlanCategory row;
    row.uuid = uuid;
    row.name = d.text("name");
    row.desc = d.text("desc");
    row.seq = d.integer("seq", 0);
    row.closed = d.flag("closed", false);
    row.deleted = d.flag("deleted", false);
    row.planPackId = d.uuid("plan_pack_id");
    row.variablesJson = d.text("variables_json", "{}");
    PlanCatg category = planCatgFromRow(row);
    // Set after the row reader has run: the row above was given no sync values, so whatever the
    // reader made of them is replaced here.
    category.sync = d.sync();
    return category;
}

Plan planFromCloudJson(const SyncJson& data, const Uuid& uuid) {
    const CloudData d(data);
    PlanInfo row;
    row.uuid = uuid;
    row.json = d.text("json");
    row.seq = d.integer("seq", 0);
    row.category = d.uuid("category");
    row.parentId = d.uuid("parent_id");
    row.progressId = d.uuid("progress_id");
    // Only the exact text "proposed" is kept. A missing or unknown reason becomes "planned", so
    // the row reader meets just these two values.
    row.pgReason = d.text("pg_reason") == "proposed" ? "proposed" : "planned";
    row.deleted = d.flag("deleted", false);
    const std::optional<std::string> zone = d.optionalText("timezone");
    // An empty zone counts as no zone, so the row reader gets either a non-empty name or nothing.
    row.timezone = zone && !zone->empty() ? zone : std::nullopt;
    row.packPlanPath = d.text("pack_plan_path");
    Plan plan = planFromRow(row);
    // The times go straight onto the record, because the row was never given them and the reader's
    // result for them would not come from the cloud.
    plan.updatedAt = d.dateTime("updated_at");
    plan.createdAt = d.dateTime("created_at").value_or(cloudPlaceholderCreatedAt());
    plan.sync = d.sync();
    return plan;
}

TaskModel taskFromCloudJson(const SyncJson& data, const Uuid& uuid) {
    const CloudData d(data);
    IndependentTask row;
    row.uuid = uuid;
    row.planPk = d.uuid("plan_pk");
    row.parentId = d.uuid("parent_id");
    row.progressId = d.uuid("progress_id");
    row.pgReason = d.text("pg_reason") == "proposed" ? "proposed" : "planned";
    row.content = d.text("content");
    const std::optional<std::string> zone = d.optionalText("timezone");
    row.timezone = zone && !zone->empty() ? zone : std::nullopt;
    row.timeType = d.text("time_type");
    // A missing start becomes 0, while the local date and time keep their absence. The row reader
    // therefore sees "no local date" as such but cannot tell a missing start from the epoch.
    row.startAtUtc = d.integer("start_at_utc", 0);
    row.localDate = d.optionalText("local_date");
    row.localTime = d.optionalText("local_time");
    row.style = d.optionalText("style");
    row.assign = d.text("assign", "{}");
    row.seq = d.integer("seq", 0);
    row.done = d.flag("done", false);
    row.deleted = d.flag("deleted", false);
    row.completedAt = d.time("completed_at");
    row.tagsJoined = d.text("tags_joined");
    TaskModel task = taskFromRow(row);
    task.updatedAt = d.dateTime("updated_at");
    task.createdAt = d.dateTime("created_at").value_or(cloudPlaceholderCreatedAt());
    // An id of this machine cannot come from the cloud, so the record carries none until
    // applyCloudToLocal copies the local row's id in.
    task.notificationId.reset();
    task.sync = d.sync();
    return task;
}

ProgressDebtModel progressFromCloudJson(const SyncJson& data, const Uuid& uuid) {
    const CloudData d(data);
    TaskProgressSituation row;
    row.uuid = uuid;
    row.name = d.text("name");
    row.desc = d.text("desc");
    row.duration = d.integer("duration", 0);
    row.unit = d.optionalText("unit");
    row.mode = d.text("mode", "time");
    // The two values may be missing and stay so, while the counters and sums below fall back to 0
    // and are usable as numbers at once.
    row.intValue = d.optionalInteger("int_value");
    row.floatValue = d.optionalReal("float_value");
    row.direction = d.text("direction", "reverse");
    row.seq = d.integer("seq", 0);
    row.deleted = d.flag("deleted", false);
    row.times = d.integer("times", 0);
    row.intSum = d.integer("int_sum", 0);
    row.floatSum = d.optionalReal("float_sum").value_or(0.0);
    row.durationSum = d.integer("duration_sum", 0);
    row.timesSum = d.integer("times_sum", 0);
    ProgressDebtModel account = progressDebtFromRow(row);
    account.createdAt = d.dateTime("created_at");
    account.updatedAt = d.dateTime("updated_at");
    account.sync = d.sync();
    return account;
}

Clipping clippingFromCloudJson(const SyncJson& data, const Uuid& uuid) {
    const CloudData d(data);
    ClippingItem row;
    row.uuid = uuid;
    row.categoryId = d.uuid("category_id");
    row.content = d.text("content");
    // The number and the seq of a clipping start at 1 when missing, unlike the used count and the
    // seq of the other kinds, which start at 0.
    row.number = d.integer("number", 1);
    row.used = d.integer("used", 0);
    row.seq = d.integer("seq", 1);
    row.deleted = d.flag("deleted", false);
    row.processedStatus = d.text("processed_status", "unprocessed");
    row.info = d.text("info", "{}");
    Clipping clipping = clippingFromRow(row);
    clipping.createdAt = d.dateTime("created_at");
    clipping.updatedAt = d.dateTime("updated_at");
    clipping.sync = d.sync();
    return clipping;
}

PlanPack planPackFromCloudJson(const SyncJson& data, const Uuid& uuid) {
    const CloudData d(data);
    PlanPackage row;
    row.uuid = uuid;
    row.name = d.text("name");
    row.description = d.text("description");
    row.formatVersion = d.integer("format_version", 1);
    row.packageVersion = d.text("package_version", "0.0.0");
    row.author = d.text("author");
    row.idempotent = d.flag("idempotent", true);
    // These three texts go through the row reader to fill the record, yet the stored columns are
    // later written from the received JSON by applyCloudToLocal.
    row.variablesJson = d.text("variables_json");
    row.plansJson = d.text("plans_json");
    row.publicTagsJson = d.text("public_tags_json");
    row.seq = d.integer("seq", 0);
    row.deleted = d.flag("deleted", false);
    PlanPack pack = planPackFromRow(row);
    pack.createdAt = d.dateTime("created_at");
    pack.updatedAt = d.dateTime("updated_at");
    pack.sync = d.sync();
    return pack;
}

CloudRecord cloudRecordFromJson(SyncRecordType type, const SyncJson& data, const Uuid& uuid) {
    // Without a default label a compiler can warn about an enumerator that has no case. The throw
    // after the switch handles numbers outside the enum.
    switch (type) {
        case SyncRecordType::planCatg: return planCatgFromCloudJson(data, uuid);
        case SyncRecordType::plan: return planFromCloudJson(data, uuid);
        case SyncRecordType::task: return taskFromCloudJson(data, uuid);
        case SyncRecordType::progress: return progressFromCloudJson(data, uuid);
        case SyncRecordType::clipping: return clippingFromCloudJson(data, uuid);
        case SyncRecordType::planPack: return planPackFromCloudJson(data, uuid);
    }
    throw ArgumentError("Unsupported entity type");
}

std::size_t countSealedValues(const SyncJson& data) {
    if (!data.is_object()) return 0;
    std::size_t sealed = 0;
    // Looks at top-level texts under the encrypted names only, and judges them by form, not by
    // trying a key. Run after decryption, it counts what could not be opened: three envelopes of
    // which two were opened give 1.
    for (std::string_view name : kEncryptedFieldNames) {
        const SyncJson* v = jsonMember(data, name);
        if (v && v->is_string() && hasEnvelopeForm(v->get_ref<const std::string&>())) ++sealed;
    }
    return sealed;
}

std::string sealedCloudDataText() {
    return tr("The cloud version is encrypted with a key this device does not have. Set the encryption key, then "
              "try again.",
              "云端版本使用了本设备没有的密钥加密。请先设置加密密钥，然后重试。",
              "クラウドの版はこのデバイスにない鍵で暗号化されています。暗号化キーを設定してから、もう一度お試しください。",
              "La versión de la nube está cifrada con una clave que este dispositivo no tiene. Configure la clave de "
              "cifrado y vuelva a intentarlo.");
}

std::string nothingStoredLocallyText() {
    return tr("This record is not stored on this device, so nothing was changed.",
              "本设备上没有保存此记录，因此没有任何更改。",
              "この記録はこのデバイスに保存されていないため、何も変更されませんでした。",
              "Este registro no está guardado en este dispositivo, así que no se cambió nada.");
}

Task<std::int64_t> applyCloudToLocal(CloudEntity cloud, AppDatabase& db) {
    // Tested before the moves below and before a transaction is opened, so a refusal leaves the
    // database untouched.
    if (cloud.sealedValues > 0) throw SealedCloudDataError();
    // The closure owns the record and its JSON, but holds the database by reference, so `db` must
    // live until the returned task has finished.
    auto body = [&db, record = std::move(cloud.record), data = std::move(cloud.data)](Tx& tx) -> std::int64_t {
        AppDaoBase& tables = db.taskDao();
        // Each kind has its own companion type, so the branch is chosen at compile time. The last
        // branch is the task's and has no test of its own: a kind added to CloudRecord needs its
        // branch ahead of it.
        return std::visit(
            [&](const auto& r) -> std::int64_t {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, PlanPack>) {
                    PlanPackagesCompanion c = planPackUpdateCompanion(r);
                    cloudKeepReceivedText(c.variablesJson, data, "variables_json");
                    cloudKeepReceivedText(c.plansJson, data, "plans_json");
                    cloudKeepReceivedText(c.publicTagsJson, data, "public_tags_json");
                    stampCloudSync(c, r, cloudEpochMsOf(r.updatedAt));
                    return cloudUpdateByUuid(tx, tables.planPackages(), c, r.uuid.value_or(Uuid::zero()));
                } else if constexpr (std::is_same_v<R, Clipping>) {
                    ClippingItemsCompanion c = clippingUpdateCompanion(r);
                    cloudKeepReceivedText(c.info, data, "info");
                    stampCloudSync(c, r, cloudEpochMsOf(r.updatedAt));
                    return cloudUpdateByUuid(tx, tables.clippingItems(), c, r.uuid.value_or(Uuid::zero()));
                } else if constexpr (std::is_same_v<R, ProgressDebtModel>) {
                    TaskProgressSituationsCompanion c = progressUpdateCompanion(r);
                    // The amounts are set one by one, so the cloud's figures replace the local
                    // ones and are not added to them: a local int_sum of 40 and a cloud int_sum of
                    // 25 leave 25.
                    c.duration = durationToMs(r.duration);
                    c.times = r.times;
                    c.intValue = r.intValue;
                    c.floatValue = r.floatValue;
                    c.intSum = r.intSum;
                    c.floatSum = r.floatSum;
                    c.durationSum = r.durationSum;
                    c.timesSum = r.timesSum;
                    c.unit = r.unit;
                    stampCloudSync(c, r, cloudEpochMsOf(r.updatedAt));
                    return cloudUpdateByUuid(tx, tables.taskProgressSituations(), c, r.uuid.value_or(Uuid::zero()));
                } else if constexpr (std::is_same_v<R, PlanCatg>) {
                    PlanCategoriesCompanion c = planCatgUpdateCompanion(r);
                    cloudKeepReceivedText(c.variablesJson, data, "variables_json");
                    // A category carries no times of its own.
                    stampCloudSync(c, r, std::nullopt);
                    return cloudUpdateByUuid(tx, tables.planCategories(), c, r.uuid);
                } else if constexpr (std::is_same_v<R, Plan>) {
                    // A slot set to absent is left out of the UPDATE, so a local seq of 7 is still
                    // 7 when the cloud says 3.
                    PlanInfosCompanion c = planUpdateCompanion(r);
                    cloudKeepReceivedText(c.json, data, "json");
                    // The order key is this device's own.
                    c.seq = decltype(c.seq)::absent();
                    stampCloudSync(c, r, cloudEpochMsOf(r.updatedAt));
                    return cloudUpdateByUuid(tx, tables.planInfos(), c, r.uuid);
                } else {
                    const Uuid uuid = r.uuid.value_or(Uuid::zero());
                    // Read in the same transaction as the update, so the notification id cannot
                    // change between the two. Without a local row there is no id to keep and
                    // nothing to update, hence the early 0.
                    const auto local = db.taskDao().getTask(tx, uuid);
                    if (!local) return 0;
                    TaskModel task = r;
                    // The notification id names a notification of this machine.
                    task.notificationId = local->notificationId;
                    // Built only now, from the copy that already carries the local id. Built from
                    // `r` it would carry the empty id of the cloud record.
                    IndependentTasksCompanion c = taskUpdateCompanion(task);
                    stampCloudSync(c, task, cloudEpochMsOf(task.updatedAt));
                    return cloudUpdateByUuid(tx, tables.independentTasks(), c, uuid);
                }
            },
            record);
    };
    // The closure's count becomes the task's result. An exception in the closure reaches the
    // caller instead, with the update undone.
    co_return co_await db.transaction(std::move(body));
}

}  // namespace ksv
