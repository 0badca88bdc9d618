// The summary text of a day, which "Today's Summary" copies and the journal shows: the open
// entries' texts, then (after a blank line) the done tasks' texts, each followed by its
// separator. An entry's text is its display text, with its time taken in compact form when that
// exceeds the settings' export minimum. Its separator is its style's (its plan's for a potential
// task; "\n" written as backslash and n is a line break), else the settings', else "，" for a
// Chinese, Japanese or Korean locale and ", " for any other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/civil_date.hpp"
#include "model/settings_model.hpp"
#include "model/task_wrapper.hpp"
#include "platform/task.hpp"

namespace ksv {

class Clipboard;
class TasksOfDayQuery;

// "，" when the locale begins with "zh", "ja" or "ko" (any case), else ", " (also for "").
std::string defaultSummarySeparator(std::string_view locale);

// The entries are a day's list after the list steps; hidden ones are left out unless showHidden.
std::string taskSummaryText(const std::vector<TaskWrapper>& entries, const SettingsModel& settings, bool showHidden);

// The day's list read once (as the day shows it with the default filter) and summarised.
Task<std::string> daySummaryText(const TasksOfDayQuery& query, SettingsModel settings, CivilDate day,
                                 bool showHidden);

// What an export to the clipboard reports, in the current language: "Tasks copied to clipboard"
// when text was copied, else "No tasks to export".
std::string exportResultMessage(bool copied);

// The day's summary put on the clipboard when it is not empty (the clipboard is left alone
// otherwise); the message to show: "Tasks copied to clipboard" or "No tasks to export", in the
// current language. A failing read is thrown, with the clipboard untouched.
Task<std::string> copyDaySummary(const TasksOfDayQuery& query, SettingsModel settings, CivilDate day,
                                 bool showHidden, Clipboard& clipboard);

}  // namespace ksv
