// What the log screen shows of the process logger, apart from its widgets: the entries held
// (at most the logger's capacity, oldest first), the level filter, the rows in view and the text
// copied for a bug report. Rows are made for the newest entries that pass the filter only, a
// window at a time, so a long log never makes a long list at once; a new entry adds one row at
// the bottom and may take one off the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/logger.hpp"

namespace ksv {

// The lowest level a row must have to be shown.
enum class LogLevelFilter { all, info, warning, error };

struct LogRow {
    std::uint64_t serial = 0;  // the entry's place in the screen's log, counted from its opening
    LogEntry entry;
};

class LogViewerController {
public:
    static constexpr std::size_t kWindowStep = 200;

    explicit LogViewerController(std::vector<LogEntry> held, std::size_t capacity = Logger::capacity,
                                 std::size_t windowStep = kWindowStep);

    LogLevelFilter filter() const { return filter_; }
    // True when the filter changed: the rows are then a new list.
    bool setFilter(LogLevelFilter filter);
    static bool passes(LogLevelFilter filter, LogLevel level);

    // The rows in view, oldest first: the newest entries that pass the filter, at most the window.
    const std::deque<LogRow>& rows() const { return shown_; }
    // Entries that pass the filter and lie above the window.
    std::size_t earlierCount() const { return passing_ - shown_.size(); }
    // Widens the window by one step; the number of rows put at the top (rows()[0, n)).
    std::size_t showEarlier();

    struct Added {
        std::size_t droppedAtTop = 0;  // rows taken off the top of the list
        bool appended = false;         // rows().back() is the new entry's row
    };
    // A new entry of the logger; the oldest entry goes when the log holds its capacity.
    Added add(LogEntry entry);

    // Every entry held, whatever the filter, one line each, oldest first.
    std::string copyText() const;
    bool empty() const { return held_.empty(); }
    std::size_t heldCount() const { return held_.size(); }

private:
    void rebuildShown();

    std::deque<LogRow> held_;
    std::deque<LogRow> shown_;
    std::size_t capacity_;
    std::size_t step_;
    std::size_t window_;
    std::size_t passing_ = 0;
    std::uint64_t nextSerial_ = 0;
    LogLevelFilter filter_ = LogLevelFilter::all;
};

// "2026-12-17 18:32:32.123" in the local zone.
std::string logEntryTimeText(const LogEntry& entry);
// The level as the screen shows it, in the current language.
std::string logLevelText(LogLevel level);
// The message, then ": " and the error's text when there is one.
std::string logEntryMessageText(const LogEntry& entry);
// One line of the copied log: time, the level's English name, the message (as the program's
// own output writes it, so a report reads the same whatever the screen's language).
std::string logEntryCopyLine(const LogEntry& entry);
// The filter's choice as the screen names it, in the current language.
std::string logLevelFilterText(LogLevelFilter filter);

}  // namespace ksv
