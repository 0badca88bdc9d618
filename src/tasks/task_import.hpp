// Tasks pasted in as text: plain lines (one task per line) or task JSON (one object, or a list
// of objects), stored on the day shown in the task list.
//
// The grammar, in order: the trimmed text must not be empty ("Empty input"); text that is not
// JSON, or a JSON string, is plain lines (split at the line breaks of the trimmed text, a string
// keeping its quotes; each line trimmed, empty lines skipped), each a new task of the day; a JSON
// object is one task ("Invalid task format: " and the failure); a JSON list holds task objects
// ("Task <i>: Not a valid object", "Task <i>: " and the failure, i from 1, joined by "; ");
// anything else is "Invalid format: expected string, map, or list". A task keeps its own date
// only when its object has the key "date" (null: no date); every other one takes the day.
//
// Every imported task is a new record (a fresh uuid, no notification id, a sync part of its own)
// placed as a new entry of its day: the first of a day where a new task goes (nextDaySeq), each
// next one of that day directly after the previous. All are stored in one transaction, booked on
// their progress account as created tasks are; their reminders are armed after the commit. On
// any error nothing is stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// Pasted text beyond these bounds is refused before anything is read or stored.
inline constexpr std::size_t kImportMaxBytes = std::size_t{1} << 20;
inline constexpr std::size_t kImportMaxTasks = 1000;

// None on success, else the error text to show. A failure of the database itself is thrown.
Task<std::optional<std::string>> importTasksText(AppDatabase& db, std::string text, CivilDate day,
                                                 std::optional<std::string> zone);

}  // namespace ksv
