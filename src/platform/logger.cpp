/*
 * Sends each message that reaches the minimum level to the spdlog sink on stderr, a bounded list
 * of recent entries and controller_. error() and backgroundFailure() turn an exception into text
 * and pass it to log(). backgroundFailure() also remembers repeat keys, so one recurring cause
 * does not fill the log with errors. mutex_ guards the recent list and those keys.
 */
#include "platform/logger.hpp"

#include <cstdlib>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/task.hpp"

namespace ksv {

namespace {
spdlog::level::level_enum toSpd(LogLevel l) {
    switch (l) {
        case LogLevel::trace: return spdlog::level::trace;
        case LogLevel::debug: return spdlog::level::debug;
        case LogLevel::info: return spdlog::level::info;
        case LogLevel::warning: return spdlog::level::warn;
        case LogLevel::error: return spdlog::level::err;
    }
    return spdlog::level::info;
}
}  // namespace

Logger& Logger::instance() {
    static Logger logger;
    return logger;
}

Logger::Logger() {
    sink_ = std::make_shared<spdlog::logger>("kestrova", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    sink_->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");
    if (const char* env = std::getenv("KESTROVA_LOG_LEVEL")) {
        std::string v = env;
        if (v == "trace") level_ = LogLevel::trace;
        else if (v == "debug") level_ = LogLevel::debug;
        else if (v == "warning") level_ = LogLevel::warning;
        else if (v == "error") level_ = LogLevel::error;
    }
    sink_->set_level(toSpd(level_));
}

// The level is held twice, in level_ for log() and in the sink; if just one changed, the stricter
// of the two would win.
void Logger::setLevel(LogLevel minimum) {
    level_ = minimum;
    sink_->set_level(toSpd(minimum));
}

void Logger::log(LogLevel level, std::string_view message, std::string_view error) {
    if (level < level_) return;
    LogEntry entry{EventLoop::instance().now(), level, std::string(message), std::string(error)};
    // The text goes in as an argument, so braces in it are printed, not read as format fields.
    if (error.empty()) sink_->log(toSpd(level), "{}", message);
    else sink_->log(toSpd(level), "{}: {}", message, error);
    {
        std::lock_guard lock(mutex_);
        recent_.push_back(entry);
        while (recent_.size() > capacity) recent_.pop_front();
    }
    controller_.add(entry);
}

namespace {
// Rethrowing is how the type behind an exception_ptr is found. The result points into the
// exception object, so holder must outlive it; a null e or another type gives nullptr.
const LogDetail* logDetailOf(const std::exception_ptr& e, std::exception_ptr& holder) {
    holder = e;
    try {
        if (e) std::rethrow_exception(e);
    } catch (const LogDetail& detailed) {
        return &detailed;
    } catch (...) {
    }
    return nullptr;
}

// The user's text of the error, then what its cause said.
std::string logText(const std::exception_ptr& e, const LogDetail* detail) {
    std::string text = describeError(e);
    if (detail) text += " [" + detail->logDetail() + "]";
    return text;
}
}  // namespace

void Logger::error(std::string_view m, std::exception_ptr e) {
    std::exception_ptr holder;
    log(LogLevel::error, m, logText(e, logDetailOf(e, holder)));
}

void Logger::backgroundFailure(std::string_view what, std::exception_ptr e) {
    std::exception_ptr holder;
    const LogDetail* detail = logDetailOf(e, holder);
    const std::string key = detail ? detail->repeatKey() : std::string();
    bool repeated = false;
    // A failure with an empty key cannot be matched, so it is logged as an error each time. The
    // lock ends with this block because log() takes mutex_ itself.
    if (!key.empty()) {
        std::lock_guard lock(mutex_);
        // insert().second is false when the key was there: of three failures with one key, the
        // first is an error and the next two are debug.
        repeated = !repeatKeysSeen_.insert(key).second;
    }
    if (!repeated) {
        log(LogLevel::error, what, logText(e, detail));
        if (!key.empty()) info("Later background work that fails for the same reason is logged at debug level only");
        return;
    }
    log(LogLevel::debug, what, logText(e, detail));
}

std::vector<LogEntry> Logger::recent() const {
    std::lock_guard lock(mutex_);
    return {recent_.begin(), recent_.end()};
}

// Seen repeat keys stay, so a known failure remains at debug level.
void Logger::clearRecent() {
    std::lock_guard lock(mutex_);
    recent_.clear();
}

std::string describeError(std::exception_ptr e) {
    if (!e) return "no error";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown error";
    }
}

namespace detail {
void logUnhandledTaskError(const std::string& what, std::exception_ptr error) noexcept {
    // An exception leaving a noexcept function would end the program, so a failure to log is
    // dropped.
    try {
        Logger::instance().backgroundFailure("Unhandled failure in " + what, error);
    } catch (...) {
    }
}
}  // namespace detail

}  // namespace ksv
