// Reads the server configuration from the devices rows of a database. A server row whose URL is
// empty takes the URL this build was configured with, without writing it back: a file seeded by a
// build without server URLs starts working once the build has them, and a URL someone stored in
// the file still wins. A plain http URL of a host other than this machine is dropped (with a
// warning) as the configuration is read, so no token or password crosses the network in clear;
// the service then counts as not configured and no request is made to it.
#pragma once

#include <span>

#include "app/server_config.hpp"
#include "database/app_database.hpp"
#include "database/default_servers.hpp"
#include "platform/task.hpp"

namespace ksv {

// Whether a service URL may be used: https, or http to a loopback host (127.0.0.0/8, ::1,
// localhost), which is what local test servers listen on. A text that is not a URL passes, so the
// service's own URL check reports it with its reason.
bool isSecureServiceUrl(const std::string& url);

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
