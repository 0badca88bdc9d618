/*
 * Builds the server configuration from three device rows. load awaits the rows one after another
 * and passes each to urlOf, which picks the stored address or the build's default and lets
 * isSecureServiceUrl decide whether it may be used. An address that is turned down becomes an
 * empty text, so load still completes with the other services.
 */
#include "app/server_config_repository.hpp"

#include <gio/gio.h>

#include "database/device_dao.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

bool isLoopbackHost(const char* host) {
    if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
    GInetAddress* address = g_inet_address_new_from_string(host);
    if (!address) return false;
    const bool loopback = g_inet_address_get_is_loopback(address);
    g_object_unref(address);
    return loopback;
}

}  // namespace

bool isSecureServiceUrl(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return true;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool secure = g_ascii_strcasecmp(scheme, "http") != 0 || (host && *host && isLoopbackHost(host));
    g_uri_unref(uri);
    return secure;
}

// A missing row gives an empty text without looking at the defaults; they fill in only for a row
// whose uri is empty. A default goes through the same check as a stored address.
std::string ServerConfigRepository::urlOf(const std::optional<Device>& row, std::string_view identity) const {
    if (!row) return {};
    std::string url = row->uri;
    if (url.empty())
        for (const auto& d : defaults_)
            if (d.identity == identity) url = std::string(d.uri);
    if (!isSecureServiceUrl(url)) {
        // Only the host is logged: a stored URL may carry a user name and password.
        GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
        // The host text belongs to the parsed URI, so it is copied before the URI is released.
        const std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        if (uri) g_uri_unref(uri);
        Logger::instance().warning("Ignoring the " + std::string(identity) + " URL http://" + host +
                                   ": a service URL must use https unless it is a loopback address");
        return {};
    }
    return url;
}

Task<ServerConfig> ServerConfigRepository::load() const {
    DeviceDao& dao = db_->deviceDao();
    const auto infer = co_await dao.inferServer();
    const auto sync = co_await dao.syncServer();
    const auto account = co_await dao.accountServer();
    ServerConfig config;
    config.inferServerUrl = urlOf(infer, DeviceDao::kInferServer);
    config.syncServerUrl = urlOf(sync, DeviceDao::kSyncServer);
    // The id and name come straight from the row, even when urlOf returned an empty address for
    // it.
    if (sync) {
        config.syncServerAppId = sync->appId;
        config.syncServerName = sync->name;
    }
    config.accountServerUrl = urlOf(account, DeviceDao::kAccountServer);
    co_return config;
}

}  // namespace ksv
