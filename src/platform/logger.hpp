// The process-wide logger: levels, output through spdlog, and the recent entries in memory for
// the log screen. Never hand it a secret.
#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/stream.hpp"

namespace spdlog {
class logger;
}

namespace ksv {

enum class LogLevel { trace, debug, info, warning, error };

struct LogEntry {
    WallTime time;
    LogLevel level;
    std::string message;
    std::string error;  // the error's text, when one was given
};

class Logger {
public:
    static Logger& instance();

    void log(LogLevel level, std::string_view message, std::string_view error = {});
    void trace(std::string_view m) { log(LogLevel::trace, m); }
    void debug(std::string_view m) { log(LogLevel::debug, m); }
    void info(std::string_view m) { log(LogLevel::info, m); }
    void warning(std::string_view m, std::string_view error = {}) { log(LogLevel::warning, m, error); }
    void error(std::string_view m, std::string_view error = {}) { log(LogLevel::error, m, error); }
    void error(std::string_view m, std::exception_ptr e);
    // A failure of work nobody waits for (`what` says which failed). A failure with the repeat key of one
    // logged before is written at debug level only.
    void backgroundFailure(std::string_view what, std::exception_ptr e);

    void setLevel(LogLevel minimum);
    LogLevel level() const { return level_; }
    // The most recent entries, oldest first (at most `capacity`).
    std::vector<LogEntry> recent() const;
    void clearRecent();
    // Entries as they are logged (on the thread that logs them; the UI thread in practice).
    Stream<LogEntry> entries() const { return controller_.stream(); }
    static constexpr std::size_t capacity = 2000;

private:
    Logger();
    std::shared_ptr<spdlog::logger> sink_;
    LogLevel level_ = LogLevel::info;
    mutable std::mutex mutex_;
    std::deque<LogEntry> recent_;
    std::set<std::string> repeatKeysSeen_;
    StreamController<LogEntry> controller_;
};

// The text of an exception held in an exception_ptr ("unknown error" for non-std types).
std::string describeError(std::exception_ptr e);

}  // namespace ksv
