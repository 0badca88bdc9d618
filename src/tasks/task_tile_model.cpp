/*
 * Turns one entry, with the list's options and the current context, into a plain view of text,
 * colours, markers and actions that can be computed without a display. taskTileView is the entry
 * point: it reads the entry's state first, then picks the leading control and colours, then builds
 * a single action list in which each item also records its swipe pane. The panes are not stored
 * separately; taskTilePaneActions filters them out of that list, so the list has to be filled
 * before pane widths are chosen. The spoken description is likewise derived from a finished view.
 * Nothing here keeps state between calls.
 */
#include "tasks/task_tile_model.hpp"

#include <algorithm>
#include <cmath>

#include "engine/task_countdown.hpp"
#include "engine/time_placement.hpp"
#include "model/cjk_text.hpp"
#include "model/duration_compact.hpp"
#include "model/time_of_day.hpp"
#include "model/zone_time.hpp"
#include "platform/texts.hpp"
#include "tasks/day_list_steps.hpp"

namespace ksv {

namespace {

// Undoes the sRGB curve for a channel in 0..1, since luminance has to be summed over linear light:
// 0.5 becomes about 0.214. Very dark values use the straight segment of the curve.
double tileLinearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// As a colour's opacity is set by fraction: the nearest of the 256 alpha steps.
Color tileWithOpacity(Color c, double opacity) {
    // lround rounds halves away from zero, so 0.5 gives 127.5 and then 128, and 0.85 gives 216.75
    // and then 217. The result replaces the alpha c had; it is not multiplied into it.
    const int alpha = static_cast<int>(std::lround(opacity * 255.0));
    return Color::fromArgb(alpha, c.red8(), c.green8(), c.blue8());
}

// An entry that is not a task is taken to be a potential one, without a further check. The result
// is a reference, so it must not be kept longer than the entry.
const std::optional<std::string>& tileEntryZone(const TaskWrapper& entry) {
    if (const auto* t = entry.asTask()) return t->task.timezone;
    return entry.asPTask()->pTask.timezone;
}

// Keeps the first line and marks the cut: "Buy milk\r\nand eggs" becomes "Buy milk…". Text that
// begins with a line break yields the ellipsis alone.
std::string tileTitleOf(const TaskWrapper& entry) {
    std::string text = displayText(entry);
    const auto lineBreak = text.find('\n');
    if (lineBreak == std::string::npos) return text;
    std::string first = text.substr(0, lineBreak);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return first + "…";
}

// Fills in everything that depends on the action alone. A moveToDay item comes back without a
// label, because its wording depends on the shown day; tileMoveAction sets it.
TaskRowActionItem tileAction(TaskRowAction action, std::optional<CivilDate> day = std::nullopt) {
    TaskRowActionItem item;
    item.action = action;
    item.day = day;
    switch (action) {
        case TaskRowAction::deleteForever:
            item.label = tr("Del Forever", "永久删除", "完全に削除", "Eliminar permanentemente");
            item.tone = SwipeActionTone::error;
            item.icon = "edit-delete-symbolic";
            break;
        case TaskRowAction::restore:
            item.label = tr("Restore", "恢复", "復元", "Restaurar");
            item.tone = SwipeActionTone::primary;
            item.icon = "edit-undo-symbolic";
            break;
        case TaskRowAction::copy:
            item.label = tr("Copy", "复制", "コピー", "Copiar");
            item.tone = SwipeActionTone::tertiary;
            item.icon = "edit-copy-symbolic";
            break;
        case TaskRowAction::cancel:
            item.label = tr("Cancel", "取消", "キャンセル", "Anular");
            item.tone = SwipeActionTone::error;
            item.icon = "edit-undo-symbolic";
            break;
        case TaskRowAction::abandon:
            item.label = tr("Abandon", "放弃", "放棄", "Abandonar");
            item.tone = SwipeActionTone::error;
            item.icon = "user-trash-symbolic";
            break;
        case TaskRowAction::materialize:
            item.label = tr("Materialize", "转为任务", "実体化", "Materializar");
            item.tone = SwipeActionTone::tertiary;
            item.icon = "starred-symbolic";
            break;
        case TaskRowAction::moveToDay:
            item.tone = SwipeActionTone::primary;
            item.icon = "go-next-symbolic";
            break;  // labelled by its day below
    }
    return item;
}

// The slot orders items within their pane, lowest first, independently of their order in the menu.
// SwipeSide::none leaves the item in the menu only.
TaskRowActionItem tileInPane(TaskRowActionItem item, SwipeSide pane, int slot) {
    item.pane = pane;
    item.paneSlot = slot;
    return item;
}

// The start pane's move: "Today" from the undated list or a past day, else one calendar day on
// from the shown day ("Tomorrow" when that is today).
TaskRowActionItem tileMoveAction(const TaskWrapper& entry, const TaskTileContext& context) {
    const auto& zone = tileEntryZone(entry);
    const bool ownZone = zone && !zone->empty();
    // The list's ready-made today serves only entries without a zone of their own. An entry in
    // another zone may already be on the next date at the same instant, so its day is worked out
    // from now.
    const CivilDate today = context.today && !ownZone ? *context.today : todayInZone(zone, context.now);
    // The missing day is tested first, as the comparison dereferences it. With today the 10th, a
    // shown 8th moves to the 10th, a shown 10th to the 11th as "Tomorrow", and a shown 12th to the
    // 13th as "Next Day".
    if (!context.shownDay || *context.shownDay < today) {
        TaskRowActionItem item = tileAction(TaskRowAction::moveToDay, today);
        item.label = tr("Today", "今天", "今日", "Hoy");
        item.icon = "go-jump-symbolic";
        return item;
    }
    TaskRowActionItem item = tileAction(TaskRowAction::moveToDay, context.shownDay->nextDay());
    item.label = *context.shownDay == today ? tr("Tomorrow", "明天", "明日", "Mañana")
                                            : tr("Next Day", "后一天", "翌日", "Día siguiente");
    return item;
}

// Only the action is compared, so the first item added wins and keeps its pane, slot and day; a
// later one for the same action is dropped.
void tileAddOnce(std::vector<TaskRowActionItem>& menu, TaskRowActionItem item) {
    for (const auto& m : menu)
        if (m.action == item.action) return;
    menu.push_back(std::move(item));
}

// The row's one list of actions: the context menu's, then those of the swipe panes that the
// menu lacks (the menu is the keyboard's way to every action), each marked with the pane it also
// stands in. A list without panes (the search results) offers the context menu's alone.
std::vector<TaskRowActionItem> tileMenu(const TaskWrapper& entry, bool potential, bool removed, bool done,
                                        const TaskTileOptions& options, const TaskTileContext& context) {
    std::vector<TaskRowActionItem> menu;
    // An empty list also leaves both panes empty, since they are filtered from it.
    if (options.selectionMode) return menu;
    const bool panes = !options.hideControls;
    const SwipeSide end = panes ? SwipeSide::end : SwipeSide::none;
    if (removed) {
        // A removed entry offers no other actions than these. A potential one has only the
        // restore, which then moves up to slot 0.
        if (!potential) tileAddOnce(menu, tileInPane(tileAction(TaskRowAction::deleteForever), end, 0));
        tileAddOnce(menu, tileInPane(tileAction(TaskRowAction::restore), end, potential ? 0 : 1));
        return menu;
    }
    // Done entries and those with a parent get no start pane.
    if (panes && !done && !entry.parentId()) {
        if (potential) tileAddOnce(menu, tileInPane(tileAction(TaskRowAction::abandon), SwipeSide::start, 0));
        else tileAddOnce(menu, tileInPane(tileMoveAction(entry, context), SwipeSide::start, 0));
    }
    // Call order is menu order, while slots order the pane: a task's menu lists the copy before
    // the abandon, yet its end pane starts with the abandon in slot 0.
    if (!potential) tileAddOnce(menu, tileInPane(tileAction(TaskRowAction::copy), end, 1));
    if (potential) tileAddOnce(menu, tileInPane(tileAction(TaskRowAction::cancel), end, 0));
    // For a potential entry whose start pane already holds the abandon, this call changes nothing.
    // Without that pane, as for one with a parent, it adds the action to the menu alone.
    tileAddOnce(menu, tileInPane(tileAction(TaskRowAction::abandon), potential ? SwipeSide::none : end, 0));
    if (panes && potential) tileAddOnce(menu, tileInPane(tileAction(TaskRowAction::materialize), end, 1));
    return menu;
}

}  // namespace

// The weights add up to 1, so black gives 0 and white gives 1; green counts most.
double relativeLuminance(Color c) {
    return 0.2126 * tileLinearChannel(c.red()) + 0.7152 * tileLinearChannel(c.green()) +
           0.0722 * tileLinearChannel(c.blue());
}

// Chooses dark text on light colours and white on the rest. Pure green, at 0.7152, gets dark text;
// a mid grey of 0.5 per channel, at about 0.214, gets white. Being done changes only the white
// case.
Color taskTileTextColor(Color c, bool done) {
    if (relativeLuminance(c) > 0.5) return Color(0xDD000000);
    return done ? Color(0xB3FFFFFF) : Color(0xFFFFFFFF);
}

Color taskTileBackground(Color c, bool potential, bool done) {
    return tileWithOpacity(c, done ? 0.5 : potential ? 0.85 : 1.0);
}

std::vector<TaskRowActionItem> taskTilePaneActions(const TaskTileView& view, SwipeSide side) {
    std::vector<TaskRowActionItem> out;
    if (side == SwipeSide::none) return out;
    for (const TaskRowActionItem& item : view.menu)
        if (item.pane == side) out.push_back(item);
    // Stable, so items that share a slot keep their menu order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.paneSlot < b.paneSlot; });
    return out;
}

// Appends to the caller's parts. A planned time or a reminder is spoken only along with timeText;
// time taken stands on its own. Planned "09:00" with time "10:30" reads "Planned 09:00, expected
// 10:30".
void appendSpokenTimes(std::vector<std::string>& parts, const std::string& takenText,
                       const std::optional<std::string>& plannedStruck, const std::string& timeText, bool reminder) {
    if (!takenText.empty()) {
        const std::string& t = takenText;
        parts.push_back(tr("Time taken " + t, "已用时 " + t, "所要時間 " + t, "Tiempo dedicado " + t));
    }
    if (timeText.empty()) return;
    const std::string& t = timeText;
    if (plannedStruck) {
        const std::string& p = *plannedStruck;
        parts.push_back(tr("Planned " + p + ", expected " + t, "计划 " + p + "，预计 " + t, "予定 " + p + "、見込み " + t,
                           "Prevista " + p + ", estimada " + t));
    } else {
        parts.push_back(tr("At " + t, "时间 " + t, "時刻 " + t, "A las " + t));
    }
    if (reminder) parts.push_back(tr("Reminder on", "已开启提醒", "リマインダーあり", "Con recordatorio"));
}

std::string taskTileDescription(const TaskTileView& view) {
    std::vector<std::string> parts;
    // Abandoned takes precedence, so a removed task that was also done is not announced as done.
    if (view.struck) parts.push_back(tr("Abandoned", "已放弃", "放棄済み", "Abandonada"));
    else if (view.done) parts.push_back(tr("Done", "已完成", "完了", "Hecha"));
    appendSpokenTimes(parts, view.takenText, view.plannedStruck, view.timeText, view.alarmIcon);
    if (!view.subText.empty()) parts.push_back(view.subText);
    return joinItems(parts);
}

// Only the time of day counts, not the date: 00:10 on the next day is not after 23:50.
bool isHourMinuteAfter(const DateTime& a, const DateTime& b) { return minutesOfDay(a) > minutesOfDay(b); }

CivilDate todayInZone(const std::optional<std::string>& zoneName, const DateTime& now) {
    std::optional<ZoneTime> zone;
    if (zoneName && !zoneName->empty()) zone = ZoneTime::find(*zoneName);
    // A missing or empty name, or one the lookup does not find, falls back to the local zone.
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
        // The planned time is struck only when the inferred one is later and the task is still
        // open: start 09:00 with inferred 10:30 shows both, while inferred 08:30 leaves just the
        // entry's own time.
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

    // The order decides: hidden controls beat selection mode, and selection beats the rest, so a
    // potential entry can still be selected though it otherwise has no leading control. A running
    // countdown replaces the done toggle.
    if (options.hideControls) view.leading = TaskTileLeading::none;
    else if (options.selectionMode) view.leading = TaskTileLeading::selectionCircle;
    else if (view.potential) view.leading = TaskTileLeading::none;
    else if (context.countdown && context.countdown->isActive()) view.leading = TaskTileLeading::countdownRing;
    else view.leading = TaskTileLeading::doneToggle;
    view.doneToggleChecked = view.done;
    view.doneToggleHasTime = !view.done && wrapperStartTime(entry).has_value();
    view.selected = options.selectionMode && context.selected;

    // Without a style colour these three stay unset; the theme roles below are filled in either
    // case.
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

    // Needs potential and done from above, and must come before the pane shares, which depend on
    // whether a pane has any action.
    view.menu = tileMenu(entry, view.potential, removed, view.done, options, context);
    if (!taskTilePaneActions(view, SwipeSide::start).empty()) view.startPaneShare = 0.25;
    // A pane without actions keeps its default share. A removed task's two actions get half the
    // row, a removed potential entry's single one a quarter.
    if (!taskTilePaneActions(view, SwipeSide::end).empty())
        view.endPaneShare = !removed ? 0.4 : view.potential ? 0.25 : 0.5;
    view.paneOpacity = view.potential ? 0.6 : 1.0;
    view.indented = entry.parentId().has_value() && !options.compact;
    return view;
}

}  // namespace ksv
