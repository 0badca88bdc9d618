/*
 * Builds, on the first call, the fixed table of three server entries and returns the same one from
 * then on; each URL macro is defined here only when the build has not set it.
 */
#include "database/default_servers.hpp"

#ifndef KSV_DEFAULT_INFER_URL
#define KSV_DEFAULT_INFER_URL ""
#endif
#ifndef KSV_DEFAULT_ACCOUNT_URL
#define KSV_DEFAULT_ACCOUNT_URL ""
#endif
#ifndef KSV_DEFAULT_SYNC_URL
#define KSV_DEFAULT_SYNC_URL ""
#endif

namespace ksv {

const std::array<DefaultServer, 3>& defaultServers() {
    static const std::array<DefaultServer, 3> servers{{
        {"inferServer", "Infer Server", "4f7c2a9e-83d1-4b6e-9a05-c1e8d72b3f64", KSV_DEFAULT_INFER_URL},
        {"accountServer", "Account Server", "b2e9d145-6c3a-4f80-8d27-5a91e0c46b1d", KSV_DEFAULT_ACCOUNT_URL},
        {"syncServer", "Sync Server", "9d3f6b80-2e45-4c1a-b7e6-03a8f5d29c71", KSV_DEFAULT_SYNC_URL},
    }};
    return servers;
}

}  // namespace ksv
