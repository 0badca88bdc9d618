// Starts a test account service and a test sync service on 127.0.0.1 at free ports, prints their
// URLs and the seeded user as one JSON line, and runs until SIGTERM or SIGINT, until standard
// input closes, or until its parent process ends.
//
//   ksv_test_servers [--user NAME --password PASSWORD]
#include <cstring>
#include <iostream>
#include <string>

#include "support/servers_main/server_process.hpp"
#include "support/test_account_server.hpp"
#include "support/test_sync_server.hpp"

int main(int argc, char** argv) {
    std::string user = "tester";
    std::string password = "tester-password";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--user") == 0) user = argv[i + 1];
        else if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
        else {
            std::cerr << "usage: ksv_test_servers [--user NAME --password PASSWORD]\n";
            return 2;
        }
    }
    if (!ksv::test::bindServerProcessToParent()) return 0;

    ksv::test::TestAccountServer accounts;
    accounts.addUser(user, password);
    ksv::test::TestSyncServer sync(accounts);
    ksv::test::runServerProcess({{"accountServer", accounts.url("")},
                                 {"syncServer", sync.url("")},
                                 {"user", user},
                                 {"password", password}});
    return 0;
}
