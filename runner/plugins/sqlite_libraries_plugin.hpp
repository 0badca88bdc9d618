// The SQLite-libraries plugin: registers the SQLite library the database uses.
#pragma once

#include "platform/embedder/plugin_registry.hpp"

namespace ksv {

void registerSqliteLibrariesPlugin(PluginRegistrar& registrar);

}  // namespace ksv
