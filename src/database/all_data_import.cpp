/*
 * Turns an all-data document into database rows inside one transaction, converting everything
 * before anything is written. importAllData lets docConvertDocument turn each section into
 * companions collected in one ImportPlan, takes out rows that meet a stored row in sync conflict
 * where the caller wants those kept, and has docWriteDocument write the rest table by table. One
 * DocSteps goes through both passes, counting rows, reporting progress and giving the event loop
 * back. The task_progress_situations rows, the accounts of the logs, must be written before the
 * logs are chosen. Synced preferences are converted along with the rows but handed back, to be
 * stored by applyImportedPreferences after the commit.
 */
#include "database/all_data_import.hpp"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <limits>
#include <unordered_set>
#include <vector>

#include "database/all_data_document.hpp"
#include "database/app_database.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/user_pref_store.hpp"
#include "model/json_read.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using AllDataJson = nlohmann::ordered_json;

// ---- member readers: null counts as missing ----------------------------------------------------

const AllDataJson* importMember(const AllDataJson& row, std::string_view key) { return jsonMember(row, key); }

const AllDataJson& importRequired(const AllDataJson& row, std::string_view key) { return jsonRequiredMember(row, key); }

std::int64_t importInteger(const AllDataJson& v, std::string_view key) { return jsonToIntegerLiteral(v, key); }

// Reals must carry a fraction or an exponent: an integer literal in a real member is refused.
double importReal(const AllDataJson& v, std::string_view key) {
    // The JSON library keeps the kind a literal was parsed as: 2.0 and 2e0 pass here, while 2 ends
    // in the error.
    if (!v.is_number_float()) throwJsonType(key, "a real number", v);
    return v.get<double>();
}

std::int64_t docReqInt(const AllDataJson& row, std::string_view key) { return importInteger(importRequired(row, key), key); }
// The fallback stands in for a missing or null member alone. A present one still goes through
// importInteger, so a wrong kind is not hidden behind the fallback; docRealOr, docTextOr and
// docBoolOr work the same way.
std::int64_t docIntOr(const AllDataJson& row, std::string_view key, std::int64_t fallback) {
    const AllDataJson* v = importMember(row, key);
    return v ? importInteger(*v, key) : fallback;
}
std::optional<std::int64_t> docIntOrNone(const AllDataJson& row, std::string_view key) {
    const AllDataJson* v = importMember(row, key);
    if (!v) return std::nullopt;
    return importInteger(*v, key);
}
double docRealOr(const AllDataJson& row, std::string_view key, double fallback) {
    const AllDataJson* v = importMember(row, key);
    return v ? importReal(*v, key) : fallback;
}
std::optional<double> docRealOrNone(const AllDataJson& row, std::string_view key) {
    const AllDataJson* v = importMember(row, key);
    if (!v) return std::nullopt;
    return importReal(*v, key);
}
std::string docReqText(const AllDataJson& row, std::string_view key) { return jsonToString(importRequired(row, key), key); }
std::string docTextOr(const AllDataJson& row, std::string_view key, std::string_view fallback) {
    const AllDataJson* v = importMember(row, key);
    return v ? jsonToString(*v, key) : std::string(fallback);
}
std::optional<std::string> docTextOrNone(const AllDataJson& row, std::string_view key) { return jsonOptionalText(row, key); }
bool docReqBool(const AllDataJson& row, std::string_view key) { return jsonToBool(importRequired(row, key), key); }
bool docBoolOr(const AllDataJson& row, std::string_view key, bool fallback) {
    const AllDataJson* v = importMember(row, key);
    return v ? jsonToBool(*v, key) : fallback;
}

// An integer or a text of a decimal integer; none for any other kind. A text that is no integer
// (or does not fit 64 bits) is a FormatError.
std::optional<std::int64_t> docTimeOrNone(const AllDataJson& row, std::string_view key) {
    const AllDataJson* v = importMember(row, key);
    if (!v) return std::nullopt;
    // False for a real such as 1.0, so a time written that way falls through to none, as a bool or
    // an object does, instead of raising an error.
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
std::optional<Uuid> docRefOrNone(const AllDataJson& row, std::string_view key) {
    const AllDataJson* v = importMember(row, key);
    if (!v) return std::nullopt;
    auto u = uuidFromJsonOrNull(*v);
    // A zero uuid counts as no reference. docRowKey then makes a fresh key, and the log and
    // global-order converters drop a row whose required reference is zero.
    if (u && u->isZero()) return std::nullopt;
    return u;
}

// The row's key: a fresh uuid where the object gives none, so two such rows never overwrite
// each other.
Uuid docRowKey(const AllDataJson& row) {
    // The fresh key differs on each call, so importing the same keyless row twice gives two
    // different uuids and the second import does not find the first one's row.
    if (auto u = docRefOrNone(row, "uuid")) return *u;
    return Uuid::generate();
}

// Fills the columns that all the companions share. stampMissingTimes decides what a missing time
// means when the uuid is already stored: with true the companion carries the current time and
// overwrites the stored one; with false the column stays absent, so DocUpserter stamps a new row
// but leaves an existing row's time alone.
template <typename Companion>
void docReadSyncColumns(Companion& c, const AllDataJson& row, bool stampMissingTimes) {
    jsonRequireObject(row, "row");
    c.uuid = docRowKey(row);
    if (auto t = docTimeOrNone(row, "updated_at"))
        c.updatedAt = *t;
    else if (stampMissingTimes)
        c.updatedAt = nowEpochMs();
    if (auto t = docTimeOrNone(row, "created_at"))
        c.createdAt = *t;
    else if (stampMissingTimes)
        c.createdAt = nowEpochMs();
    // From here on each column is set even when the row lacks the member, so it is also part of
    // the update. A backup row without "version" therefore writes 0 over the stored version, and
    // likewise applied and an empty last_modified_by.
    c.version = docIntOr(row, "version", 0);
    // A missing status, one that is not a text and one that names no known SyncStatus all end as
    // applied; none of them is an error.
    SyncStatus status = SyncStatus::applied;
    if (const AllDataJson* s = importMember(row, "sync_status"); s && s->is_string())
        status = enumByName<SyncStatus>(s->get_ref<const std::string&>()).value_or(SyncStatus::applied);
    c.syncStatus = status;
    c.lastModifiedBy = docTextOr(row, "last_modified_by", "");
    c.enableSync = docBoolOr(row, "enable_sync", false);
}

// A text member that keeps one of the known texts and falls back otherwise, whatever its kind.
std::string docOneOf(const AllDataJson& row, std::string_view key, std::initializer_list<std::string_view> known,
                  std::string_view fallback) {
    // The comparison is exact, case included: with the known texts "reverse" and "forward", the
    // value "Forward" gives the fallback.
    if (const AllDataJson* v = importMember(row, key); v && v->is_string()) {
        const auto& text = v->get_ref<const std::string&>();
        for (auto k : known)
            if (k == text) return text;
    }
    return std::string(fallback);
}

// ---- writing -----------------------------------------------------------------------------------

// INSERT of the present columns (absent times get the time of this insert), and on a uuid that
// is taken, an UPDATE of exactly those columns: absent ones keep their stored values, and a
// clash on another unique key fails instead of silently deleting the row that holds it. One
// statement text per set of present columns, prepared once and bound row after row.
template <typename TableT>
class DocUpserter {
public:
    explicit DocUpserter(const TableT& table) : table_(table) {}

    // Writes one companion by insert or update. The set of present columns picks the statement, so
    // rows with the same members share one text, and a row that lacks a time gets another.
    void write(Tx& tx, const typename TableT::Companion& comp) {
        const SqlColumns values = TableT::columnValues(comp);
        // One bit per table column, set where the companion has a value: of three columns with the
        // second absent, bits 0 and 2 are set and the key is 5. The 64-bit mask limits a table to
        // 64 columns.
        std::uint64_t mask = 0;
        std::size_t bit = 0;
        // A merge walk over two lists that must be in the same column order. If `values` were
        // ordered otherwise, `e` would stop at a name already passed and the columns after it
        // would be taken as absent.
        auto e = values.begin();
        for (const auto& col : table_.columns()) {
            if (e != values.end() && e->first == col.name) {
                mask |= std::uint64_t{1} << bit;
                ++e;
            }
            ++bit;
        }
        // The text is built only when this mask is new; later rows with the same mask reuse the
        // text and its statement slot.
        auto [it, fresh] = plans_.try_emplace(mask);
        if (fresh) it->second.sql = upsertSql(values);
        Statement s = tx.prepare(it->second.sql, it->second.slot);
        int i = 1;
        // Binds in the order in which upsertSql placed its marks: a value for a present column,
        // the current time for an absent clientNow column, and nothing for any other absent
        // column, which has no mark either. Both walks must keep the same rule, or the values
        // shift into the wrong columns.
        e = values.begin();
        for (const auto& col : table_.columns()) {
            if (e != values.end() && e->first == col.name) {
                s.bindBorrowed(i++, e->second);  // `values` outlives `s`
                ++e;
            } else if (col.clientNow) {
                s.bind(i++, SqlValue(nowEpochMs()));
            }
        }
        s.run();
        wrote_ = true;
    }

    // Tells the transaction about the table once after all rows instead of once per row. The kind
    // is inserted even where rows were updated, and nothing is reported if no row was written.
    void reportTo(Tx& tx) const {
        if (wrote_) tx.report({table_.actualName(), UpdateKind::inserted});
    }

private:
    struct Plan {
        std::string sql;
        StatementSlot slot;
    };

    // Builds the statement for one set of present columns. With "uuid" and "name" present and an
    // absent clientNow "created_at", the insert lists all three with three marks, but the update
    // part is just "name" = excluded."name", so a stored row keeps its creation time.
    std::string upsertSql(const SqlColumns& values) const {
        std::string names, marks, sets;
        for (const auto& col : table_.columns()) {
            if (!values.contains(col.name)) {
                // An absent clientNow column is still listed in the insert but stays out of
                // `sets`. Other absent columns are left out altogether, so a new row gets the
                // table's own default for them.
                if (!col.clientNow) continue;
            } else if (col.name != "uuid") {
                sets += (sets.empty() ? "" : ", ") + std::string("\"") + std::string(col.name) + "\" = excluded.\"" +
                        std::string(col.name) + "\"";
            }
            names += (names.empty() ? "\"" : ", \"") + std::string(col.name) + "\"";
            marks += marks.empty() ? "?" : ", ?";
        }
        // With nothing but "uuid" present there is nothing to set, and UPDATE SET with an empty
        // list is not valid SQL; hence DO NOTHING.
        return "INSERT INTO \"" + std::string(table_.actualName()) + "\" (" + names + ") VALUES (" + marks +
               ") ON CONFLICT (\"uuid\") DO " + (sets.empty() ? std::string("NOTHING") : "UPDATE SET " + sets);
    }

    // Held by reference, so the table must outlive the upserter.
    const TableT& table_;
    // Keyed by the mask of present columns. A node of an unordered_map stays in place when the map
    // grows, so a statement slot keeps its address while other plans are added.
    std::unordered_map<std::uint64_t, Plan> plans_;
    bool wrote_ = false;
};

// Counts the rows of one step of the import and gives the loop back between parts of it.
class DocSteps {
public:
    explicit DocSteps(BulkProgress* progress) : progress_(progress) {}
    // Begins a pass and must come before its first counted(). The report of 0 rows lets a listener
    // show the new step before any row is done.
    void start(BulkStep step, std::size_t total) {
        step_ = step;
        total_ = total;
        done_ = 0;
        if (progress_) progress_->progressed(step_, 0, total_);
    }
    // Rows that turned out to have nothing to write (log entries of unknown accounts).
    void skipped(std::size_t rows) { total_ -= std::min(rows, total_ - done_); }
    // True after each part: the caller then awaits pause().
    bool counted() { return ++done_ % kBulkRowsPerStep == 0 || done_ == total_; }
    // Reports first and waits afterwards, so a listener already has the current count while the
    // loop runs other work.
    IdleAwaiter pause() {
        finish();
        return loopIdle();
    }
    // Called once more at the end of a pass, since a pass without rows never reaches counted() and
    // would otherwise report nothing beyond its start.
    void finish() {
        if (progress_) progress_->progressed(step_, done_, total_);
    }

private:
    BulkProgress* progress_;
    BulkStep step_ = BulkStep::converting;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
};

// ---- the converted document --------------------------------------------------------------------

// A progress log whose conversion is kept, or its error: the error only counts when the entry's
// account exists once the accounts are written, since entries of unknown accounts are dropped.
struct ImportLogEntry {
    Uuid progressId;
    // Set unless `error` is. The converter gives none only for a row without an account, and
    // docConvertDocument has dropped those before it makes an entry.
    std::optional<TaskProgressLogsCompanion> row;
    std::exception_ptr error;
};

using ImportPreference = ImportedPreference;

// The whole document in converted form, held in memory between the two passes. The conflict filter
// takes rows out of it; docWriteDocument then writes the tables in the order of these members, and
// `preferences` goes back to the caller.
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

// The index counts from 0: the fourth element of planInfos gives "planInfos[3]: ", which is put in
// front of the error's text.
std::string docRowPlace(std::string_view section, std::size_t index) {
    return std::string(section) + "[" + std::to_string(index) + "]: ";
}

// The elements of one section, each a row object; an error names the section and the place.
template <typename F>
Task<void> docForEachRowObject(const AllDataJson& document, std::string_view section, DocSteps& steps, F f) {
    // A section that is missing or is no array counts as empty, so a document may carry just some
    // of the tables. docRowObjectCount applies the same test, which keeps the total in step with
    // the elements visited here.
    auto it = document.find(section);
    if (it == document.end() || !it->is_array()) co_return;
    std::size_t index = 0;
    for (const auto& element : *it) {
        const std::size_t at = index++;
        // Each of the three error types is thrown again as the same type with the place added, so
        // a caller can still tell them apart. Any other exception passes through unchanged.
        try {
            if (!element.is_object()) throwJsonType("row", "an object", element);
            f(element);
        } catch (const JsonTypeError& e) {
            throw JsonTypeError(docRowPlace(section, at) + e.what());
        } catch (const FormatError& e) {
            throw FormatError(docRowPlace(section, at) + e.what());
        } catch (const ArgumentError& e) {
            throw ArgumentError(docRowPlace(section, at) + e.what());
        }
        // Elements for which `f` stored nothing are counted too; otherwise the count would stay
        // short of the total and the last report would be missed.
        if (steps.counted()) co_await steps.pause();
    }
}

// Appends the converted rows of one section to `out`. The lambda may hold `out` and `convert` by
// reference because this coroutine stays suspended, with its frame alive, until the loop over the
// section has ended.
template <typename Companion, typename Convert>
Task<void> docConvertSection(const AllDataJson& document, std::string_view section, DocSteps& steps,
                             std::vector<Companion>& out, Convert convert) {
    if (auto it = document.find(section); it != document.end() && it->is_array()) out.reserve(it->size());
    co_await docForEachRowObject(document, section, steps, [&out, &convert](const AllDataJson& row) {
        // A converter may return the companion itself or an optional of it. None, as from
        // globalOrderFromPortableRow for a row without an entity, leaves the row out without an
        // error.
        if constexpr (std::is_same_v<decltype(convert(row)), std::optional<Companion>>) {
            if (auto c = convert(row)) out.push_back(std::move(*c));
        } else {
            out.push_back(convert(row));
        }
    });
}

// Gives a preference entry without a usable time the current time at once; there is no later
// insert that would stamp it, as there is for table rows.
std::int64_t docPreferenceTime(const AllDataJson& entry, std::string_view key) {
    if (auto t = docTimeOrNone(entry, key)) return *t;
    return nowEpochMs();
}

// Adds at most one preference. An entry whose key is not synced, one that is not deleted but has
// no value, and one whose value does not decode to an array are passed over, so the stored
// preference stays as it is. A deleted entry is kept with `items` empty, which
// applyImportedPreferences takes as a removal.
void docConvertPreference(const AllDataJson& entry, std::vector<ImportPreference>& out) {
    const auto key = docTextOrNone(entry, "key");
    if (!key || !isSyncedPreferenceKey(*key)) return;
    const bool deleted = docBoolOr(entry, "deleted", false);
    const auto value = docTextOrNone(entry, "value");
    ImportPreference p;
    p.key = *key;
    if (!deleted) {
        if (!value) return;
        // The value is JSON held as text inside the document, so it is parsed a second time here.
        const AllDataJson decoded = parseJsonBounded(*value);
        if (!decoded.is_array()) return;
        PreferenceStore::StringList items;
        // Elements that are no texts are kept as their JSON text: ["a", 5, {"b": 1}] gives the
        // three items a, 5 and {"b":1}.
        for (const auto& e : decoded) items.push_back(e.is_string() ? e.get<std::string>() : e.dump());
        p.items = std::move(items);
    }
    p.meta.uuid = docRowKey(entry);
    p.meta.updatedAt = docPreferenceTime(entry, "updated_at");
    p.meta.createdAt = docPreferenceTime(entry, "created_at");
    const AllDataJson* version = importMember(entry, "version");
    // More lenient than docIntOr: a version of any kind but integer becomes 0. The entry's own
    // sync_status is not read either; the meta is always marked applied.
    p.meta.version = version && version->is_number_integer() ? importInteger(*version, "version") : 0;
    p.meta.syncStatus = SyncStatus::applied;
    p.meta.lastModifiedBy = docTextOr(entry, "last_modified_by", "");
    // Missing means true here, while docReadSyncColumns takes a missing enable_sync of a table row
    // as false.
    p.meta.enableSync = docBoolOr(entry, "enable_sync", true);
    p.meta.deleted = deleted;
    out.push_back(std::move(p));
}

// Counts array elements, valid or not, as the total of the converting pass. It must leave out the
// preferences exactly when docConvertDocument does, or the progress would end short of its total.
std::size_t docRowObjectCount(const AllDataJson& document, bool withPreferences) {
    std::size_t n = 0;
    for (auto section : kAllDataSections) {
        if (section == "userPreferences" && !withPreferences) continue;
        if (auto it = document.find(section); it != document.end() && it->is_array()) n += it->size();
    }
    return n;
}

// Fills `plan` without touching the database. The order of the calls settles which error is raised
// when several sections hold bad rows, since the first one ends the conversion.
Task<void> docConvertDocument(const AllDataJson& document, bool withPreferences, DocSteps& steps, ImportPlan& plan) {
    steps.start(BulkStep::converting, docRowObjectCount(document, withPreferences));
    if (auto it = document.find("eventsInDay"); it != document.end() && it->is_array()) {
        plan.events.emplace();
        co_await docConvertSection(document, "eventsInDay", steps, *plan.events, eventsInDayFromPortableRow);
    }
    co_await docConvertSection(document, "planPackages", steps, plan.packages, planPackageFromPortableRow);
    co_await docConvertSection(document, "planCategories", steps, plan.categories, planCategoryFromPortableRow);
    co_await docConvertSection(document, "taskProgressSituations", steps, plan.situations,
                               progressSituationFromPortableRow);
    // An entry without an account is dropped before its other members are looked at. For the rest
    // an error is stored instead of thrown, because it is not yet known whether the account will
    // exist.
    co_await docForEachRowObject(document, "taskProgressLogs", steps, [&plan](const AllDataJson& row) {
        const auto account = docRefOrNone(row, "progress_id");
        if (!account) return;
        ImportLogEntry entry{*account, std::nullopt, nullptr};
        try {
            entry.row = progressLogFromPortableRow(row);
        } catch (...) {
            entry.error = std::current_exception();
        }
        plan.logs.push_back(std::move(entry));
    });
    co_await docConvertSection(document, "planInfos", steps, plan.plans, planInfoFromPortableRow);
    co_await docConvertSection(document, "independentTasks", steps, plan.tasks, independentTaskFromPortableRow);
    co_await docConvertSection(document, "globalOrders", steps, plan.orders, globalOrderFromPortableRow);
    co_await docConvertSection(document, "clippingCategories", steps, plan.clippingCategories,
                               clippingCategoryFromPortableRow);
    co_await docConvertSection(document, "clippingItems", steps, plan.clippingItems, clippingItemFromPortableRow);
    if (withPreferences)
        co_await docForEachRowObject(document, "userPreferences", steps,
                                     [&plan](const AllDataJson& entry) { docConvertPreference(entry, plan.preferences); });
    steps.finish();
}

Task<void> docWriteEvents(Tx& tx, const EventsInDayTable& table, const std::vector<EventsInDayCompanion>& rows,
                          DocSteps& steps) {
    // Only the days the document names are replaced: removing every other day mark would make
    // the generator produce those days' tasks a second time. A stored row under one of the
    // document's uuids is replaced too, whatever its day.
    for (const auto& c : rows) {
        // The lookups below are dereferenced unchecked, so each companion must have uuid, date and
        // timezone set, as eventsInDayFromPortableRow does.
        const SqlColumns values = EventsInDayTable::columnValues(c);
        const std::vector<SqlValue> day{*values.find("date"), *values.find("timezone")};
        table.deleteWhere(tx, "\"date\" = ? AND \"timezone\" = ?", day);
        const std::vector<SqlValue> key{*values.find("uuid")};
        table.deleteWhere(tx, "\"uuid\" = ?", key);
    }
    // All deletions come before the first insert. In a single loop, the deletion for a later mark
    // could remove a mark inserted just before.
    for (const auto& c : rows) {
        table.insert(tx, c);
        if (steps.counted()) co_await steps.pause();
    }
}

// Writes one table with one upserter, so its statements serve all of the table's rows. Of two rows
// with the same uuid the later one wins, because it meets the first as a stored row and updates
// it.
template <typename TableT, typename Companion>
Task<void> docUpsertAll(Tx& tx, const TableT& table, const std::vector<Companion>& rows, DocSteps& steps) {
    DocUpserter<TableT> upserter(table);
    for (const auto& c : rows) {
        upserter.write(tx, c);
        if (steps.counted()) co_await steps.pause();
    }
    upserter.reportTo(tx);
}

// The uuids a query of one uuid column gives.
std::unordered_set<Uuid> docQueryUuids(Tx& tx, const std::string& sql) {
    std::unordered_set<Uuid> out;
    tx.query(sql, {}, [&](const ResultRow& r) {
        const SqlCell c = r.cellAt(0);
        // Uuids are read as blobs of 16 bytes; a cell of another type or length, null included, is
        // passed over.
        if (c.type == SqlType::blob && c.bytes.size() == 16)
            out.insert(Uuid::fromBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    });
    return out;
}

// Accounts flagged as deleted are included, since the query does not look at that column; their
// logs are imported as well.
std::unordered_set<Uuid> docStoredAccounts(Tx& tx) {
    return docQueryUuids(tx, "SELECT \"uuid\" FROM \"task_progress_situations\"");
}

// ---- rows in sync conflict ---------------------------------------------------------------------

std::unordered_set<Uuid> docConflictUuids(Tx& tx, std::string_view table) {
    // The table name becomes part of the text because SQL allows no parameter for an identifier;
    // it has to come from the table definitions, never from the document.
    return docQueryUuids(tx, "SELECT \"uuid\" FROM \"" + std::string(table) + "\" WHERE \"sync_status\" = 'conflict'");
}

// Takes out the rows whose uuid is held by a stored row in conflict and returns how many. It must
// run before the table is written, since an upsert also sets sync_status and would end the
// conflict unseen. A row given a fresh uuid meets no stored row and stays.
template <typename TableT, typename Companion>
std::size_t docLeaveConflicts(Tx& tx, const TableT& table, std::vector<Companion>& rows) {
    if (rows.empty()) return 0;
    const std::unordered_set<Uuid> held = docConflictUuids(tx, table.actualName());
    if (held.empty()) return 0;
    return std::erase_if(rows, [&](const Companion& c) { return c.uuid.present() && held.contains(c.uuid.value()); });
}

// A day mark replaces the stored one of its uuid and the one of its day; either in conflict keeps
// the document's mark out.
std::size_t docLeaveConflictingEvents(Tx& tx, std::vector<EventsInDayCompanion>& rows) {
    if (rows.empty()) return 0;
    // One count for the whole table comes first, so the query per mark below is spared in the
    // usual case of no conflicts.
    std::int64_t held = 0;
    tx.query("SELECT count(*) FROM \"events_in_day\" WHERE \"sync_status\" = 'conflict'", {},
             [&](const ResultRow& r) { held = r.cellAt(0).integer; });
    if (held == 0) return 0;
    return std::erase_if(rows, [&](const EventsInDayCompanion& c) {
        const SqlColumns values = EventsInDayTable::columnValues(c);
        // In the order of the three question marks: uuid, then date and timezone.
        const std::vector<SqlValue> key{*values.find("uuid"), *values.find("date"), *values.find("timezone")};
        bool inConflict = false;
        tx.query("SELECT 1 FROM \"events_in_day\" WHERE \"sync_status\" = 'conflict' AND (\"uuid\" = ? OR"
                 " (\"date\" = ? AND \"timezone\" = ?)) LIMIT 1",
                 key, [&](const ResultRow&) { inConflict = true; });
        return inConflict;
    });
}

// Takes the document's rows that meet a stored row in conflict out of the plan; gives how many.
std::size_t docLeaveAllConflicts(Tx& tx, AppDatabase& db, ImportPlan& plan) {
    std::size_t kept = plan.events ? docLeaveConflictingEvents(tx, *plan.events) : 0;
    kept += docLeaveConflicts(tx, db.planPackages(), plan.packages);
    kept += docLeaveConflicts(tx, db.planCategories(), plan.categories);
    kept += docLeaveConflicts(tx, db.taskProgressSituations(), plan.situations);
    // Logs are filtered here by hand because their entries wrap the companion. An entry that
    // carries an error has no row to compare, so it stays in the plan and its error is decided on
    // when the logs are written.
    if (!plan.logs.empty()) {
        const std::unordered_set<Uuid> held = docConflictUuids(tx, db.taskProgressLogs().actualName());
        kept += std::erase_if(plan.logs, [&](const ImportLogEntry& e) {
            return e.row && e.row->uuid.present() && held.contains(e.row->uuid.value());
        });
    }
    kept += docLeaveConflicts(tx, db.planInfos(), plan.plans);
    kept += docLeaveConflicts(tx, db.independentTasks(), plan.tasks);
    kept += docLeaveConflicts(tx, db.globalOrders(), plan.orders);
    kept += docLeaveConflicts(tx, db.clippingCategories(), plan.clippingCategories);
    kept += docLeaveConflicts(tx, db.clippingItems(), plan.clippingItems);
    return kept;
}

// Looks at the stored metas instead of the transaction, as preferences live in their own store. A
// key without a meta is not in conflict, so its imported value stays in the list.
std::size_t docLeavePreferenceConflicts(const UserPrefStore& preferences, std::vector<ImportedPreference>& imported) {
    return std::erase_if(imported, [&](const ImportedPreference& p) {
        const auto meta = preferences.readMeta(p.key);
        return meta && meta->syncStatus == SyncStatus::conflict;
    });
}

// Serves as the total of the writing pass and as the measure for DocWriteCache. Logs are counted
// before those of unknown accounts are dropped, and preferences are left out because they are not
// written in this pass.
std::size_t docWriteCount(const ImportPlan& plan) {
    return (plan.events ? plan.events->size() : 0) + plan.packages.size() + plan.categories.size() +
           plan.situations.size() + plan.logs.size() + plan.plans.size() + plan.tasks.size() + plan.orders.size() +
           plan.clippingCategories.size() + plan.clippingItems.size();
}

// The connection's page cache, widened while a large document is written. Rows land by uuid, so
// the writes of one import touch pages all over each table's uuid index; with the connection's
// everyday cache, pages are pushed out into the log in mid-transaction and read back from it
// again. The cache is given room for about what the import writes, within a ceiling, and is set
// back as it was however the writing ends.
class DocWriteCache {
public:
    DocWriteCache(Tx& tx, std::size_t rows) : tx_(tx) {
        // Allows 1 KiB per row up to the ceiling: 50,000 rows ask for 50,000 KiB, while 300,000
        // rows are held to 262,144 KiB.
        const std::int64_t wantedKib = static_cast<std::int64_t>(std::min<std::size_t>(rows, kCeilingKib));
        before_ = tx_.connection().queryInteger("PRAGMA cache_size");
        // A negative size is in KiB, a positive one in pages; compared in KiB with 4 KiB pages.
        const std::int64_t beforeKib = before_ < 0 ? -before_ : before_ * 4;
        // The cache is widened but never narrowed. A setting of 2000 pages counts as 8000 KiB, so
        // an import of 5000 rows leaves it alone and the destructor then has nothing to set back.
        if (wantedKib <= beforeKib) return;
        tx_.connection().exec("PRAGMA cache_size = -" + std::to_string(wantedKib));
        widened_ = true;
    }
    // Also runs while an exception from the writing unwinds, and an exception leaving a destructor
    // would end the program; so a failure here is logged and goes no further.
    ~DocWriteCache() {
        if (!widened_) return;
        try {
            tx_.connection().exec("PRAGMA cache_size = " + std::to_string(before_));
        } catch (const std::exception& e) {
            // Only the cache's size is left over; the rows are not affected.
            Logger::instance().warning("The page cache could not be set back after an import", e.what());
        }
    }
    DocWriteCache(const DocWriteCache&) = delete;
    DocWriteCache& operator=(const DocWriteCache&) = delete;

private:
    static constexpr std::size_t kCeilingKib = 256 * 1024;
    Tx& tx_;
    std::int64_t before_ = 0;
    bool widened_ = false;
};

Task<void> docWriteDocument(Tx& tx, AppDatabase& db, ImportPlan& plan, DocSteps& steps) {
    steps.start(BulkStep::writing, docWriteCount(plan));
    if (plan.events) co_await docWriteEvents(tx, db.eventsInDay(), *plan.events, steps);
    co_await docUpsertAll(tx, db.planPackages(), plan.packages, steps);
    co_await docUpsertAll(tx, db.planCategories(), plan.categories, steps);
    co_await docUpsertAll(tx, db.taskProgressSituations(), plan.situations, steps);
    // Read after the upsert above, so the set holds both the accounts stored before and those the
    // document brought. Read earlier, it would miss the new ones and their logs would be dropped.
    const std::unordered_set<Uuid> accounts = docStoredAccounts(tx);
    std::vector<TaskProgressLogsCompanion> logs;
    for (auto& entry : plan.logs) {
        if (!accounts.contains(entry.progressId)) continue;
        // The account exists, so the bad log counts after all. The error leaves through the
        // transaction, and the rows written so far are not kept.
        if (entry.error) std::rethrow_exception(entry.error);
        logs.push_back(std::move(*entry.row));
    }
    // With 10 log entries of which 3 belong to unknown accounts, the total falls by 3, so the
    // count can still reach it on the last row written.
    steps.skipped(plan.logs.size() - logs.size());
    plan.logs.clear();
    co_await docUpsertAll(tx, db.taskProgressLogs(), logs, steps);
    co_await docUpsertAll(tx, db.planInfos(), plan.plans, steps);
    co_await docUpsertAll(tx, db.independentTasks(), plan.tasks, steps);
    co_await docUpsertAll(tx, db.globalOrders(), plan.orders, steps);
    co_await docUpsertAll(tx, db.clippingCategories(), plan.clippingCategories, steps);
    co_await docUpsertAll(tx, db.clippingItems(), plan.clippingItems, steps);
    steps.finish();
}

}  // namespace

// ---- companions --------------------------------------------------------------------------------

EventsInDayCompanion eventsInDayFromPortableRow(const AllDataJson& row) {
    // Date and plan_is_updated are required, so a day mark without either fails the import. A
    // missing timezone is stored as none.
    EventsInDayCompanion c;
    docReadSyncColumns(c, row, false);
    c.date = docReqText(row, "date");
    c.timezone = docTextOrNone(row, "timezone");
    c.planIsUpdated = docReqBool(row, "plan_is_updated");
    return c;
}

// Requires no member: each missing one gets a default. The defaults are set columns, so for a
// stored package a document row without "seq" writes 0 over its place; only the two times stay as
// stored when missing.
PlanPackagesCompanion planPackageFromPortableRow(const AllDataJson& row) {
    PlanPackagesCompanion c;
    docReadSyncColumns(c, row, false);
    c.name = docTextOr(row, "name", "");
    c.description = docTextOr(row, "description", "");
    c.formatVersion = docIntOr(row, "format_version", 1);
    c.packageVersion = docTextOr(row, "package_version", "0.0.0");
    c.author = docTextOr(row, "author", "");
    c.idempotent = docBoolOr(row, "idempotent", true);
    c.variablesJson = docTextOr(row, "variables_json", "[]");
    c.plansJson = docTextOr(row, "plans_json", "[]");
    c.publicTagsJson = docTextOr(row, "public_tags_json", "[]");
    c.seq = docIntOr(row, "seq", 0);
    c.deleted = docBoolOr(row, "deleted", false);
    return c;
}

PlanCategoriesCompanion planCategoryFromPortableRow(const AllDataJson& row) {
    PlanCategoriesCompanion c;
    docReadSyncColumns(c, row, false);
    c.name = docReqText(row, "name");
    c.desc = docReqText(row, "desc");
    c.seq = docReqInt(row, "seq");
    c.closed = docReqBool(row, "closed");
    c.deleted = docBoolOr(row, "deleted", false);
    // An unreadable reference becomes none instead of an error, and a readable one is taken over
    // without looking whether its target exists.
    c.planPackId = docRefOrNone(row, "plan_pack_id");
    c.variablesJson = docTextOr(row, "variables_json", "{}");
    return c;
}

// Name, desc, duration, times and seq are required; the sums start at zero when missing. The real
// members need a real literal: "float_sum": 3 is refused, 3.0 is read.
TaskProgressSituationsCompanion progressSituationFromPortableRow(const AllDataJson& row) {
    TaskProgressSituationsCompanion c;
    docReadSyncColumns(c, row, false);
    c.name = docReqText(row, "name");
    c.desc = docReqText(row, "desc");
    c.duration = docReqInt(row, "duration");
    c.times = docReqInt(row, "times");
    c.intValue = docIntOrNone(row, "int_value");
    c.floatValue = docRealOrNone(row, "float_value");
    c.intSum = docIntOr(row, "int_sum", 0);
    c.floatSum = docRealOr(row, "float_sum", 0.0);
    c.durationSum = docIntOr(row, "duration_sum", 0);
    c.timesSum = docIntOr(row, "times_sum", 0);
    c.unit = docTextOrNone(row, "unit");
    // An unknown mode or direction does not fail the row; it becomes "time" or "reverse".
    c.mode = docOneOf(row, "mode", {"time", "custom_int", "custom_float", "count"}, "time");
    c.direction = docOneOf(row, "direction", {"reverse", "forward"}, "reverse");
    c.seq = docReqInt(row, "seq");
    c.deleted = docBoolOr(row, "deleted", false);
    return c;
}

// Gives none for a log without an account. That test comes before the required members are read,
// so such a log is dropped even if delta4duration is missing too. The object check stands first
// because the reference is read ahead of docReadSyncColumns.
std::optional<TaskProgressLogsCompanion> progressLogFromPortableRow(const AllDataJson& row) {
    jsonRequireObject(row, "row");
    const auto account = docRefOrNone(row, "progress_id");
    if (!account) return std::nullopt;
    TaskProgressLogsCompanion c;
    // The one converter that stamps missing times itself, so a log without times that is imported
    // again gets new ones instead of keeping those stored.
    docReadSyncColumns(c, row, true);
    c.progressId = *account;
    c.delta4duration = docReqInt(row, "delta4duration");
    c.delta4int = docIntOrNone(row, "delta4int");
    c.delta4float = docRealOrNone(row, "delta4float");
    c.delta4times = docIntOr(row, "delta4times", 0);
    std::optional<std::string_view> reason;
    // A reason that is not a text is treated like a missing one. The mapping then settles on an
    // enum value, and its name is what gets stored, not the document's text.
    if (const AllDataJson* r = importMember(row, "reason"); r && r->is_string()) reason = r->get_ref<const std::string&>();
    c.reason = std::string(enumName(progressLogReasonFromStored(reason)));
    c.revertedLogId = docRefOrNone(row, "reverted_log_id");
    c.relatedTaskId = docRefOrNone(row, "related_task_id");
    return c;
}

// Seq, json, tags_joined and comment are required. The json text is stored as it came and is not
// parsed here, so a bad plan inside it does not stop the import.
PlanInfosCompanion planInfoFromPortableRow(const AllDataJson& row) {
    PlanInfosCompanion c;
    docReadSyncColumns(c, row, false);
    c.timezone = docTextOrNone(row, "timezone");
    c.seq = docReqInt(row, "seq");
    c.json = docReqText(row, "json");
    c.tagsJoined = docReqText(row, "tags_joined");
    c.category = docRefOrNone(row, "category");
    c.off = docBoolOr(row, "off", false);
    c.deleted = docBoolOr(row, "deleted", false);
    c.comment = docReqText(row, "comment");
    c.packPlanPath = docTextOr(row, "pack_plan_path", "");
    c.progressId = docRefOrNone(row, "progress_id");
    c.parentId = docRefOrNone(row, "parent_id");
    c.pgReason = docTextOr(row, "pg_reason", "planned");
    return c;
}

IndependentTasksCompanion independentTaskFromPortableRow(const AllDataJson& row) {
    IndependentTasksCompanion c;
    docReadSyncColumns(c, row, false);
    c.timezone = docTextOrNone(row, "timezone");
    c.timeType = docReqText(row, "time_type");
    // Reads an integer or a decimal text; a missing time is stored as 0, while completed_at below
    // stays none, so that an open task has no completion time.
    c.startAtUtc = docTimeOrNone(row, "start_at_utc").value_or(0);
    c.localDate = docTextOrNone(row, "local_date");
    c.localTime = docTextOrNone(row, "local_time");
    c.planPk = docRefOrNone(row, "plan_pk");
    c.seq = docReqInt(row, "seq");
    c.content = docReqText(row, "content");
    c.assign = docReqText(row, "assign");
    std::optional<std::string> style;
    // An empty text is stored as none, as is a style that is no text.
    if (const AllDataJson* s = importMember(row, "style"); s && s->is_string() && !s->get_ref<const std::string&>().empty())
        style = s->get<std::string>();
    c.style = style;
    c.tagsJoined = docReqText(row, "tags_joined");
    c.done = docReqBool(row, "done");
    c.deleted = docBoolOr(row, "deleted", false);
    c.progressId = docRefOrNone(row, "progress_id");
    c.parentId = docRefOrNone(row, "parent_id");
    c.completedAt = docTimeOrNone(row, "completed_at");
    c.pgReason = docTextOr(row, "pg_reason", "proposed");
    return c;
}

// An order entry without an entity orders nothing and is left out by giving none. With an entity,
// a missing seq is an error.
std::optional<GlobalOrdersCompanion> globalOrderFromPortableRow(const AllDataJson& row) {
    jsonRequireObject(row, "row");
    const auto entity = docRefOrNone(row, "entity_uuid");
    if (!entity) return std::nullopt;
    GlobalOrdersCompanion c;
    docReadSyncColumns(c, row, false);
    // Only the exact text "pTask" selects the other type; a missing or unknown entity_type counts
    // as a task.
    TaskType type = TaskType::task;
    if (const AllDataJson* t = importMember(row, "entity_type"); t && t->is_string() && *t == "pTask") type = TaskType::pTask;
    c.entityType = type;
    c.entityUuid = *entity;
    c.seq = docReqInt(row, "seq");
    return c;
}

// Nothing is required. Missing switches are on, deleted excepted, and seq starts at 1 here and in
// clippingItemFromPortableRow, unlike the 0 of plan packages.
ClippingCategoriesCompanion clippingCategoryFromPortableRow(const AllDataJson& row) {
    ClippingCategoriesCompanion c;
    docReadSyncColumns(c, row, false);
    c.name = docTextOr(row, "name", "");
    c.rules = docTextOr(row, "rules", "[]");
    c.dedup = docBoolOr(row, "dedup", true);
    c.shouldProcess = docBoolOr(row, "should_process", true);
    c.seq = docIntOr(row, "seq", 1);
    c.deleted = docBoolOr(row, "deleted", false);
    return c;
}

// Also without required members. An item whose category_id is missing or unreadable is stored
// without a category instead of being dropped.
ClippingItemsCompanion clippingItemFromPortableRow(const AllDataJson& row) {
    ClippingItemsCompanion c;
    docReadSyncColumns(c, row, false);
    c.content = docTextOr(row, "content", "");
    c.number = docIntOr(row, "number", 1);
    c.used = docIntOr(row, "used", 0);
    c.categoryId = docRefOrNone(row, "category_id");
    c.processedStatus = docTextOr(row, "processed_status", "unprocessed");
    c.info = docTextOr(row, "info", "{}");
    c.seq = docIntOr(row, "seq", 1);
    c.deleted = docBoolOr(row, "deleted", false);
    return c;
}

// ---- the import --------------------------------------------------------------------------------

Task<std::size_t> importAllData(AppDatabase& database, AllDataJson document, UserPrefStore* preferences,
                                BulkProgress* progress) {
    // One transaction across the steps: while it waits for the loop, other database work waits
    // for the connection, so nothing lands inside it and a failure leaves the database as it was.
    std::vector<ImportedPreference> imported;
    std::size_t kept = 0;
    // The lambda captures by reference, which holds because this coroutine waits for the whole
    // transaction before going on. The document is moved in, so its large tree is not copied.
    co_await database.transaction([&](Tx& tx) -> Task<void> {
        imported = co_await importAllData(database, tx, std::move(document), preferences != nullptr, progress,
                                          ConflictRows::keep, &kept);
    });
    // The preferences leave the database's transaction; they are written once it committed.
    if (preferences) {
        // Conflicts among preferences are added to those of the tables, so the returned number
        // covers both. An error from here on no longer undoes the table rows, which are already
        // committed.
        kept += docLeavePreferenceConflicts(*preferences, imported);
        co_await applyImportedPreferences(*preferences, imported);
    }
    co_return kept;
}

// For a caller that holds its own transaction. The returned preferences are not stored yet: the
// caller applies them after its commit, because a rollback would not take them back.
// `keptInConflict` is written only with ConflictRows::keep and is left untouched otherwise.
Task<std::vector<ImportedPreference>> importAllData(AppDatabase& database, Tx& tx, AllDataJson document,
                                                    bool withPreferences, BulkProgress* progress,
                                                    ConflictRows conflicts, std::size_t* keptInConflict) {
    jsonRequireObject(document, "The all-data document");
    DocSteps steps(progress);
    // Everything is read and converted before the first statement, so a bad member costs no
    // work and leaves nothing behind.
    ImportPlan plan;
    co_await docConvertDocument(document, withPreferences, steps, plan);
    document = nullptr;  // the rows hold all that is needed from here on
    if (conflicts == ConflictRows::keep) {
        const std::size_t kept = docLeaveAllConflicts(tx, database, plan);
        if (kept > 0) 
            Logger::instance().info("Import: " + std::to_string(kept) + " rows in sync conflict kept their stored values");
        if (keptInConflict) *keptInConflict = kept;
    }
    // Created after the conflict filter, so its size follows the rows that will really be written,
    // and it lives until the coroutine ends, past the last write.
    DocWriteCache cache(tx, docWriteCount(plan));
    co_await docWriteDocument(tx, database, plan, steps);
    // The move must be spelled out: a member of a local object is copied on return, not moved by
    // itself.
    co_return std::move(plan.preferences);
}

// Stores each value and then its meta. An entry with items is passed as the text of a JSON array,
// such as ["a","5"]; one without is passed as no value together with the deletion flag.
Task<void> applyImportedPreferences(UserPrefStore& preferences, const std::vector<ImportedPreference>& imported) {
    bool applied = false;
    for (const auto& p : imported) {
        // When the store reports that it did not apply the value, the meta is not written either,
        // so the stored meta keeps describing the value that is really there.
        if (!preferences.applyValue(p.key, p.items ? std::optional<std::string>(AllDataJson(*p.items).dump()) : std::nullopt,
                                    !p.items))
            continue;
        co_await preferences.writeMeta(p.key, p.meta);
        applied = true;
    }
    // One notification after the whole list, so listeners do not see a half-applied import, and
    // none when no entry was applied.
    if (applied) preferences.notify(UserPrefChange::applied);
}

}  // namespace ksv
