// The native SQLite library of the database. The plugin exists so that the runner links and
// registers the library the application's database is built on.
#pragma once

#include <string>

#include "platform/embedder/plugin.hpp"

namespace ksv {

class SqliteLibraries : public Plugin {
public:
    static constexpr const char* pluginName = "sqlite_libraries";
    ~SqliteLibraries() override;

    // The version of the loaded library ("3.40.1").
    virtual std::string libraryVersion() = 0;
};

}  // namespace ksv
