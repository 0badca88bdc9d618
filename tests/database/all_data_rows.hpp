// A database with rows in every table the all-data document carries (sub-tasks, a package with
// its category, accounts with logs, clippings, day marks, order rows) and in one it does not
// (a potential task), for the tests of the full export and import.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/uuid.hpp"

namespace ksv {
class AppDatabase;
}

namespace ksv::test {

struct AllDataRows {
    Uuid package, category, plan, account, log, task, subTask, order, clippingCategory, clipping, day;
};

// Fills `db` (a new file) with one or two rows per table through the table companions.
AllDataRows fillEveryTable(AppDatabase& db);

// The ten tables of the document, in its order.
const std::vector<std::string>& allDataTables();

// `.dump` of those tables by the sqlite3 tool: an independent reader of what the file holds.
std::string logicalDump(const std::filesystem::path& file);

}  // namespace ksv::test
