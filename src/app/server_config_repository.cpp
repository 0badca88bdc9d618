#include "app/server_config_repository.hpp"

#include "database/device_dao.hpp"

namespace ksv {

std::string ServerConfigRepository::urlOf(const std::optional<Device>& row, std::string_view identity) const {
    if (!row) return {};
    if (!row->uri.empty()) return row->uri;
    for (const auto& d : defaults_)
        if (d.identity == identity) return std::string(d.uri);
    return {};
}

Task<ServerConfig> ServerConfigRepository::load() const {
    DeviceDao& dao = db_->deviceDao();
    const auto infer = co_await dao.inferServer();
    const auto sync = co_await dao.syncServer();
    const auto account = co_await dao.accountServer();
    ServerConfig config;
    config.inferServerUrl = urlOf(infer, DeviceDao::kInferServer);
    config.syncServerUrl = urlOf(sync, DeviceDao::kSyncServer);
    if (sync) {
        config.syncServerAppId = sync->appId;
        config.syncServerName = sync->name;
    }
    config.accountServerUrl = urlOf(account, DeviceDao::kAccountServer);
    co_return config;
}

}  // namespace ksv
