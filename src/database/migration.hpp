// What happens to the file when the connection opens: a new file (user_version 0) is created
// with every table, the index, the three server rows and user_version 82 in one transaction; a
// file of an older version runs the upgrade steps from its version and the version write in one
// transaction; a file of a newer version is refused untouched. The busy time-out is set before
// anything else and the version is read again under the write lock, so two processes opening one
// new file wait for each other and create it once. Then, at every open and outside any
// transaction, the six connection settings run. A failure leaves the file as it was before
// the open and is reported; the next open tries again.
#pragma once

#include <array>
#include <string_view>

namespace ksv {

class Connection;
class Tx;

inline constexpr std::string_view kBusyTimeoutPragma = "PRAGMA busy_timeout = 5000";
// The file is read through a memory map (up to 256 MiB of it): a scan of a large table (the
// day lists, the reminder candidates, the trash purge) then reads the pages where the system
// already holds them instead of copying each into the 2 MB page cache with a system call, and no
// longer pushes the pages a pass writes out of that cache. Writes still go through the log.
inline constexpr std::array<std::string_view, 6> kConnectionPragmas{
    "PRAGMA journal_mode = WAL",  "PRAGMA synchronous = NORMAL", kBusyTimeoutPragma,
    "PRAGMA temp_store = MEMORY", "PRAGMA cache_size = -2000",   "PRAGMA mmap_size = 268435456",
};

// The whole opening sequence on a freshly opened connection. DatabaseOpenError on failure.
void openSchema(Connection& connection);

// The steps, for a transaction the caller holds.
void createSchema(Tx& tx);
void upgradeSchema(Tx& tx, int fromVersion);
void seedDefaultServers(Tx& tx);

}  // namespace ksv
