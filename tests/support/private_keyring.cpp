/*
 * Starts dbus-daemon and, when asked, gnome-keyring-daemon, and points this process at them
 * through environment variables. The order of steps matters because a spawned program inherits the
 * environment of that moment: the XDG directories are set before either daemon starts, and the bus
 * address is read and exported before the keyring daemon looks for a bus. The destructor signals
 * whichever daemons were started.
 */
#include "support/private_keyring.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/test_env.hpp"

namespace ksv::test {

namespace {

// Reads one line from the child's pipe, bounded by time.
std::string privateKeyringReadLine(int fd) {
    // One byte is read at a time so that nothing after the newline is consumed. Each byte uses one
    // of the 2000 turns, so a longer line comes back cut.
    std::string line;
    char c = 0;
    for (int spins = 0; spins < 2000; ++spins) {
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n') return line;
            line += c;
        } else if (n == 0) {
            // End of file: the writer closed its end, and what came so far is returned. The
            // constructor takes an empty address as a failed start.
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return line;
}

void privateKeyringStop(int pid) {
    // Zero means the daemon was never started. Passed to kill, it would signal this process's
    // whole group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

PrivateKeyring::PrivateKeyring(bool withSecretService) {
    const std::filesystem::path home = freshDir("keyring");
    // The keyring files go into the test's own home.
    g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", home.c_str(), TRUE);
    std::filesystem::create_directories(home / "data");

    // A bus of our own configuration: no service files, so nothing (the desktop's keyring or its
    // prompter) is started on demand behind the test's back.
    const std::filesystem::path config = home / "bus.conf";
    g_file_set_contents(config.c_str(),
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                        -1, nullptr);
    // Kept in a named string because the argument array below holds a pointer to its characters
    // until the spawn.
    const std::string configArg = "--config-file=" + config.string();
    // With --nofork the daemon keeps the process id it was spawned with, and --print-address=1
    // writes the address to standard output, which is the pipe busOut reads.
    gchar* busArgv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>(configArg.c_str()),
                        const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address=1"), nullptr};
    GPid busPid = 0;
    gint busOut = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, busArgv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &busPid, nullptr,
                                  &busOut, nullptr, &error)) {
        // The message is copied first, since freeing the error frees its text too.
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("dbus-daemon did not start: " + why);
    }
    busPid_ = busPid;
    address_ = privateKeyringReadLine(busOut);
    close(busOut);
    if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    // keyringPid_ stays 0 here, which the destructor's stop skips.
    if (!withSecretService) return;

    gchar* keyringArgv[] = {const_cast<gchar*>("gnome-keyring-daemon"), const_cast<gchar*>("--foreground"),
                            const_cast<gchar*>("--unlock"), const_cast<gchar*>("--components=secrets"), nullptr};
    GPid keyringPid = 0;
    gint keyringIn = -1;
    gint keyringOut = -1;
    if (!g_spawn_async_with_pipes(nullptr, keyringArgv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &keyringPid,
                                  &keyringIn, &keyringOut, nullptr, &error)) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("gnome-keyring-daemon did not start: " + why);
    }
    keyringPid_ = keyringPid;
    // The password the new login keyring is made and unlocked with; any text serves.
    const char password[] = "kestrova-test";
    // The size less one leaves out the terminating zero byte, which would otherwise become part of
    // the password.
    if (write(keyringIn, password, sizeof password - 1) < 0) throw std::runtime_error("gnome-keyring-daemon took no password");
    // Closing the pipe marks the end of the password: --unlock reads standard input up to end of
    // file.
    close(keyringIn);
    // It prints its environment once the Secret Service is on the bus.
    privateKeyringReadLine(keyringOut);
    close(keyringOut);
}

PrivateKeyring::~PrivateKeyring() {
    // The keyring daemon is signalled first, while the bus it is connected to is still there.
    privateKeyringStop(keyringPid_);
    privateKeyringStop(busPid_);
}

}  // namespace ksv::test
