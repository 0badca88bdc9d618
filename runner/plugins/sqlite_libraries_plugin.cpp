/*
 * Publishes a plugin that reports the version of the SQLite library the program runs with, as the
 * library itself gives it.
 */
#include "sqlite_libraries_plugin.hpp"

#include <sqlite3.h>

#include "platform/embedder/sqlite_libraries.hpp"

namespace ksv {

namespace {
class LinkedSqliteLibraries final : public SqliteLibraries {
public:
    std::string libraryVersion() override { return sqlite3_libversion(); }
};
}  // namespace

void registerSqliteLibrariesPlugin(PluginRegistrar& registrar) {
    registrar.publish(std::make_shared<LinkedSqliteLibraries>());
}

}  // namespace ksv
