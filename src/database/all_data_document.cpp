#include "database/all_data_document.hpp"

#include "database/app_database.hpp"
#include "database/portable_row.hpp"
#include "database/user_pref_store.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"

#include <algorithm>
#include <limits>

namespace ksv {

namespace {

// The rows the export will read, for its progress.
constexpr std::string_view kStoredRowCountSql =
    "SELECT (SELECT count(*) FROM \"events_in_day\") + (SELECT count(*) FROM \"plan_categories\") + "
    "(SELECT count(*) FROM \"task_progress_situations\") + (SELECT count(*) FROM \"task_progress_logs\") + "
    "(SELECT count(*) FROM \"plan_infos\") + (SELECT count(*) FROM \"independent_tasks\") + "
    "(SELECT count(*) FROM \"global_orders\") + (SELECT count(*) FROM \"clipping_categories\") + "
    "(SELECT count(*) FROM \"clipping_items\") + (SELECT count(*) FROM \"plan_packages\")";

class ExportSteps {
public:
    explicit ExportSteps(BulkProgress* progress) : progress_(progress) {}
    void start(std::int64_t total) {
        total_ = static_cast<std::size_t>(std::max<std::int64_t>(total, 0));
        if (progress_) progress_->progressed(BulkStep::collecting, 0, total_);
    }
    void add(std::size_t rows) { done_ += rows; }
    // A stored row that does not read (a value of another type than its column) is left out
    // and logged; the rest of the export goes on.
    void skipRow(std::string_view table, std::int64_t rowid, std::string_view why) {
        ++skipped_;
        Logger::instance().warning("Export: an unreadable row of " + std::string(table) + " (rowid " +
                                       std::to_string(rowid) + ") was left out",
                                   why);
    }
    std::size_t skipped() const { return skipped_; }
    IdleAwaiter pause() {
        finish();
        return loopIdle();
    }
    void finish() {
        if (progress_) progress_->progressed(BulkStep::collecting, done_, total_);
    }

private:
    BulkProgress* progress_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::size_t skipped_ = 0;
};

// Drops null members of one object in place; the export's rows are flat, so this stays cheap.
void dropNullsInPlace(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        auto& members = value.get_ref<nlohmann::ordered_json::object_t&>();
        // The members' keys are const, so the kept ones move into a new list.
        nlohmann::ordered_json::object_t kept;
        kept.reserve(members.size());
        for (auto& m : members) {
            if (m.second.is_null()) continue;
            dropNullsInPlace(m.second);
            kept.emplace_back(m.first, std::move(m.second));
        }
        members.swap(kept);
    } else if (value.is_array()) {
        for (auto& e : value) dropNullsInPlace(e);
    }
}

// The rows of one table, read in pages by rowid inside the caller's read transaction, each page
// a step that gives the loop back.
template <typename TableT, typename OnRow>
Task<void> exportRowPages(Tx& tx, const TableT& table, ExportSteps& steps, OnRow onRow) {
    const std::string sql = "SELECT \"rowid\" AS \"rowid\", " + table.selectColumns() + " FROM " + table.fromClause() +
                            " WHERE \"rowid\" > ? ORDER BY \"rowid\" LIMIT " + std::to_string(kBulkRowsPerStep);
    typename TableT::Reader read;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        std::size_t got = 0;
        const SqlValue from[] = {after};
        tx.query(sql, from, [&](const ResultRow& r) {
            after = r.cellAt(0).integer;
            ++got;
            std::optional<typename TableT::Row> row;
            try {
                row.emplace(read(r));
            } catch (const std::exception& e) {
                steps.skipRow(table.fromClause(), after, e.what());
                return;
            }
            onRow(*row);
        });
        steps.add(got);
        if (got < kBulkRowsPerStep) break;
        co_await steps.pause();
    }
}

// The ten tables of the document in its order, each with its section's name.
template <typename F>
Task<void> forEachDocumentTable(AppDatabase& database, F f) {
    co_await f("eventsInDay", database.eventsInDay());
    co_await f("planCategories", database.planCategories());
    co_await f("taskProgressSituations", database.taskProgressSituations());
    co_await f("taskProgressLogs", database.taskProgressLogs());
    co_await f("planInfos", database.planInfos());
    co_await f("independentTasks", database.independentTasks());
    co_await f("globalOrders", database.globalOrders());
    co_await f("clippingCategories", database.clippingCategories());
    co_await f("clippingItems", database.clippingItems());
    co_await f("planPackages", database.planPackages());
}

// A read transaction over the statements of one body: BEGIN (deferred, so other processes'
// writers are not held up), and its end whichever way the body leaves.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Tx& tx) : tx_(tx) { tx_.connection().exec("BEGIN"); }
    ~ReadSnapshot() {
        if (tx_.connection().autocommit()) return;
        try {
            tx_.connection().exec(done_ ? "COMMIT" : "ROLLBACK");
        } catch (...) {
            // A read-only transaction has nothing to lose; the connection stays usable.
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    void finish() { done_ = true; }

private:
    Tx& tx_;
    bool done_ = false;
};

// A small value (a preference entry) as it stands `depth` levels deep in a two-space dump.
void appendIndentedJson(std::string& out, const nlohmann::ordered_json& value, std::size_t depth) {
    const std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(2 * depth, ' ');
    }
}

// The synced preferences' entries in the document's form.
Task<nlohmann::ordered_json> documentPreferenceEntries(UserPrefStore* preferences, bool withSync) {
    nlohmann::ordered_json entries = dropNullValues(co_await exportPreferenceEntries(preferences));
    if (!withSync)
        for (auto& entry : entries)
            for (auto key : {"version", "sync_status", "last_modified_by"}) entry.erase(key);
    co_return entries;
}

}  // namespace

nlohmann::ordered_json dropNullValues(const nlohmann::ordered_json& value) {
    nlohmann::ordered_json copy = value;
    dropNullsInPlace(copy);
    return copy;
}

nlohmann::ordered_json preferenceRowToJson(std::string_view key, std::string_view value, const UserPrefMeta& meta) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["uuid"] = meta.uuid.toJson();
    out["key"] = std::string(key);
    out["value"] = validUtf8(std::string(value));
    out["deleted"] = meta.deleted;
    out["updated_at"] = meta.updatedAt;
    out["created_at"] = meta.createdAt;
    out["version"] = meta.version;
    out["sync_status"] = std::string(enumName(meta.syncStatus));
    out["last_modified_by"] = validUtf8(meta.lastModifiedBy);
    out["enable_sync"] = meta.enableSync;
    return out;
}

Task<nlohmann::ordered_json> exportPreferenceEntries(UserPrefStore* preferences) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    if (!preferences) co_return entries;
    for (auto key : kSyncedPreferenceKeys) {
        auto found = co_await preferences->valueAndMeta(std::string(key));
        if (!found) continue;
        entries.push_back(preferenceRowToJson(key, found->first.value_or(""), found->second));
    }
    co_return entries;
}

Task<nlohmann::ordered_json> exportAllData(AppDatabase& database, UserPrefStore* preferences, AllDataForm form,
                                           BulkProgress* progress, std::size_t* skippedRows) {
    const bool withSync = form == AllDataForm::withSync;
    ExportSteps steps(progress);
    auto readTables = [&database, withSync, &steps](Tx& tx) -> Task<nlohmann::ordered_json> {
        ReadSnapshot snapshot(tx);
        steps.start(tx.connection().queryInteger(kStoredRowCountSql));
        nlohmann::ordered_json doc = nlohmann::ordered_json::object();
        co_await forEachDocumentTable(database, [&](std::string_view name, const auto& table) -> Task<void> {
            auto& rows = doc[std::string(name)] = nlohmann::ordered_json::array();
            // Each row's object is built once, in its final form.
            co_await exportRowPages(tx, table, steps, [&](const auto& row) { rows.push_back(toDocumentRow(row, withSync)); });
        });
        snapshot.finish();
        steps.finish();
        co_return doc;
    };
    nlohmann::ordered_json doc = co_await database.run(readTables);
    if (skippedRows) *skippedRows = steps.skipped();
    doc["userPreferences"] = co_await documentPreferenceEntries(preferences, withSync);
    co_return doc;
}

Task<std::string> exportAllDataText(AppDatabase& database, UserPrefStore* preferences, AllDataForm form,
                                    BulkProgress* progress, std::size_t* skippedRows) {
    const bool withSync = form == AllDataForm::withSync;
    ExportSteps steps(progress);
    auto writeTables = [&database, withSync, &steps](Tx& tx) -> Task<std::string> {
        ReadSnapshot snapshot(tx);
        const std::int64_t rows = tx.connection().queryInteger(kStoredRowCountSql);
        steps.start(rows);
        std::string out;
        // Rows of the export run to a few hundred bytes; one guess spares most regrowth.
        out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)) * 400 + 4096);
        out += "{\n";
        const auto section = [&out](std::string_view name) {
            out += out.size() > 2 ? ",\n  " : "  ";
            appendJsonText(out, name);
            out += ": ";
        };
        co_await forEachDocumentTable(database, [&](std::string_view name, const auto& table) -> Task<void> {
            // The array of a two-space dump standing one level deep.
            section(name);
            bool first = true;
            co_await exportRowPages(tx, table, steps, [&](const auto& row) {
                out += first ? "[\n    " : ",\n    ";
                first = false;
                appendDocumentRowText(out, row, withSync, 2);
            });
            out += first ? "[]" : "\n  ]";
        });
        section("userPreferences");
        snapshot.finish();
        steps.finish();
        co_return out;
    };
    std::string out = co_await database.run(writeTables);
    if (skippedRows) *skippedRows = steps.skipped();
    appendIndentedJson(out, co_await documentPreferenceEntries(preferences, withSync), 1);
    out += "\n}";
    co_return out;
}

}  // namespace ksv
