/*
 * Creates database files for tests and looks into them through the sqlite3 command-line program,
 * so a check does not depend on the application's own connection. Queries pass through one spawn
 * helper, whose text output is then cut into lines. Files of an earlier schema version are built
 * from the current schema by leaving out the tables and columns that version did not have.
 */
#include "db_fixture.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>

#include "database/connection.hpp"
#include "database/schema.hpp"
#include "support/test_env.hpp"

namespace ksv::test {

std::filesystem::path newDatabasePath(const std::string& name) { return freshDir(name) / "kestrova.db"; }

std::string sqliteCli(const std::filesystem::path& file, const std::string& sql) {
    const std::string path = file.string();
    // The arguments go straight to the program without a shell, so the SQL needs no shell quoting.
    const gchar* argv[] = {"sqlite3", "-batch", path.c_str(), sql.c_str(), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean ok = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                     nullptr, &out, &err, &status, &error);
    // Both pointers stay null when the program cannot be started.
    std::string result = out ? out : "";
    std::string errText = err ? err : "";
    g_free(out);
    g_free(err);
    if (!ok) {
        ADD_FAILURE() << "cannot start sqlite3: " << (error ? error->message : "?");
        g_clear_error(&error);
        return {};
    }
    // A failed statement marks the test as failed but does not stop it; whatever was printed is
    // still returned.
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "sqlite3 failed: " << errText;
    return result;
}

std::vector<std::string> sqliteCliLines(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> lines;
    std::string text = sqliteCli(file, sql);
    std::size_t start = 0;
    // "a\nb\n" gives "a" and "b": the final newline adds no empty entry, while an empty line in
    // between is kept.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {
// The columns later versions added, as (table, column, first version that has it).
struct Added {
    std::string_view table, column;
    int since;
};
// A column added to the schema needs an entry here, or files of older versions would already
// contain it.
const Added kAdded[] = {
    {"plan_infos", "pg_reason", 73},
    {"task_progress_situations", "int_sum", 73},
    {"task_progress_situations", "float_sum", 73},
    {"independent_tasks", "pg_reason", 73},
    {"task_progress_situations", "duration_sum", 74},
    {"task_progress_situations", "times_sum", 74},
    {"clipping_items", "used", 79},
    {"plan_categories", "plan_pack_id", 81},
    {"plan_categories", "variables_json", 81},
    {"plan_infos", "pack_plan_path", 81},
    {"potential_tasks", "abandoned", 82},
    {"clipping_categories", "should_process", 82},
    {"clipping_items", "processed_status", 82},
    {"clipping_items", "info", 82},
};
}  // namespace

void writeOldVersionFile(const std::filesystem::path& file, int version) {
    auto c = Connection::open(file);
    for (const TableSchema* t : schemaTables()) {
        if (version < 78 && (t->name == "clipping_categories" || t->name == "clipping_items")) continue;
        if (version < 80 && t->name == "plan_packages") continue;
        // Columns are erased from a copy, leaving the shared schema intact. For version 80, "used"
        // (79) stays and "plan_pack_id" (81) goes.
        TableSchema old = *t;
        std::erase_if(old.columns, [&](const ColumnInfo& col) {
            for (const auto& a : kAdded)
                if (a.table == t->name && a.column == col.name && version < a.since) return true;
            return false;
        });
        c->exec(old.createStatement());
    }
    c->exec(std::string(kIndexDateTimezoneSql));
    c->exec("PRAGMA user_version = " + std::to_string(version));
}

std::vector<std::string> physicalColumns(const std::filesystem::path& file, const std::string& table) {
    // The name is pasted into a quoted literal, so it must not contain a single quote.
    return sqliteCliLines(file, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

}  // namespace ksv::test
