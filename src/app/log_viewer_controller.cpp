/*
 * Keeps a bounded log in memory and, beside it, a second queue with copies of the newest entries
 * that pass the level filter. Three things have to stay in step through every change: the held
 * entries, the shown rows and the count of held entries that pass, from which the number of rows
 * above the window is derived. A filter change rebuilds the rows from scratch, while adding an
 * entry or widening the window works on the ends of the queue and reports how many rows moved, so
 * a list can follow in place. The free functions turn entries, levels and filters into text.
 */
#include "app/log_viewer_controller.hpp"

#include <algorithm>
#include <cstdio>

#include "model/date_time.hpp"
#include "platform/texts.hpp"

namespace ksv {

// Both limits are raised to at least 1. With a capacity of 0, add() would remove the entry it had
// just stored and then read the back of an empty queue. window_ is initialised from step_, so
// step_ has to stay declared before it.
LogViewerController::LogViewerController(std::vector<LogEntry> held, std::size_t capacity, std::size_t windowStep)
    : capacity_(std::max<std::size_t>(capacity, 1)), step_(std::max<std::size_t>(windowStep, 1)), window_(step_) {
    // A logger handed more than the screen keeps gives its newest entries.
    const std::size_t skip = held.size() > capacity_ ? held.size() - capacity_ : 0;
    // Serials count from the first entry kept, not the first handed in: five entries with a
    // capacity of 3 give a skip of 2, and entries 2, 3 and 4 get serials 0, 1 and 2.
    for (std::size_t i = skip; i < held.size(); ++i) held_.push_back(LogRow{nextSerial_++, std::move(held[i])});
    rebuildShown();
}

// The comparisons rely on LogLevel's values rising with severity.
bool LogViewerController::passes(LogLevelFilter filter, LogLevel level) {
    switch (filter) {
        case LogLevelFilter::all: return true;
        case LogLevelFilter::info: return level >= LogLevel::info;
        case LogLevelFilter::warning: return level >= LogLevel::warning;
        case LogLevelFilter::error: return level >= LogLevel::error;
    }
    return true;
}

bool LogViewerController::setFilter(LogLevelFilter filter) {
    // Choosing the current filter again returns before the window is reset, so rows already added
    // by showEarlier() stay.
    if (filter == filter_) return false;
    filter_ = filter;
    window_ = step_;
    rebuildShown();
    return true;
}

// The count needs a pass over the whole log, but the rows do not: the second loop walks back from
// the newest entry and stops once the window is full. Pushing at the front turns that backward
// walk into oldest-first order.
void LogViewerController::rebuildShown() {
    shown_.clear();
    passing_ = 0;
    for (const LogRow& row : held_)
        if (passes(filter_, row.entry.level)) ++passing_;
    for (auto it = held_.rbegin(); it != held_.rend() && shown_.size() < window_; ++it)
        if (passes(filter_, it->entry.level)) shown_.push_front(*it);
}

std::size_t LogViewerController::showEarlier() {
    // The window grows even when no earlier rows exist; later entries then fill the extra room
    // before add() takes rows off the top.
    window_ += step_;
    if (earlierCount() == 0) return 0;
    // Serials grow by one per entry, so the first shown row's place in the log is known.
    std::size_t end = held_.size();
    // With serial 250 at the front of held_ and 450 at the top of the rows, end is 200, so the
    // scan starts at index 199, the entry just above the top row.
    if (!shown_.empty()) end = static_cast<std::size_t>(shown_.front().serial - held_.front().serial);
    std::size_t added = 0;
    for (std::size_t i = end; i > 0 && shown_.size() < window_; --i) {
        const LogRow& row = held_[i - 1];
        if (!passes(filter_, row.entry.level)) continue;
        shown_.push_front(row);
        ++added;
    }
    return added;
}

LogViewerController::Added LogViewerController::add(LogEntry entry) {
    Added result;
    held_.push_back(LogRow{nextSerial_++, std::move(entry)});
    if (held_.size() > capacity_) {
        const LogRow& oldest = held_.front();
        // The oldest entry is settled in the count and the rows while the reference to it is still
        // valid; held_.pop_front() has to come last.
        if (passes(filter_, oldest.entry.level)) --passing_;
        if (!shown_.empty() && shown_.front().serial == oldest.serial) {
            shown_.pop_front();
            ++result.droppedAtTop;
        }
        held_.pop_front();
    }
    const LogRow& added = held_.back();
    if (!passes(filter_, added.entry.level)) return result;
    ++passing_;
    shown_.push_back(added);
    result.appended = true;
    // If the eviction above already took a row, the new one fits the window again, so one call
    // drops at most one row in total.
    if (shown_.size() > window_) {
        shown_.pop_front();
        ++result.droppedAtTop;
    }
    return result;
}

std::string LogViewerController::copyText() const {
    std::string text;
    for (const LogRow& row : held_) {
        text += logEntryCopyLine(row.entry);
        text += '\n';
    }
    return text;
}

std::string logEntryTimeText(const LogEntry& entry) {
    const CivilDateTime c = DateTime::fromWallTime(entry.time).civil();
    // Milliseconds, as the program's own output writes them.
    char text[48];
    // The division cuts instead of rounding: 123999 microseconds print as .123, and 999999 as
    // .999, not as a four-digit .1000.
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d.%03d", static_cast<long long>(c.date.year),
                  c.date.month, c.date.day, c.hour, c.minute, c.second, c.microsecond / 1000);
    return text;
}

std::string logLevelText(LogLevel level) {
    switch (level) {
        case LogLevel::trace: return tr("Trace", "跟踪", "トレース", "Traza");
        case LogLevel::debug: return tr("Debug", "调试", "デバッグ", "Depuración");
        case LogLevel::info: return tr("Info", "信息", "情報", "Información");
        case LogLevel::warning: return tr("Warning", "警告", "警告", "Advertencia");
        case LogLevel::error: return tr("Error", "错误", "エラー", "Error");
    }
    return {};
}

std::string logEntryMessageText(const LogEntry& entry) {
    if (entry.error.empty()) return entry.message;
    return entry.message + ": " + entry.error;
}

namespace {
std::string_view englishLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::trace: return "trace";
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
    }
    return "info";
}
}  // namespace

std::string logEntryCopyLine(const LogEntry& entry) {
    std::string line = logEntryTimeText(entry);
    line += ' ';
    line += englishLevelName(entry.level);
    line += ' ';
    line += logEntryMessageText(entry);
    return line;
}

std::string logLevelFilterText(LogLevelFilter filter) {
    switch (filter) {
        case LogLevelFilter::all: return tr("All", "全部", "すべて", "Todos");
        case LogLevelFilter::info: return tr("Info and above", "信息及以上", "情報以上", "Información y superiores");
        case LogLevelFilter::warning: return tr("Warnings and errors", "警告和错误", "警告とエラー", "Advertencias y errores");
        case LogLevelFilter::error: return tr("Errors", "错误", "エラー", "Errores");
    }
    return {};
}

}  // namespace ksv
