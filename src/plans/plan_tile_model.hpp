// What the row of one plan shows and offers, computed without a display: the title (a parent's
// own description labelling its running sub-plans), the summary line (what triggers the plan,
// its except list), the time taken, the start time, the tags, the sub-plan count, the badges,
// the colours by the style colour's luminance and the actions, which the row offers both in its
// swipe pane and in its context menu. Every text is in the current language.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/date_locale_names.hpp"
#include "app/widgets/swipe_row_model.hpp"
#include "model/civil_date.hpp"
#include "model/color.hpp"
#include "model/plan.hpp"

namespace ksv {

struct PlanTileOptions {
    bool selectable = false;  // selection mode: a check mark instead of actions
    bool plain = false;       // no actions and no style colour
    bool dense = false;       // compact row
};

// What the row's owner knows and the plan does not.
struct PlanTileContext {
    bool selected = false;          // the plan is in the selection (selectable rows)
    CivilDate today;                // today in the settings' zone
    std::string zone;               // the settings' zone; empty: the machine's
    DateLocaleNames dateNames;      // weekday and month names for the trigger descriptions
};

enum class PlanTileAction { softDelete, copy, deleteForever, restore };

struct PlanTileActionItem {
    PlanTileAction action = PlanTileAction::copy;
    std::string label;
    bool destructive = false;  // drawn in the error colours
    SwipeActionTone tone = SwipeActionTone::primary;  // its colours in the swipe pane
    std::string icon;                                 // its icon name in the swipe pane
    friend bool operator==(const PlanTileActionItem&, const PlanTileActionItem&) = default;
};

struct PlanTileView {
    std::string title;    // first line only ("…" when cut)
    std::string summary;  // the trigger summary, then " | " and the except list when there is one
    std::string takenText;  // formatDurationCompact of the total time taken, or empty
    std::string timeText;   // "HH:mm" of the start time today, or empty
    bool alarmIcon = false; // the style's reminder is on (else a clock beside timeText)
    std::string tagsText;   // "tags: a, b" or empty
    int subCount = 0;
    std::string subText;    // "<n> Sub Tasks" or empty
    bool struck = false;    // the plan is deleted
    bool off = false;
    bool conflictBadge = false;
    bool hiddenBadge = false;
    bool showsCheck = false;
    bool checked = false;
    // A style colour's row: its background and text colour, opacity applied. None: the theme's
    // surface-container background and normal text colour, the text at textOpacity.
    std::optional<Color> background;
    std::optional<Color> textColor;
    double textOpacity = 1.0;
    bool indented = false;  // a sub-plan shown on its own, not dense
    // The row's actions: the context menu in this order, and the same ones in the end pane that a
    // sideways swipe shows, of paneShare of the row's width (0: no pane).
    std::vector<PlanTileActionItem> menu;
    double paneShare = 0;
    std::string route;  // what a tap pushes
    friend bool operator==(const PlanTileView&, const PlanTileView&) = default;
};

PlanTileView planTileView(const Plan& plan, const PlanTileOptions& options, const PlanTileContext& context);
// What a screen reader says after the row's name (its title), as the row shows it: deleted, the
// summary (what triggers the plan), the time taken, the start time and reminder, the tags and
// the sub-plan count.
std::string planTileDescription(const PlanTileView& view);

// The title: a plan with sub-plans lists the descriptions of those that are not off, labelled by
// its own description when it has one; else its own description.
std::string planTileTitle(const Plan& plan);
// The summary: closed, sleeping, the first trigger's description ("…" for more), or what the
// plan waits for without triggers; then the except list.
std::string planTileSummary(const Plan& plan, const PlanTileContext& context);
// "HH:mm" of the plan's start expression resolved today in the context's zone; empty when it
// does not resolve (a sun time needs the day's table, which a list does not have).
std::string planTileStartTime(const Plan& plan, const PlanTileContext& context);

}  // namespace ksv
