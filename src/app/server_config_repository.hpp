// Reads the server configuration from the devices rows of a database. A server row whose URL is
// empty takes the URL this build was configured with, without writing it back: a file seeded by a
// build without server URLs starts working once the build has them, and a URL someone stored in
// the file still wins.
#pragma once

#include <span>

#include "app/server_config.hpp"
#include "database/app_database.hpp"
#include "database/default_servers.hpp"
#include "platform/task.hpp"

namespace ksv {

class ServerConfigRepository {
public:
    // `defaults` are the build's server entries, matched to rows by identity.
    explicit ServerConfigRepository(AppDatabase& db, std::span<const DefaultServer> defaults = defaultServers())
        : db_(&db), defaults_(defaults) {}

    // One query per row: the inference, sync and account server, in that order.
    Task<ServerConfig> load() const;

private:
    std::string urlOf(const std::optional<Device>& row, std::string_view identity) const;

    AppDatabase* db_;
    std::span<const DefaultServer> defaults_;
};

}  // namespace ksv
