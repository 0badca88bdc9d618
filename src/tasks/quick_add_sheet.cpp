// The desktop quick add's sheet: the add sheet for a task on the window's day, over the
// container's draft and the process's database. Registered when the library loads, since the
// quick-add window (src/app/) may not include the task screens.
#include "app/quick_add_window.hpp"
#include "database/app_database.hpp"
#include "tasks/add_task_sheet.hpp"

namespace ksv {
namespace {

Task<bool> quickAddTaskSheet(ProviderContainer& container, Gtk::Window& parent, CivilDate day) {
    AddTaskSheetOptions options;
    options.kind = AddSheetKind::task;
    options.date = day;
    co_return co_await showAddTaskSheet(container, appDatabase(), parent, std::move(options));
}

const bool quickAddTaskSheetRegistered = [] {
    registerQuickAddSheet([](ProviderContainer& container) -> QuickAddSheet {
        return [&container](Gtk::Window& parent, CivilDate day) { return quickAddTaskSheet(container, parent, day); };
    });
    return true;
}();

}  // namespace
}  // namespace ksv
