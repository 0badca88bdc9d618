// Starts a test account service and a test sync service on 127.0.0.1 at free ports, prints their
// URLs and the seeded user as one JSON line, and runs until SIGTERM or SIGINT, until standard
// input closes, or until its parent process ends.
//
//   ksv_test_servers [--user NAME --password PASSWORD] [--request-log FILE] [--max-devices N]
//                    [--storage-quota-kb N]
//
// --request-log: every request the sync service gets, appended to FILE as it comes, one JSON
// object a line ({"method", "path", "body"}), so a scenario driving the real program can see what
// it sent and when.
#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/servers_main/server_process.hpp"
#include "support/test_account_server.hpp"
#include "support/test_sync_server.hpp"

namespace {

struct ServersRequestLog {
    const ksv::test::TestSyncServer* sync = nullptr;
    std::ofstream out;
    std::size_t written = 0;
};

gboolean serversWriteRequests(gpointer data) {
    auto* log = static_cast<ServersRequestLog*>(data);
    const auto& requests = log->sync->requests();
    for (; log->written < requests.size(); ++log->written) {
        const auto& r = requests[log->written];
        log->out << nlohmann::json{{"method", r.method}, {"path", r.path}, {"body", r.body}}.dump(-1, ' ', false,
                                                                                                 nlohmann::json::error_handler_t::replace)
                 << '\n';
    }
    log->out.flush();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string user = "tester";
    std::string password = "tester-password";
    std::string requestLog;
    long long maxDevices = 5;
    long long quotaKb = 102400;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--user") == 0) user = argv[i + 1];
        else if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
        else if (std::strcmp(argv[i], "--request-log") == 0) requestLog = argv[i + 1];
        else if (std::strcmp(argv[i], "--max-devices") == 0) maxDevices = std::strtoll(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--storage-quota-kb") == 0) quotaKb = std::strtoll(argv[i + 1], nullptr, 10);
        else {
            std::cerr << "usage: ksv_test_servers [--user NAME --password PASSWORD] [--request-log FILE]"
                         " [--max-devices N] [--storage-quota-kb N]\n";
            return 2;
        }
    }
    if (!ksv::test::bindServerProcessToParent()) return 0;

    ksv::test::TestAccountServer accounts;
    accounts.addUser(user, password);
    ksv::test::TestSyncServer sync(accounts);
    sync.setAccountLimits(maxDevices, quotaKb);
    ServersRequestLog log;
    if (!requestLog.empty()) {
        log.sync = &sync;
        log.out.open(requestLog, std::ios::app);
        if (!log.out) {
            std::cerr << "cannot write " << requestLog << "\n";
            return 2;
        }
        g_timeout_add(20, serversWriteRequests, &log);
    }
    ksv::test::runServerProcess({{"accountServer", accounts.url("")},
                                 {"syncServer", sync.url("")},
                                 {"user", user},
                                 {"password", password}});
    return 0;
}
