#include "database/migration.hpp"

#include <array>
#include <string>
#include <string_view>

#include "database/clipping_categories_table.hpp"
#include "database/clipping_items_table.hpp"
#include "database/connection.hpp"
#include "database/database_errors.hpp"
#include "database/default_servers.hpp"
#include "database/devices_table.hpp"
#include "database/plan_packages_table.hpp"
#include "database/schema.hpp"
#include "database/tx.hpp"

namespace ksv {

void seedDefaultServers(Tx& tx) {
    const DevicesTable devices;
    for (const auto& s : defaultServers()) {
        auto row = DevicesCompanion::insert({.appId = std::string(s.appId), .name = std::string(s.name)});
        row.identity = std::string(s.identity);
        row.uri = std::string(s.uri);
        devices.insert(tx, row);
    }
}

void createSchema(Tx& tx) {
    for (const TableSchema* t : schemaTables()) tx.execute(t->createStatement());
    tx.execute(kIndexDateTimezoneSql);
    // The seed rows are a batch of their own inside the creation.
    tx.savepoint([](Tx& inner) { seedDefaultServers(inner); });
}

void upgradeSchema(Tx& tx, int v) {
    auto run = [&](std::string_view sql) { tx.execute(sql); };
    if (v < 73) {
        run("ALTER TABLE plan_infos ADD COLUMN pg_reason TEXT NOT NULL DEFAULT 'planned'");
        run("ALTER TABLE task_progress_situations ADD COLUMN int_sum INTEGER NOT NULL DEFAULT 0");
        run("ALTER TABLE task_progress_situations ADD COLUMN float_sum REAL NOT NULL DEFAULT 0");
        run("ALTER TABLE independent_tasks ADD COLUMN pg_reason TEXT NOT NULL DEFAULT 'proposed'");
    }
    if (v < 74) {
        run("ALTER TABLE task_progress_situations ADD COLUMN duration_sum INTEGER NOT NULL DEFAULT 0");
        run("ALTER TABLE task_progress_situations ADD COLUMN times_sum INTEGER NOT NULL DEFAULT 0");
        run("UPDATE task_progress_situations SET int_sum = 0 WHERE mode IN ('time', 'count')");
    }
    if (v < 78) {
        run(ClippingCategoriesTable::schema().createStatement());
        run(ClippingItemsTable::schema().createStatement());
    }
    if (v == 78) run("ALTER TABLE clipping_items ADD COLUMN used INTEGER NOT NULL DEFAULT 0");
    if (v < 80) run(PlanPackagesTable::schema().createStatement());
    if (v < 81) {
        run("ALTER TABLE plan_categories ADD COLUMN plan_pack_id BLOB REFERENCES plan_packages (uuid) ON DELETE SET NULL");
        run("ALTER TABLE plan_categories ADD COLUMN variables_json TEXT NOT NULL DEFAULT '{}'");
        run("ALTER TABLE plan_infos ADD COLUMN pack_plan_path TEXT NOT NULL DEFAULT ''");
    }
    if (v < 82) {
        run("ALTER TABLE potential_tasks ADD COLUMN abandoned INTEGER NOT NULL DEFAULT 0");
        if (v >= 78) {
            run("ALTER TABLE clipping_categories ADD COLUMN should_process INTEGER NOT NULL DEFAULT 1");
            run("ALTER TABLE clipping_items ADD COLUMN processed_status TEXT NOT NULL DEFAULT 'unprocessed'");
            run("ALTER TABLE clipping_items ADD COLUMN info TEXT NOT NULL DEFAULT '{}'");
        }
    }
}

namespace {
constexpr std::array<std::string_view, 10> kConflictKeepingTables{
    "plan_infos",          "plan_categories",     "independent_tasks", "global_orders",      "events_in_day",
    "task_progress_situations", "task_progress_logs", "clipping_categories", "clipping_items", "plan_packages"};

const std::string kVersionWrite = "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";

std::string fileName(const Connection& c) { return c.path().filename().string(); }

int readVersion(Connection& c) {
    try {
        return static_cast<int>(c.queryInteger("PRAGMA user_version;"));
    } catch (const SqliteError& e) {
        throw DatabaseOpenError("The database file " + fileName(c) + " cannot be opened: " + e.sqliteMessage(), e.extendedCode());
    }
}

void refuseNewerVersion(Connection& c, int version) {
    if (version > kSchemaVersion || version < 0) {
        throw DatabaseOpenError("The database file " + fileName(c) + " has schema version " + std::to_string(version) +
                                ", which this version of Kestrova cannot read (it reads version " +
                                std::to_string(kSchemaVersion) + " and older). The file was left unchanged.",
                                0, true);
    }
}
}  // namespace

void openSchema(Connection& c) {
    // First of all, so that a file another process is creating or writing makes this open wait
    // for it instead of failing at once with "database is locked".
    try {
        c.exec(kBusyTimeoutPragma);
    } catch (const SqliteError& e) {
        throw DatabaseOpenError("The database file " + fileName(c) + " cannot be opened: " + e.sqliteMessage(), e.extendedCode());
    }
    int version = readVersion(c);
    refuseNewerVersion(c, version);
    if (version < kSchemaVersion) {
        Tx tx(c, nullptr, Tx::Mode::transaction);
        try {
            tx.begin();
            // Another process may have created or upgraded the file while this one waited for
            // the write lock: the version read under the lock is the one that counts.
            version = static_cast<int>(c.queryInteger("PRAGMA user_version;"));
            if (version < kSchemaVersion) {
                if (version == 0)
                    createSchema(tx);
                else
                    upgradeSchema(tx, version);
                tx.execute(kVersionWrite);
            }
            tx.commit();
        } catch (const SqliteError& e) {
            const std::string what =
                version == 0 ? "could not be created"
                             : "could not be upgraded from schema version " + std::to_string(version) + " to " +
                                   std::to_string(kSchemaVersion);
            throw DatabaseOpenError("The database file " + fileName(c) + " " + what + ": " + e.sqliteMessage() +
                                        ". The file was left as it was.",
                                    e.extendedCode());
        }
        refuseNewerVersion(c, version);
    }
    try {
        for (auto pragma : kConnectionPragmas) {
            try {
                c.exec(pragma);
            } catch (const SqliteError& e) {
                // A file that cannot be written, or whose folder cannot take the log beside it,
                // keeps the journal mode it has; it is still read.
                if (pragma == kConnectionPragmas.front() && (c.readOnly() || !c.folderWritable())) continue;
                throw;
            }
        }
        // A synced row in sync conflict stays in conflict until it is resolved, whatever local
        // write marks it pending (an edit, new order keys, a booking, the trash): an ordinary
        // upload of its new values would overwrite the other device's change unseen. Per
        // connection, so every writer of the file meets it, and no schema change. A row a full
        // download found missing at the service (a negative version) has no other side left and
        // goes up as an addition.
        // What the device knows of its account (DeviceDao::accountRecord): not a synced table,
        // not in the export document, and made at open so a profile of any version gets it
        // without a change of the schema version. A file opened only for reading goes without.
        if (!c.readOnly())
            c.exec("CREATE TABLE IF NOT EXISTS sync_account (id INTEGER PRIMARY KEY CHECK (id = 1), "
                   "account TEXT NOT NULL DEFAULT '', cursor INTEGER, found TEXT NOT NULL DEFAULT 'notKnown', "
                   "key_made INTEGER NOT NULL DEFAULT 0, held INTEGER NOT NULL DEFAULT 0, "
                   "rows_account TEXT NOT NULL DEFAULT '')");
        for (auto table : kConflictKeepingTables)
            c.exec("CREATE TEMP TRIGGER IF NOT EXISTS keep_conflict_" + std::string(table) +
                   " AFTER UPDATE OF sync_status ON main." + std::string(table) +
                   " FOR EACH ROW WHEN OLD.sync_status = 'conflict' AND NEW.sync_status = 'pending'"
                   " AND NEW.version >= 0"
                   " BEGIN UPDATE " + std::string(table) + " SET sync_status = 'conflict' WHERE rowid = NEW.rowid; END;");
    } catch (const SqliteError& e) {
        throw DatabaseOpenError("The database file " + fileName(c) + " cannot be opened: " + e.sqliteMessage(), e.extendedCode());
    }
}

}  // namespace ksv
