// What a task row shows and offers, computed without a display: the title, the info line, the
// leading control, the markers, the colours by the style colour's luminance, and the row's
// actions in the current language: one list, which the context menu shows whole and of which
// the two swipe panes show theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/swipe_row_model.hpp"
#include "model/civil_date.hpp"
#include "model/color.hpp"
#include "model/date_time.hpp"
#include "model/task_wrapper.hpp"

namespace ksv {

class TaskCountdown;

struct TaskTileOptions {
    bool selectionMode = false;  // the multi-select list
    bool hideControls = false;   // no leading control and no pane actions (search results)
    bool compact = false;
};

enum class TaskRowAction { deleteForever, restore, copy, cancel, abandon, moveToDay, materialize };

struct TaskRowActionItem {
    TaskRowActionItem() = default;
    // What a caller that runs an action names: the action, its label and its day.
    TaskRowActionItem(TaskRowAction a, std::string l, std::optional<CivilDate> d = std::nullopt)
        : action(a), label(std::move(l)), day(d) {}

    TaskRowAction action = TaskRowAction::copy;
    std::string label;               // "Copy", "Tomorrow", ... in the current language
    std::optional<CivilDate> day;    // the target of moveToDay
    SwipeSide pane = SwipeSide::none;  // the swipe pane it also stands in, if any
    int paneSlot = 0;                  // its place in that pane, left to right
    SwipeActionTone tone = SwipeActionTone::primary;
    std::string icon;                  // its icon name in the pane
    friend bool operator==(const TaskRowActionItem&, const TaskRowActionItem&) = default;
};

// What the row's owner knows and the entry does not.
struct TaskTileContext {
    std::optional<CivilDate> shownDay;  // none: the undated list
    DateTime now;                       // the current instant (UTC)
    // The list's today (the program's logical day: before the day start, still the day before);
    // none: the calendar day of `now`. An entry with a zone of its own keeps its zone's calendar.
    std::optional<CivilDate> today;
    bool selected = false;              // in selection mode
    std::shared_ptr<TaskCountdown> countdown;  // the task's countdown, when it has one
};

enum class TaskTileLeading { none, doneToggle, selectionCircle, countdownRing };

// The theme colour a row uses where the entry has no style colour of its own.
enum class TaskTileThemeRole { onSurface, onSurfaceVariant, surface, surfaceContainerHighest };

struct TaskTileView {
    std::string title;  // first line of the display text ("…" when cut), at most two lines
    bool struck = false;
    bool potential = false;
    bool done = false;
    std::string takenText;                 // formatDurationCompact of the time taken, or empty
    std::optional<std::string> plannedStruck;  // a late entry's planned start, struck through
    std::string timeText;                  // "HH:mm" or empty
    bool alarmIcon = false;                // the entry has a reminder
    int subCount = 0;                      // "<n> Sub Tasks" when above 0
    bool conflictMarker = false;
    bool hiddenMarker = false;
    TaskTileLeading leading = TaskTileLeading::none;
    bool doneToggleChecked = false;
    bool doneToggleHasTime = false;        // the painted mark instead of the empty circle
    bool selected = false;                 // the selection circle is filled
    std::string subText;                   // "<n> Sub Tasks" in the current language, or empty
    std::optional<Color> styleColor;
    // ARGB text colour and background; none: the theme's roles (on-surface / surface ...).
    std::optional<Color> textColor;
    std::optional<Color> background;
    // Used where textColor / background are none: the role, and the background role's opacity.
    TaskTileThemeRole textRole = TaskTileThemeRole::onSurface;
    TaskTileThemeRole backgroundRole = TaskTileThemeRole::surface;
    double backgroundRoleOpacity = 1.0;
    double titleOpacity = 1.0;  // of the text colour, for the title
    double infoOpacity = 1.0;   // of the text colour, for the info line
    double opacity = 1.0;       // of the whole row
    // The row's actions in the context menu's order; those with a pane stand in it too.
    std::vector<TaskRowActionItem> menu;
    // The panes' widths as shares of the row's (0: no pane on that side), and the opacity of
    // their colours (lower for a potential task).
    double startPaneShare = 0;
    double endPaneShare = 0;
    double paneOpacity = 1.0;
    bool indented = false;  // a sub-entry shown on its own
    friend bool operator==(const TaskTileView&, const TaskTileView&) = default;
};

TaskTileView taskTileView(const TaskWrapper& entry, const TaskTileOptions& options, const TaskTileContext& context);
// What a screen reader says after the row's name (its title), in the order the row shows it: done
// or abandoned, the time taken, the time (a late entry's planned and expected start), the
// reminder and the sub-task count; empty when the row shows nothing beside the title.
std::string taskTileDescription(const TaskTileView& view);
// The spoken pieces of a row's time line, appended to `parts`: the time taken, the time (or a
// late start's planned and expected times) and whether a reminder is on. Plan rows say theirs so.
void appendSpokenTimes(std::vector<std::string>& parts, const std::string& takenText,
                       const std::optional<std::string>& plannedStruck, const std::string& timeText, bool reminder);
// The actions of one pane of the view, in their order left to right.
std::vector<TaskRowActionItem> taskTilePaneActions(const TaskTileView& view, SwipeSide side);

// The text colour on a row of style colour c: black at 0xDD on a light colour (relative
// luminance above 0.5), else white, at 0xB3 for a done task.
Color taskTileTextColor(Color c, bool done);
// c at opacity 1 for a task, 0.85 for a potential task and 0.5 for a done task.
Color taskTileBackground(Color c, bool potential, bool done);
// WCAG relative luminance of the colour's sRGB channels (alpha ignored), 0 to 1.
double relativeLuminance(Color c);
// The hour and minute of a after those of b; seconds and dates are ignored.
bool isHourMinuteAfter(const DateTime& a, const DateTime& b);
// The calendar day of `now` in the zone named (an unknown or missing name: the local zone).
CivilDate todayInZone(const std::optional<std::string>& zoneName, const DateTime& now);

}  // namespace ksv
