// Helpers of the database tests: database files in a fresh directory, the sqlite3 command-line
// tool as an independent reader of them, and files in the shape older versions of the program
// wrote, made from SQL.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ksv::test {

// A path for a new database file in a fresh directory.
std::filesystem::path newDatabasePath(const std::string& name);

// Runs the sqlite3 tool on `file` with `sql` and gives what it printed; the test fails when the
// tool does.
std::string sqliteCli(const std::filesystem::path& file, const std::string& sql);
// The printed lines, without the final newline.
std::vector<std::string> sqliteCliLines(const std::filesystem::path& file, const std::string& sql);

// Writes a file in the shape the given older schema version had (its tables, with the columns
// that later upgrade steps add left out, the index, and user_version set).
void writeOldVersionFile(const std::filesystem::path& file, int version);

// The columns of a table as the file holds them, in physical order.
std::vector<std::string> physicalColumns(const std::filesystem::path& file, const std::string& table);

}  // namespace ksv::test
