/*
 * Starts display servers and the program under test as child processes and learns their state from
 * their output and from X clients. A desktop starts its server and waits until it is ready; its
 * env() then names the display, and Kestrova adds a private home to those variables before
 * starting the program. ChildProcess owns each long-running child and ends it on destruction, so a
 * desktop must outlive the programs started on it. Short commands go through runCommand, which
 * waits for their end without a limit.
 */
#include "desktop_session.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_env.hpp"

// POSIX leaves this declaration to the program. It must stand outside the namespace, or it would
// name a different variable.
extern char** environ;

namespace ksv::test {

namespace fs = std::filesystem;

namespace {

// This process's environment with `extra` on top; a value of "" removes the variable.
std::vector<std::string> environmentWith(const Env& extra) {
    Env all;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Splits at the first '=', so a value may contain further ones: "A=b=c" gives the name "A"
        // and the value "b=c".
        auto eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (auto& [k, v] : extra) {
        if (v.empty()) all.erase(k);
        else all[k] = v;
    }
    std::vector<std::string> out;
    for (auto& [k, v] : all) out.push_back(k + "=" + v);
    return out;
}

// The result points into `strings`, which must stay alive and unchanged while it is used. The
// closing null is how posix_spawn finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A file that does not exist yet reads as an empty string, so a log can be polled before its
// writer has created it.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int freeTcpPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then tells which one it took.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Checked before the deadline, so the condition is tried at least once even with a limit
        // of zero, and once more after the last sleep.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Captures only standard output; standard error is thrown away. A command that could not be
// started comes back with status -1 and no output instead of an exception.
CommandResult runCommand(const std::vector<std::string>& argv, const Env& env) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the copy made here does not, so the child keeps just its
    // standard output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = argv;
    auto envs = environmentWith(env);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers(args).data(), pointers(envs).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    CommandResult result;
    if (rc != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    // read() reports the end only when no writer is left, which is why the parent closed its own
    // write end first. Reading comes before waitpid because a child facing a full pipe would block
    // and never exit.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal also gives -1, unlike ChildProcess, which keeps the signal number.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Env& env, const fs::path& log,
                           std::optional<int> passFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Must come before the next action, which points standard error at the same open file so that
    // both streams land in one log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child finds the passed descriptor as number 3, whatever its number is here; the Xvfb
    // command line relies on that.
    if (passFd) posix_spawn_file_actions_adddup2(&actions, *passFd, 3);
    auto args = argv;
    auto envs = environmentWith(env);
    int rc = posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, pointers(args).data(), pointers(envs).data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("Cannot start " + args[0]);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
    // A child can be reaped only once, so the first status seen is kept and later calls answer
    // from it.
    if (status_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // Uses the shell's convention for signals: ending by SIGTERM, number 15, gives 143.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds limit) {
    pollUntil([&] { return !running(); }, limit);
    return status_;
}

void ChildProcess::stop() {
    // Once the child is reaped its pid may belong to another process, so no signal is sent after
    // that. This also makes repeated calls harmless.
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    // Tests whether there is a status, not its value: an exit with 0 counts as ended too.
    if (waitExit(3s)) return;
    ::kill(pid_, SIGKILL);
    waitExit(3s);
}

X11Desktop::X11Desktop(bool withWindowManager, const std::string& screen) : dir_(freshDir("x11")) {
    // Xvfb picks a free display number itself and writes it to the descriptor it is given.
    // -noreset: by default the server resets when its last client leaves, and a client that
    // connects during the reset is refused; the probe below is such a last client, and openbox
    // then failed with "Failed to open the display".
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"},
        Env{}, dir_ / "xvfb.log", fds[1]);
    ::close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The number may arrive in pieces and is complete only with its newline: "99\n" becomes ":99".
    // Each poll waits at most 100 ms, so that the deadline is looked at again.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char c[16];
            ssize_t n = ::read(fds[0], c, sizeof c);
            // The parent has closed its write end, so a server that dies ends the stream and the
            // wait stops early.
            if (n <= 0) break;
            number.append(c, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start: " + readFile(dir_ / "xvfb.log"));
    display_ = ":" + number.substr(0, number.find('\n'));
    if (!withWindowManager) return;
    // Openbox gives up at once on a server that does not take it: wait until a client connects,
    // and start openbox again if it still gave up.
    if (!pollUntil([&] { return x({"xprop", "-root", "-len", "0"}).status == 0; }, 10s))
        throw std::runtime_error("Xvfb does not answer on " + display_);
    bool ready = false;
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                        Env{{"DISPLAY", display_}, {"HOME", dir_.string()}},
                                                        dir_ / "openbox.log");
        // An openbox that has exited also ends the wait, which saves the rest of the limit. The
        // running() check behind it then tells that case from success.
        ready = pollUntil([&] {
            if (!windowManager_->running()) return true;
            return x({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos;
        }) && windowManager_->running();
    }
    if (!ready) throw std::runtime_error("openbox did not start: " + readFile(dir_ / "openbox.log"));
}

std::vector<std::string> X11Desktop::windowsOf(pid_t pid, const std::string& title) const {
    // `--all` demands that pid and title both match. The title is used as a regular expression,
    // anchored so that longer titles do not count. When nothing matches, the output and so the
    // list are empty.
    auto r = x({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                "^" + title + "$"});
    std::vector<std::string> ids;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

BroadwayDesktop::BroadwayDesktop() : runtimeDir_(freshDir("broadway-run")) {
    fs::permissions(runtimeDir_, fs::perms::owner_all, fs::perm_options::replace);
    // The display number names the socket in the private runtime directory, so any number is
    // free; the web port must be a free one.
    display_ = ":" + std::to_string(std::random_device{}() % 50 + 10);
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"broadwayd", "--address", "127.0.0.1", "--port", std::to_string(freeTcpPort()), display_},
        Env{{"XDG_RUNTIME_DIR", runtimeDir_.string()}}, runtimeDir_ / "broadwayd.log");
    // The socket is an abstract one, so the server's own word is the sign it is up.
    if (!pollUntil([&] { return readFile(runtimeDir_ / "broadwayd.log").find("Listening on") != std::string::npos; }))
        throw std::runtime_error("broadwayd did not start: " + readFile(runtimeDir_ / "broadwayd.log"));
}

Env BroadwayDesktop::env() const {
    // The runtime directory must be the server's own, or its clients would not find the socket.
    // The two empty values remove the inherited variables, so the program cannot fall back to the
    // user's display.
    return {{"GDK_BACKEND", "broadway"}, {"BROADWAY_DISPLAY", display_}, {"XDG_RUNTIME_DIR", runtimeDir_.string()},
            {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
}

fs::path Kestrova::program() {
    const char* out = std::getenv("KSV_OUT_DIR");
    if (!out) throw std::runtime_error("KSV_OUT_DIR is not set; run the tests through ctest");
    return fs::path(out) / "bin" / "kestrova";
}

fs::path Kestrova::preferencesOf(const fs::path& home) {
    return home / ".local/share/app.kestrova/shared_preferences.json";
}

Kestrova::Kestrova(const Desktop& desktop, const fs::path& home, const std::vector<std::string>& arguments) {
    // Has to exist before the start, since opening the log creates the file but not its directory.
    fs::create_directories(home);
    // Two programs may share one home, as in the test with two starts; the random number gives
    // each its own log.
    logFile_ = home / ("kestrova-" + std::to_string(std::random_device{}()) + ".log");
    Env env = desktop.env();
    env["HOME"] = home.string();
    env["XDG_CONFIG_HOME"] = (home / ".config").string();
    env["XDG_DATA_HOME"] = (home / ".local/share").string();
    env["XDG_CACHE_HOME"] = (home / ".cache").string();
    env["KESTROVA_DOCUMENTS_DIR"] = (home / "Documents").string();
    env["KESTROVA_DOWNLOADS_DIR"] = (home / "Downloads").string();
    env["KESTROVA_DATA_DIR"] = (home / ".local/share/app.kestrova").string();
    env["KESTROVA_CACHE_DIR"] = (home / ".cache/app.kestrova").string();
    env["KESTROVA_LOG_LEVEL"] = "debug";
    env["G_MESSAGES_DEBUG"] = "kestrova";
    env["NO_AT_BRIDGE"] = "1";
    // No session bus: the program must not reach the user's desktop services from a test.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home / "no-bus").string();
    std::vector<std::string> argv{program().string()};
    // No shell is involved, so spaces and empty arguments arrive unchanged.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_ = std::make_unique<ChildProcess>(argv, env, logFile_);
}

std::string Kestrova::log() const { return readFile(logFile_); }

bool Kestrova::waitForLog(const std::string& text, std::chrono::milliseconds limit) const {
    // Reads the whole log again on each round, so text written before the call counts as well.
    return pollUntil([&] { return log().find(text) != std::string::npos; }, limit);
}

}  // namespace ksv::test
