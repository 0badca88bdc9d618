// The addresses of the three remote services as the devices table holds them, read once when the
// configuration is built. Every field is a text, never absent: "" when its row is missing.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "model/record.hpp"

namespace ksv {

struct ServerConfig {
    static constexpr std::string_view kRecordName = "ServerConfig";

    std::string inferServerUrl;
    std::string syncServerUrl;
    std::string syncServerAppId;
    std::string syncServerName;
    std::string accountServerUrl;

    static constexpr auto fields = std::make_tuple(
        field("inferServerUrl", &ServerConfig::inferServerUrl), field("syncServerUrl", &ServerConfig::syncServerUrl),
        field("syncServerAppId", &ServerConfig::syncServerAppId),
        field("syncServerName", &ServerConfig::syncServerName),
        field("accountServerUrl", &ServerConfig::accountServerUrl));
    friend bool operator==(const ServerConfig&, const ServerConfig&) = default;
};

}  // namespace ksv
