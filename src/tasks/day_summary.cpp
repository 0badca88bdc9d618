/*
 * Turns a day's entries into plain text and reports the outcome of copying it. The copy path
 * awaits the text path, which fetches the entries and hands them to a synchronous formatter, so
 * the formatting needs neither a query nor a clipboard. Open and done entries are gathered in
 * separate buffers in one pass, which keeps list order within each group.
 */
#include "tasks/day_summary.hpp"

#include "engine/time_placement.hpp"
#include "model/duration_compact.hpp"
#include "platform/clipboard.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"
#include "tasks/day_list_steps.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

namespace {

std::string summaryEntrySeparator(const TaskWrapper& entry, const std::string& fallback) {
    const auto& style = wrapperStyle(entry);
    // An empty separator counts as unset, so a style cannot ask for entries to run together.
    if (!style || !style->separator || style->separator->empty()) return fallback;
    // Only a separator that is exactly backslash and n is converted; a longer one holding that
    // pair is kept as written.
    if (*style->separator == "\\n") return "\n";
    return *style->separator;
}

bool summaryEntryDone(const TaskWrapper& entry) {
    const auto* t = entry.asTask();
    return t && t->task.done;
}

}  // namespace

std::string defaultSummarySeparator(std::string_view locale) {
    const std::string lower = asciiLower(locale);
    for (const std::string_view prefix : {"zh", "ja", "ko"})
        if (lower.starts_with(prefix)) return "\xEF\xBC\x8C";  // U+FF0C FULLWIDTH COMMA
    return ", ";
}

std::string taskSummaryText(const std::vector<TaskWrapper>& entries, const SettingsModel& settings, bool showHidden) {
    const Duration minimum = std::chrono::minutes(settings.exportTaskMinTimeTakenMinutes);
    const std::string fallback = settings.separator && !settings.separator->empty()
                                     ? *settings.separator
                                     : defaultSummarySeparator(settings.locale);
    std::string open, done;
    for (const TaskWrapper& entry : entries) {
        if (!showHidden && isHiddenEntry(entry)) continue;
        std::string text = displayText(entry);
        // The comparison is strict: with a minimum of 5 minutes, 5 is left off and 6 is shown. The
        // zero test matters only if the minimum is negative.
        if (const auto taken = wrapperTotalTimeTaken(entry); taken && *taken != Duration::zero() && *taken > minimum) {
            text += ' ';
            text += formatDurationCompact(*taken);
        }
        text += summaryEntrySeparator(entry, fallback);
        (summaryEntryDone(entry) ? done : open) += text;
    }
    // Each entry's separator stays, even the last: open A and done B with ", " give "A, ", a blank
    // line, then "B, ".
    if (done.empty()) return open;
    if (!open.empty()) open += "\n\n";
    return open + done;
}

Task<std::string> daySummaryText(const TasksOfDayQuery& query, SettingsModel settings, CivilDate day,
                                 bool showHidden) {
    const std::vector<TaskWrapper> entries = co_await query.fetch(day);
    co_return taskSummaryText(entries, settings, showHidden);
}

// Query and clipboard are references used across the await, so both must outlive the task;
// settings is the task's own copy.
Task<std::string> copyDaySummary(const TasksOfDayQuery& query, SettingsModel settings, CivilDate day,
                                 bool showHidden, Clipboard& clipboard) {
    const std::string text = co_await daySummaryText(query, std::move(settings), day, showHidden);
    if (!text.empty()) clipboard.setText(text);
    co_return exportResultMessage(!text.empty());
}

std::string exportResultMessage(bool copied) {
    if (!copied)
        return tr("No tasks to export", "没有可导出的任务", "エクスポートするタスクがありません",
                  "No hay tareas para exportar");
    return tr("Tasks copied to clipboard", "任务已复制到剪贴板", "タスクをクリップボードにコピーしました",
              "Tareas copiadas al portapapeles");
}

}  // namespace ksv
