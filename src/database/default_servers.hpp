// The three server entries every new database file starts with: their fixed app ids, names,
// identities and default base URLs. The URLs are build settings (KSV_DEFAULT_INFER_URL,
// KSV_DEFAULT_ACCOUNT_URL, KSV_DEFAULT_SYNC_URL), empty unless the build sets them.
#pragma once

#include <array>
#include <string_view>

namespace ksv {

struct DefaultServer {
    std::string_view identity;
    std::string_view name;
    std::string_view appId;
    std::string_view uri;
};

// In the order they are inserted: inference, account, sync.
const std::array<DefaultServer, 3>& defaultServers();

}  // namespace ksv
