/*
 * Reduces the conflict lists to a display state for each section and builds the labelled rows that
 * are settled on the dashboard itself. SyncDashboardConflicts::layout() turns each list into a
 * count, absent while the list is absent, and dashboardLayout() maps those counts to sections
 * after testing for the all-empty case. dashboardRows() works apart from that: it drops rows that
 * are settled elsewhere, then labels what is left. None of these functions keeps state between
 * calls.
 */
#include "shell/sync_dashboard_state.hpp"

#include <unordered_set>

#include "database/user_pref_store.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Keeps an absent list distinct from an empty one: the first gives no count, the second gives 0,
// and sectionOf() treats them differently.
template <typename T>
std::optional<std::size_t> sizeOf(const std::optional<std::vector<T>>& list) {
    if (!list) return std::nullopt;
    return list->size();
}

DashboardSection sectionOf(std::optional<std::size_t> count) {
    if (!count) return DashboardSection::loading;
    return *count ? DashboardSection::shown : DashboardSection::hidden;
}

// The entity decides first; the detail is compared only once no entity has matched. An entity
// without a line here therefore falls through to the last two labels, so a new table needs its
// line above them.
std::string dashboardKindText(std::string_view entity, std::string_view detail) {
    if (entity == "taskProgressSituations") return tr("Progress Account", "进度账户", "進捗アカウント", "Cuenta de progreso");
    if (entity == "planPackages") return tr("Plan Pack", "计划包", "プランパック", "Paquete de planes");
    if (entity == "planCategories") return tr("Category", "分类", "カテゴリ", "Categoría");
    if (entity == "clippingCategories")
        return tr("Clipping Category", "摘录分类", "クリッピングのカテゴリ", "Categoría de recortes");
    if (entity == "planInfos") return tr("Plan", "计划", "計画", "Plan");
    if (entity == "independentTasks") return tr("Task", "任务", "タスク", "Tarea");
    if (entity == "globalOrders") return tr("Task Order", "任务排序", "タスクの並び順", "Orden de tareas");
    if (entity == "eventsInDay") return tr("Day", "日期", "日付", "Día");
    if (entity == "taskProgressLogs") return tr("Progress Log", "进度记录", "進捗ログ", "Registro de progreso");
    if (entity == "clippingItems") return tr("Clipping", "摘录", "クリッピング", "Recorte");
    if (detail == kTaskCountdownsKey) return tr("Countdowns", "倒计时", "カウントダウン", "Cuentas atrás");
    return tr("Task Shortcuts", "任务快捷方式", "タスクのショートカット", "Atajos de tareas");
}

// Rejected and deleted rows fail the first test whatever their entity, so a rejected task still
// becomes a dashboard row.
bool dashboardHasTile(const UnsettledRow& r) {
    if (r.status != SyncStatus::conflict || r.deleted) return false;
    return r.entity == "independentTasks" || r.entity == "planInfos" || r.entity == "taskProgressSituations" ||
           r.entity == "planCategories";
}

}  // namespace

std::vector<DashboardRow> dashboardRows(const std::vector<UnsettledRow>& unsettled,
                                        const std::vector<UnsettledRow>& preferences) {
    // Gathered in a pass of its own, so that an order row is recognised even when it precedes its
    // task in the list. Tasks count here whatever their status, including those that have a tile.
    std::unordered_set<Uuid> tasks;
    for (const UnsettledRow& r : unsettled)
        if (r.entity == "independentTasks") tasks.insert(r.uuid);
    std::vector<DashboardRow> out;
    const auto add = [&out](const UnsettledRow& r, const std::string& label) {
        const std::string status = r.status == SyncStatus::rejected ? tr("Rejected", "被拒绝", "拒否されました", "Rechazado")
                                                                   : tr("Conflict", "冲突", "競合", "Conflicto");
        out.push_back({r, label, status});
    };
    for (const UnsettledRow& r : unsettled) {
        if (dashboardHasTile(r)) continue;
        if (r.orderedRecord && tasks.contains(*r.orderedRecord)) continue;
        const std::string kind = dashboardKindText(r.entity, r.detail);
        // With the detail "Reading", a planPackages row becomes "Plan Pack: Reading" in English.
        add(r, r.detail.empty() ? kind : kind + ": " + r.detail);
    }
    // Here the detail is a key that selects the label, so it is not appended as readable text.
    for (const UnsettledRow& r : preferences) add(r, dashboardKindText(r.entity, r.detail));
    return out;
}

namespace {

// True for a known zero only; an absent count is not "none", which keeps noConflicts false while a
// list is still loading.
bool dashboardNone(std::optional<std::size_t> count) { return count && !*count; }

}  // namespace

DashboardLayout dashboardLayout(std::optional<std::size_t> tasks, std::optional<std::size_t> plans,
                                std::optional<std::size_t> accounts, std::optional<std::size_t> categories,
                                std::optional<std::size_t> rows) {
    DashboardLayout layout;
    if (dashboardNone(tasks) && dashboardNone(plans) && dashboardNone(accounts) && dashboardNone(categories) &&
        dashboardNone(rows)) {
        layout.noConflicts = true;
        layout.tasks = layout.plansAndProgress = layout.other = layout.rows = DashboardSection::hidden;
        return layout;
    }
    layout.tasks = sectionOf(tasks);
    // One non-empty list is enough to show the section. Plans 2 with accounts absent gives shown,
    // plans 0 with accounts absent gives loading, and 0 with 0 gives hidden.
    const bool somePlanRow = (plans && *plans) || (accounts && *accounts);
    if (somePlanRow) layout.plansAndProgress = DashboardSection::shown;
    else layout.plansAndProgress = (!plans || !accounts) ? DashboardSection::loading : DashboardSection::hidden;
    layout.other = sectionOf(categories);
    layout.rows = sectionOf(rows);
    return layout;
}

DashboardLayout SyncDashboardConflicts::layout() const {
    return dashboardLayout(sizeOf(tasks), sizeOf(plans), sizeOf(accounts), sizeOf(categories), sizeOf(rows));
}

}  // namespace ksv
