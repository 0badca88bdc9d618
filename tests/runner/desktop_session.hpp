// Desktops for the runner's tests: a virtual X display of its own (optionally with the openbox
// window manager) or a GTK broadway display, and the real kestrova program started on one with
// a private home, its log captured. Everything waits by polling with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ksv::test {

using Env = std::map<std::string, std::string>;
using namespace std::chrono_literals;

// Polls `done` every 20 ms until it holds or `limit` has passed.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

struct CommandResult {
    int status = -1;
    std::string out;
};
// Runs a command to its end with `env` added to this process's environment.
CommandResult runCommand(const std::vector<std::string>& argv, const Env& env = {});

// A started process; stopped (TERM, then KILL) when the object goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& log,
                 std::optional<int> passFd = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once the process ended within `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    void stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A display to run the program on, with the variables that point GTK at it.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual Env env() const = 0;
};

// Xvfb on a free display number; with a window manager, openbox runs on it.
class X11Desktop final : public Desktop {
public:
    explicit X11Desktop(bool withWindowManager, const std::string& screen = "1600x1000x24");
    Env env() const override { return {{"DISPLAY", display_}, {"GDK_BACKEND", "x11"}}; }
    const std::string& display() const { return display_; }
    // Runs an X client (xdotool, xprop, wmctrl, import) on this display.
    CommandResult x(const std::vector<std::string>& argv) const { return runCommand(argv, env()); }
    // The visible top-level windows titled `title` of process `pid`.
    std::vector<std::string> windowsOf(pid_t pid, const std::string& title = "Kestrova") const;

private:
    std::filesystem::path dir_;
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};

// GTK's broadway display server on a private runtime directory.
class BroadwayDesktop final : public Desktop {
public:
    BroadwayDesktop();
    Env env() const override;

private:
    std::filesystem::path runtimeDir_;
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
};

// The real program, from the build's output tree, with a home of its own.
class Kestrova {
public:
    Kestrova(const Desktop& desktop, const std::filesystem::path& home, const std::vector<std::string>& arguments = {});

    static std::filesystem::path program();
    // Where the program keeps its preferences under `home`.
    static std::filesystem::path preferencesOf(const std::filesystem::path& home);

    ChildProcess& process() { return *child_; }
    std::string log() const;
    bool waitForLog(const std::string& text, std::chrono::milliseconds limit = 15s) const;

private:
    std::filesystem::path logFile_;
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace ksv::test
