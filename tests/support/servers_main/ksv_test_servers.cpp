// Starts a test account service and a test sync service on 127.0.0.1 at free ports, prints their
// URLs and the seeded user as one JSON line, and runs until SIGTERM or SIGINT, until standard
// input closes, or until its parent process ends.
//
//   ksv_test_servers [--user NAME --password PASSWORD]
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/test_account_server.hpp"
#include "support/test_sync_server.hpp"

namespace {

gboolean stopServersLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

gboolean onServersStdin(GIOChannel* channel, GIOCondition condition, gpointer loop) {
    if (condition & (G_IO_HUP | G_IO_ERR)) return stopServersLoop(loop);
    char buffer[256];
    gsize got = 0;
    const GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &got, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return stopServersLoop(loop);
    return G_SOURCE_CONTINUE;
}

}  // namespace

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
    // The servers are for the process that started them only.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) return 0;

    ksv::test::TestAccountServer accounts;
    accounts.addUser(user, password);
    ksv::test::TestSyncServer sync(accounts);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, stopServersLoop, loop);
    g_unix_signal_add(SIGINT, stopServersLoop, loop);
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onServersStdin, loop);

    std::cout << nlohmann::json{{"accountServer", accounts.url("")},
                                {"syncServer", sync.url("")},
                                {"user", user},
                                {"password", password}}
                     .dump()
              << std::endl;
    g_main_loop_run(loop);
    g_io_channel_unref(input);
    g_main_loop_unref(loop);
    return 0;
}
