/*
 * Turns plan_packages rows into PlanPack models and back, around the queries that list, insert,
 * trash and edit them. Reads decode three JSON text columns element by element, so one bad element
 * costs neither its list nor its package. Writes go through companions, where a field left unset
 * keeps the stored value. Most operations come in pairs: the overload with a Tx does the work
 * inside the caller's transaction, and the one returning a Task opens the access itself. It uses
 * run for a read or a single statement, and transaction where several statements must hold
 * together.
 */
#include "database/plan_pack_dao.hpp"

#include "database/app_database.hpp"
#include "database/skipping_rows.hpp"
#include "database/sql_condition.hpp"
#include "database/table_names.hpp"
#include "model/lenient_json.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

using table_names::params;

// Puts every problem of one column into a single warning: the fault of the whole text first, if
// there is one, then each skipped element with its index and reason, separated by semicolons.
template <typename T>
void logLossyPackColumn(const PlanPackage& row, std::string_view column, const LenientList<T>& list) {
    if (!list.lossy()) return;
    std::string detail = list.textProblem.value_or("");
    for (const LenientSkipped& s : list.skipped) {
        if (!detail.empty()) detail += "; ";
        detail += "element " + std::to_string(s.index) + ": " + s.reason;
    }
    Logger::instance().warning("Plan package " + row.uuid.toString() + ": parts of " + std::string(column) +
                                   " cannot be read and are left out",
                               detail);
}

// Gives the overloaded fromJson one fixed signature, so that it can be handed to decodeJsonList as
// a function. PlanTemplate is read through its own static fromJson instead, hence the lambda in
// packPlansOf.
template <typename T>
T readPackElement(const nlohmann::ordered_json& element) {
    return fromJson<T>(element);
}

LenientList<PlanPackVariable> packVariablesOf(std::string_view text) {
    return decodeJsonList<PlanPackVariable>(text, readPackElement<PlanPackVariable>);
}
LenientList<PlanTemplate> packPlansOf(std::string_view text) {
    return decodeJsonList<PlanTemplate>(text, [](const nlohmann::ordered_json& j) { return PlanTemplate::fromJson(j); });
}
LenientList<PlanPackPublicTag> packTagsOf(std::string_view text) {
    return decodeJsonList<PlanPackPublicTag>(text, readPackElement<PlanPackPublicTag>);
}

template <typename T>
std::vector<nlohmann::ordered_json> packElementsJson(const std::vector<T>& items) {
    std::vector<nlohmann::ordered_json> out;
    out.reserve(items.size());
    for (const T& i : items) out.push_back(toJson(i));
    return out;
}

// Encodes only what the model holds, with no skipped elements to put back. That suits a new
// package; for a stored one updatePlanPack swaps in the result of keptPackColumn.
template <typename T>
std::string packListText(const std::vector<T>& items) {
    return encodeJsonListKeeping(packElementsJson(items), {});
}

// The text a list column is written with: the stored text while the list is what was read from
// it, else the new list with the elements that could not be read kept at their places.
template <typename T>
std::string keptPackColumn(const std::string& stored, const LenientList<T>& read, const std::vector<T>& now) {
    // Suppose the stored text holds A, an unreadable element and B, so that it read as A, B. A
    // package still holding A, B gets the stored text back unchanged; one holding only A is
    // encoded anew, with the unreadable element passed along from read.skipped.
    if (read.items == now) return stored;
    return encodeJsonListKeeping(packElementsJson(now), read.skipped);
}

}  // namespace

PlanPack planPackFromRow(const PlanPackage& row) {
    PlanPack p;
    p.model.name = row.name;
    p.model.description = row.description;
    p.model.formatVersion = row.formatVersion;
    p.model.packageVersion = row.packageVersion;
    p.model.author = row.author;
    p.model.idempotent = row.idempotent;
    auto variables = packVariablesOf(row.variablesJson);
    auto plans = packPlansOf(row.plansJson);
    auto tags = packTagsOf(row.publicTagsJson);
    // Logged before the moves below take the items out of the lists.
    logLossyPackColumn(row, "variables_json", variables);
    logLossyPackColumn(row, "plans_json", plans);
    logLossyPackColumn(row, "public_tags_json", tags);
    p.model.variables = std::move(variables.items);
    p.model.plans = std::move(plans.items);
    p.model.publicTags = std::move(tags.items);
    p.uuid = row.uuid;
    p.seq = row.seq;
    p.deleted = row.deleted;
    p.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    p.createdAt = DateTime::fromEpochMillis(row.createdAt);
    p.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    return p;
}

// The package's seq and deleted flag are written too, so they replace whatever the row holds by
// then. The three JSON texts set here are provisional: updatePlanPack overrides them once it has
// found the stored row.
PlanPackagesCompanion planPackUpdateCompanion(const PlanPack& pack) {
    if (!pack.uuid) throw ArgumentError("Cannot update an unsaved plan pack");
    PlanPackagesCompanion c;
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
    c.name = pack.model.name;
    c.description = pack.model.description;
    c.formatVersion = pack.model.formatVersion;
    c.packageVersion = pack.model.packageVersion;
    c.author = pack.model.author;
    c.idempotent = pack.model.idempotent;
    c.variablesJson = packListText(pack.model.variables);
    c.plansJson = packListText(pack.model.plans);
    c.publicTagsJson = packListText(pack.model.publicTags);
    c.seq = pack.seq;
    c.deleted = pack.deleted;
    return c;
}

// Unlike an update, this takes enable_sync from the package. The uuid is settled here, which is
// why insertPack returns the companion's uuid and not the package's.
PlanPackagesCompanion planPackInsertCompanion(const PlanPack& pack) {
    PlanPackagesCompanion c;
    c.uuid = pack.uuid.value_or(Uuid::generate());
    c.name = pack.model.name;
    c.description = pack.model.description;
    c.formatVersion = pack.model.formatVersion;
    c.packageVersion = pack.model.packageVersion;
    c.author = pack.model.author;
    c.idempotent = pack.model.idempotent;
    c.variablesJson = packListText(pack.model.variables);
    c.plansJson = packListText(pack.model.plans);
    c.publicTagsJson = packListText(pack.model.publicTags);
    c.seq = pack.seq;
    c.deleted = pack.deleted;
    c.enableSync = pack.sync.enableSync;
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
    return c;
}

// Keys stay below 2^32. A highest key of 0 gives 1024. At 4294966272 a full step would reach 2^32,
// so the result is the midpoint 4294966784, and each further package halves the rest of the gap.
// The last key handed out is 2^32 - 1; after that there is none.
std::optional<std::int64_t> planPackSeqAfter(std::int64_t highest) {
    constexpr std::int64_t kTop = std::int64_t{1} << 32;
    // A negative highest key counts as 0, so the next key is 1024.
    if (highest < 0) highest = 0;
    if (highest + 1024 < kTop) return highest + 1024;
    if (highest >= kTop - 1) return std::nullopt;
    // Halfway to 2^32 is above the highest key as long as one whole step is left.
    const std::int64_t half = (highest + kTop) / 2;
    return half > highest ? std::optional<std::int64_t>(half) : std::nullopt;
}

// A row that fails to convert raises its error here, whereas packs leaves such a row out of its
// list.
std::optional<PlanPack> PlanPackDao::getPlanPackByUuid(Tx& tx, const Uuid& uuid) const {
    const auto row = planPackages().selectOne(tx, "uuid = ?", params({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    return planPackFromRow(*row);
}

// The uuid is taken and captured by value because the coroutine can outlive the caller's
// arguments. The body also captures this, so the object must live until the task has finished; the
// same goes for the other Task overloads.
Task<std::optional<PlanPack>> PlanPackDao::getPlanPackByUuid(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getPlanPackByUuid(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// Packages with equal seq fall back to rowid order. The renumbering in insertPackAfterLast sorts
// the same way, so it leaves the visible order as it was.
std::vector<PlanPack> PlanPackDao::packs(Tx& tx, bool includeDeleted) const {
    return selectConvertedRows(tx, planPackages(), includeDeleted ? "" : "deleted = 0", {}, "seq ASC, rowid ASC",
                               [](const PlanPackage& r) { return planPackFromRow(r); });
}

Task<std::vector<PlanPack>> PlanPackDao::packs(bool includeDeleted) {
    auto body = [this, includeDeleted](Tx& tx) { return packs(tx, includeDeleted); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Stream<std::vector<PlanPack>> PlanPackDao::watchPacks(bool includeDeleted) {
    return attachedDatabase().watch<std::vector<PlanPack>>(
        {"plan_packages"}, [this, includeDeleted](Tx& tx) { return packs(tx, includeDeleted); });
}

// Trashed rows count as well: restore leaves seq alone, so a package coming back must not find its
// key given to a newer one.
std::int64_t PlanPackDao::highestSeq(Tx& tx) const {
    std::int64_t highest = 0;
    tx.query("SELECT max(seq) FROM plan_packages", {}, [&](const ResultRow& r) {
        // On an empty table max(seq) still yields one row, holding NULL; the type check then
        // leaves the result at 0.
        if (r.cellAt(0).type == SqlType::integer) highest = r.cellAt(0).integer;
    });
    return highest;
}

Task<std::int64_t> PlanPackDao::highestSeq() {
    auto body = [this](Tx& tx) { return highestSeq(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Uuid PlanPackDao::insertPack(Tx& tx, const PlanPack& pack) const {
    const PlanPackagesCompanion c = planPackInsertCompanion(pack);
    planPackages().insert(tx, c);
    return c.uuid.value();
}

Task<Uuid> PlanPackDao::insertPack(PlanPack pack) {
    auto body = [this, pack = std::move(pack)](Tx& tx) { return insertPack(tx, pack); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// The package is taken by value because its own seq is overwritten with the key found here.
Uuid PlanPackDao::insertPackAfterLast(Tx& tx, PlanPack pack) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        std::optional<std::int64_t> seq = planPackSeqAfter(highestSeq(t));
        if (!seq) {
            // No key is left above the last package: spread every key again, in list order.
            std::vector<std::int64_t> rowids;
            // The rowids are collected before any update, so changing seq cannot disturb the order
            // being walked.
            t.query("SELECT rowid FROM plan_packages ORDER BY seq ASC, rowid ASC", {},
                    [&](const ResultRow& r) { rowids.push_back(r.cellAt(0).integer); });
            std::int64_t key = 0;
            const std::int64_t now = nowEpochMs();
            for (std::int64_t rowid : rowids) {
                // Three packages get 1024, 2048 and 3072, and the new one then goes to 4096.
                key += 1024;
                PlanPackagesCompanion c;
                c.seq = key;
                c.updatedAt = now;
                c.syncStatus = SyncStatus::pending;
                planPackages().update(t, c, "rowid = ?", params({SqlValue(rowid)}));
            }
            seq = planPackSeqAfter(key);
        }
        pack.seq = *seq;
        return insertPack(t, pack);
    });
}

// Needs a transaction: if another insert ran between reading the highest key and writing the row,
// both packages could get the same key.
Task<Uuid> PlanPackDao::insertPackAfterLast(PlanPack pack) {
    auto body = [this, pack = std::move(pack)](Tx& tx) { return insertPackAfterLast(tx, pack); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

namespace {

// Shared by softDelete and restore, which differ only in the flag. Contents and seq stay unset, so
// a restored package returns to its old place.
PlanPackagesCompanion planPackTrashCompanion(bool deleted) {
    PlanPackagesCompanion c;
    c.deleted = deleted;
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
    return c;
}

}  // namespace

// Categories bound to the package keep their plan_pack_id, so a later restore finds the bindings
// intact. Only deleteForever clears them.
void PlanPackDao::softDelete(Tx& tx, const Uuid& uuid) const {
    planPackages().update(tx, planPackTrashCompanion(true), "uuid = ?", params({uuidValue(uuid)}));
}

Task<void> PlanPackDao::softDelete(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { softDelete(tx, uuid); };
    co_await attachedDatabase().run(std::move(body));
}

void PlanPackDao::restore(Tx& tx, const Uuid& uuid) const {
    planPackages().update(tx, planPackTrashCompanion(false), "uuid = ?", params({uuidValue(uuid)}));
}

Task<void> PlanPackDao::restore(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { restore(tx, uuid); };
    co_await attachedDatabase().run(std::move(body));
}

void PlanPackDao::deleteForever(Tx& tx, const Uuid& uuid) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        PlanCategoriesCompanion unbound;
        // An explicit empty value, which writes NULL; an unset field would leave the binding in
        // place.
        unbound.planPackId = std::optional<Uuid>();
        unbound.updatedAt = nowEpochMs();
        unbound.syncStatus = SyncStatus::pending;
        // Must come before the delete. With foreign keys on, deleting first would already have set
        // plan_pack_id to NULL, this condition would match nothing, and the categories would not
        // be marked pending.
        planCategories().update(t, unbound, "plan_pack_id = ?", params({uuidValue(uuid)}));
        planPackages().deleteWhere(t, "uuid = ?", params({uuidValue(uuid)}));
    });
}

Task<void> PlanPackDao::deleteForever(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { deleteForever(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanPackDao::updatePlanPack(Tx& tx, const PlanPack& pack) const {
    // Built first because it throws for a package without uuid, before anything is read or
    // written; the dereference of pack.uuid below relies on that.
    PlanPackagesCompanion c = planPackUpdateCompanion(pack);
    attachedDatabase().batch(tx, [&](Tx& t) {
        const auto where = params({uuidValue(*pack.uuid)});
        // The stored texts are read again because a PlanPack carries only the elements that could
        // be read, not the skipped ones. Reading them in the same transaction as the update means
        // the text compared is the text being replaced.
        if (const auto stored = planPackages().selectOne(t, "uuid = ?", where)) {
            c.variablesJson = keptPackColumn(stored->variablesJson, packVariablesOf(stored->variablesJson),
                                             pack.model.variables);
            c.plansJson = keptPackColumn(stored->plansJson, packPlansOf(stored->plansJson), pack.model.plans);
            c.publicTagsJson = keptPackColumn(stored->publicTagsJson, packTagsOf(stored->publicTagsJson),
                                              pack.model.publicTags);
        }
        planPackages().update(t, c, "uuid = ?", where);
    });
}

Task<void> PlanPackDao::updatePlanPack(PlanPack pack) {
    auto body = [this, pack = std::move(pack)](Tx& tx) { updatePlanPack(tx, pack); };
    co_await attachedDatabase().transaction(std::move(body));
}

}  // namespace ksv
