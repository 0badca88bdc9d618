// The journal's text of a range of days, which "Export Journal" copies: for each day of the range
// whose summary holds anything but white space, the day as year-MM-DD on a line of its own, then
// its summary without trailing white space; days are joined by one line break.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "platform/task.hpp"

namespace ksv {

class Clipboard;
class TasksOfDayQuery;

// The text without its trailing white space (Unicode white space, as `trimmed` knows it).
std::string_view journalTextWithoutTrailingSpace(std::string_view text);

// The export text over the days from `first` to `last`, both included.
std::string journalExportText(CivilDate first, CivilDate last, const std::map<CivilDate, std::string>& texts);

// The range's texts read with the default filter, the export text put on the clipboard when it
// is not empty (the clipboard is left alone otherwise); the message to show: "Tasks copied to
// clipboard" or "No tasks to export". A failing read is thrown, the clipboard untouched.
Task<std::string> copyJournalRange(const TasksOfDayQuery& query, CivilDate first, CivilDate last,
                                   Clipboard& clipboard);

}  // namespace ksv
