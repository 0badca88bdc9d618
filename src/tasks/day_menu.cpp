/*
 * Links the menu's two halves by plain value strings: one function picks them from the page state,
 * the other turns each into text, so a value added to the first needs a branch in the second or
 * its label comes out empty.
 */
#include "tasks/day_menu.hpp"

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::vector<std::string> dayMenuValues(const DayMenuState& state) {
    // Push order is menu order; with entries but no date the result is import, multi-select.
    std::vector<std::string> values{"import"};
    if (state.hasEntries && state.dateSpecified) values.emplace_back("export");
    if (state.hasEntries) values.emplace_back("multi-select");
    if (state.dateSpecified && state.hasPotentialTasks) values.emplace_back("delete_ptasks");
    if (state.dateSpecified) values.emplace_back("journal");
    return values;
}

std::string dayMenuLabel(std::string_view value) {
    if (value == "import") return tr("Import tasks", "导入任务", "タスクをインポート", "Importar tareas");
    if (value == "export") return tr("Today's Summary", "今日总结", "今日のまとめ", "Resumen del día");
    if (value == "multi-select") return tr("Multi-Select", "多选", "複数選択", "Selección múltiple");
    if (value == "delete_ptasks")
        return tr("Clear virtual tasks", "清除虚拟任务", "仮想タスクを消去", "Borrar tareas virtuales");
    if (value == "journal") return tr("Journal", "日志", "ジャーナル", "Diario");
    return {};
}

// The coroutine keeps db by reference, so the database must outlive the task.
Task<void> clearVirtualTasks(AppDatabase& db, CivilDate day, std::optional<std::string> zone) {
    co_await db.pTaskDao().deletePTasksOfDate(day, std::move(zone));
}

}  // namespace ksv
