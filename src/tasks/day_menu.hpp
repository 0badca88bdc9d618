// The day list's menu of less frequent actions, without its widgets: which entries it offers in
// which state, their labels, and clearing the day's potential tasks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/civil_date.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// What the menu knows of the page when it opens.
struct DayMenuState {
    bool hasEntries = false;         // the shown list has loaded and is not empty
    bool dateSpecified = false;      // a day is shown, not the undated tasks
    bool hasPotentialTasks = false;  // the shown day has potential tasks (loaded)
};

// The values offered, in menu order: "import" always; "export" with entries on a shown day;
// "multi-select" with entries; "delete_ptasks" on a shown day with potential tasks; "journal" on
// a shown day.
std::vector<std::string> dayMenuValues(const DayMenuState& state);

// The entry's label in the current language; empty for a value the menu does not have.
std::string dayMenuLabel(std::string_view value);

// "Clear virtual tasks": the day's potential tasks and their order rows removed in one
// transaction.
Task<void> clearVirtualTasks(AppDatabase& db, CivilDate day, std::optional<std::string> zone);

}  // namespace ksv
