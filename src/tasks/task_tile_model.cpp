#include "tasks/task_tile_model.hpp"

#include <cmath>

#include "engine/task_countdown.hpp"
#include "engine/time_placement.hpp"
#include "model/duration_compact.hpp"
#include "model/time_of_day.hpp"
#include "model/zone_time.hpp"
#include "platform/texts.hpp"
#include "tasks/day_list_steps.hpp"

namespace ksv {

namespace {

double tileLinearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// As a colour's opacity is set by fraction: the nearest of the 256 alpha steps.
Color tileWithOpacity(Color c, double opacity) {
    const int alpha = static_cast<int>(std::lround(opacity * 255.0));
    return Color::fromArgb(alpha, c.red8(), c.green8(), c.blue8());
}

const std::optional<std::string>& tileEntryZone(const TaskWrapper& entry) {
    if (const auto* t = entry.asTask()) return t->task.timezone;
    return entry.asPTask()->pTask.timezone;
}

std::string tileTitleOf(const TaskWrapper& entry) {
    std::string text = displayText(entry);
    const auto lineBreak = text.find('\n');
    if (lineBreak == std::string::npos) return text;
    std::string first = text.substr(0, lineBreak);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return first + "…";
}

TaskRowActionItem tileAction(TaskRowAction action, std::optional<CivilDate> day = std::nullopt) {
    TaskRowActionItem item;
    item.action = action;
    item.day = day;
    switch (action) {
        case TaskRowAction::deleteForever:
            item.label = tr("Del Forever", "永久删除", "完全に削除", "Eliminar permanentemente");
            break;
        case TaskRowAction::restore:
            item.label = tr("Restore", "恢复", "復元", "Restaurar");
            break;
        case TaskRowAction::copy:
            item.label = tr("Copy", "复制", "コピー", "Copiar");
            break;
        case TaskRowAction::cancel:
            item.label = tr("Cancel", "取消", "キャンセル", "Anular");
            break;
        case TaskRowAction::abandon:
            item.label = tr("Abandon", "放弃", "放棄", "Abandonar");
            break;
        case TaskRowAction::materialize:
            item.label = tr("Materialize", "转为任务", "実体化", "Materializar");
            break;
        case TaskRowAction::moveToDay:
            break;  // labelled by its day below
    }
    return item;
}

// The start pane's move: "Today" from the undated list or a past day, else one calendar day on
// from the shown day ("Tomorrow" when that is today).
TaskRowActionItem tileMoveAction(const TaskWrapper& entry, const TaskTileContext& context) {
    const auto& zone = tileEntryZone(entry);
    const bool ownZone = zone && !zone->empty();
    const CivilDate today = context.today && !ownZone ? *context.today : todayInZone(zone, context.now);
    if (!context.shownDay || *context.shownDay < today) {
        TaskRowActionItem item = tileAction(TaskRowAction::moveToDay, today);
        item.label = tr("Today", "今天", "今日", "Hoy");
        return item;
    }
    TaskRowActionItem item = tileAction(TaskRowAction::moveToDay, context.shownDay->nextDay());
    item.label = *context.shownDay == today ? tr("Tomorrow", "明天", "明日", "Mañana")
                                            : tr("Next Day", "后一天", "翌日", "Día siguiente");
    return item;
}

void tileAddOnce(std::vector<TaskRowActionItem>& menu, TaskRowActionItem item) {
    for (const auto& m : menu)
        if (m.action == item.action) return;
    menu.push_back(std::move(item));
}

// The context menu's actions, then those of the swipe panes that the menu lacks: a desktop row
// has no panes, so its menu is the one place for all of them.
std::vector<TaskRowActionItem> tileMenu(const TaskWrapper& entry, bool potential, bool removed, bool done,
                                        const TaskTileOptions& options, const TaskTileContext& context) {
    std::vector<TaskRowActionItem> menu;
    if (options.selectionMode) return menu;
    const bool panes = !options.hideControls;
    if (removed) {
        if (!potential) tileAddOnce(menu, tileAction(TaskRowAction::deleteForever));
        tileAddOnce(menu, tileAction(TaskRowAction::restore));
        return menu;
    }
    if (panes && !done && !entry.parentId()) {
        if (potential) tileAddOnce(menu, tileAction(TaskRowAction::abandon));
        else tileAddOnce(menu, tileMoveAction(entry, context));
    }
    if (!potential) tileAddOnce(menu, tileAction(TaskRowAction::copy));
    if (potential) tileAddOnce(menu, tileAction(TaskRowAction::cancel));
    tileAddOnce(menu, tileAction(TaskRowAction::abandon));
    if (panes && potential) tileAddOnce(menu, tileAction(TaskRowAction::materialize));
    return menu;
}

}  // namespace

double relativeLuminance(Color c) {
    return 0.2126 * tileLinearChannel(c.red()) + 0.7152 * tileLinearChannel(c.green()) +
           0.0722 * tileLinearChannel(c.blue());
}

Color taskTileTextColor(Color c, bool done) {
    if (relativeLuminance(c) > 0.5) return Color(0xDD000000);
    return done ? Color(0xB3FFFFFF) : Color(0xFFFFFFFF);
}

Color taskTileBackground(Color c, bool potential, bool done) {
    return tileWithOpacity(c, done ? 0.5 : potential ? 0.85 : 1.0);
}

bool isHourMinuteAfter(const DateTime& a, const DateTime& b) { return minutesOfDay(a) > minutesOfDay(b); }

CivilDate todayInZone(const std::optional<std::string>& zoneName, const DateTime& now) {
    std::optional<ZoneTime> zone;
    if (zoneName && !zoneName->empty()) zone = ZoneTime::find(*zoneName);
    return (zone ? *zone : ZoneTime::local()).dateOf(now);
}

TaskTileView taskTileView(const TaskWrapper& entry, const TaskTileOptions& options, const TaskTileContext& context) {
    TaskTileView view;
    const auto* task = entry.asTask();
    view.potential = task == nullptr;
    view.done = task && task->task.done;
    const bool removed = wrapperRemoved(entry);
    view.struck = removed;
    view.title = tileTitleOf(entry);

    if (const auto taken = wrapperTotalTimeTaken(entry); taken && *taken > Duration(0))
        view.takenText = formatDurationCompact(*taken);
    if (const auto time = wrapperTime(entry)) {
        const auto& start = wrapperStartTime(entry);
        const auto& inferred = entry.inferTime();
        if (start && inferred && !view.done && isHourMinuteAfter(*inferred, *start)) {
            view.plannedStruck = formatHourMinute(*start);
            view.timeText = formatHourMinute(*inferred);
        } else {
            view.timeText = formatHourMinute(*time);
        }
        view.alarmIcon = task && task->task.notificationId.has_value();
    }
    if (const auto& subs = entry.subs(); subs && !subs->empty()) {
        view.subCount = static_cast<int>(subs->size());
        const std::string n = std::to_string(view.subCount);
        view.subText = tr(n + " Sub Tasks", n + " 个子任务", "サブタスク " + n + " 件", n + " subtareas");
    }

    const auto& style = wrapperStyle(entry);
    view.hiddenMarker = style && style->hide.value_or(false);
    view.conflictMarker = task && task->task.sync.syncStatus == SyncStatus::conflict;

    if (options.hideControls) view.leading = TaskTileLeading::none;
    else if (options.selectionMode) view.leading = TaskTileLeading::selectionCircle;
    else if (view.potential) view.leading = TaskTileLeading::none;
    else if (context.countdown && context.countdown->isActive()) view.leading = TaskTileLeading::countdownRing;
    else view.leading = TaskTileLeading::doneToggle;
    view.doneToggleChecked = view.done;
    view.doneToggleHasTime = !view.done && wrapperStartTime(entry).has_value();
    view.selected = options.selectionMode && context.selected;

    if (style && style->color) {
        view.styleColor = style->color;
        view.textColor = taskTileTextColor(*style->color, view.done);
        view.background = taskTileBackground(*style->color, view.potential, view.done);
    }
    view.textRole = view.done ? TaskTileThemeRole::onSurfaceVariant : TaskTileThemeRole::onSurface;
    view.backgroundRole = view.done ? TaskTileThemeRole::surfaceContainerHighest : TaskTileThemeRole::surface;
    view.backgroundRoleOpacity = view.done ? 0.5 : view.potential ? 0.6 : 1.0;
    view.titleOpacity = view.potential ? 0.7 : 1.0;
    view.infoOpacity = view.potential ? 0.5 : 1.0;
    view.opacity = view.potential ? 0.85 : 1.0;

    view.menu = tileMenu(entry, view.potential, removed, view.done, options, context);
    view.indented = entry.parentId().has_value() && !options.compact;
    return view;
}

}  // namespace ksv
