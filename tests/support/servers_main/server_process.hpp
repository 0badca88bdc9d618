// What the test server programs share: they serve only the process that started them, announce
// themselves with one JSON line on standard output, and run until SIGTERM or SIGINT, until
// standard input closes, or until the parent process ends.
#pragma once

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>

namespace ksv::test {

inline gboolean stopServerProcessLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

inline gboolean onServerProcessStdin(GIOChannel* channel, GIOCondition condition, gpointer loop) {
    if (condition & (G_IO_HUP | G_IO_ERR)) return stopServerProcessLoop(loop);
    char buffer[256];
    gsize got = 0;
    const GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &got, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return stopServerProcessLoop(loop);
    return G_SOURCE_CONTINUE;
}

// Call first: false when the parent is already gone, and the program should end at once.
inline bool bindServerProcessToParent() {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    return getppid() != 1;
}

// Prints `announcement` as one line, then serves until one of the ends above.
inline void runServerProcess(const nlohmann::json& announcement) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, stopServerProcessLoop, loop);
    g_unix_signal_add(SIGINT, stopServerProcessLoop, loop);
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onServerProcessStdin, loop);
    std::cout << announcement.dump() << std::endl;
    g_main_loop_run(loop);
    g_io_channel_unref(input);
    g_main_loop_unref(loop);
}

}  // namespace ksv::test
