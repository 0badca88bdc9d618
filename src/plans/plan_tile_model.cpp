/*
 * Turns a plan, the row options and the list's context into a PlanTileView of ready strings, flags
 * and colours. planTileView() fills it in an order that matters: the alarm icon depends on the
 * start time, and the pane's width on the menu. planTileDescription() reads the finished view, not
 * the plan, so the spoken and the shown texts agree. No state is kept between calls. A description
 * or start time that cannot be resolved becomes an empty string instead of an exception.
 */
#include "plans/plan_tile_model.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/trigger_edit_controller.hpp"
#include "engine/trigger_description.hpp"
#include "model/cjk_text.hpp"
#include "model/duration_compact.hpp"
#include "model/time_expression.hpp"
#include "model/time_of_day.hpp"
#include "model/unset_date.hpp"
#include "model/zone_time.hpp"
#include "platform/texts.hpp"
#include "tasks/task_relations_state.hpp"
#include "tasks/task_tile_model.hpp"

namespace ksv {

namespace {

// A description whose picked list entry is no text shows as nothing rather than failing the row.
std::string planTileDesc(const PlanModel& model) {
    try {
        return model.resolvedDesc();
    } catch (const std::exception&) {
        return {};
    }
}

// An empty subs list does not overrule the stored number: empty subs with numberOfSubs 2 still
// gives true.
bool planTileHasSubs(const Plan& plan) {
    return (plan.subs && !plan.subs->empty()) || plan.numberOfSubs.value_or(0) >= 1;
}

// Entries in subs win over the stored number: three entries with numberOfSubs 5 give 3. Without
// entries the number counts, a missing or negative one as 0.
int planTileSubCount(const Plan& plan) {
    if (plan.subs && !plan.subs->empty()) return static_cast<int>(plan.subs->size());
    return static_cast<int>(std::max<std::int64_t>(0, plan.numberOfSubs.value_or(0)));
}

// Drops a '\r' left before the break, so "Run\r\nStretch" becomes "Run…". A text that starts with
// a line break comes out as "…" alone.
std::string planTileFirstLine(std::string text) {
    const auto lineBreak = text.find('\n');
    if (lineBreak == std::string::npos) return text;
    text.erase(lineBreak);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text + "…";
}

// A trigger that fits an easy pattern is worded with the context's date names; any other falls
// back to describe(), which gets only the day.
std::string planTileTriggerText(const TriggerModel& trigger, const PlanTileContext& context) {
    const TriggerEditController controller(trigger);
    if (const auto pattern = controller.easyPattern())
        return controller.describe(*pattern, AppLocalizations::current(), context.dateNames, context.today);
    return describe(trigger, context.today);
}

// The plan's own positive time wins outright and is not added to its sub-plans' times. Without
// one, the positive times of the direct sub-plans are summed: 10 and 20 minutes beside an unset
// one give 30. A sum of zero returns nothing, which leaves takenText empty.
std::optional<Duration> planTileTotalTaken(const Plan& plan) {
    const auto ownOf = [](const Plan& p) -> std::optional<Duration> {
        if (!p.model.style || !p.model.style->timeTaken) return std::nullopt;
        return p.model.style->timeTaken;
    };
    if (auto own = ownOf(plan); own && *own > Duration::zero()) return own;
    if (!plan.subs) return std::nullopt;
    Duration sum = Duration::zero();
    for (const Plan& sub : *plan.subs)
        if (auto t = ownOf(sub); t && *t > Duration::zero()) sum += *t;
    if (sum == Duration::zero()) return std::nullopt;
    return sum;
}

PlanTileActionItem planTileAction(PlanTileAction action) {
    switch (action) {
        case PlanTileAction::softDelete:
            return {action, tr("Delete", "删除", "削除", "Eliminar"), true, SwipeActionTone::error, "user-trash-symbolic"};
        case PlanTileAction::copy:
            return {action, tr("Copy", "复制", "コピー", "Copiar"), false, SwipeActionTone::tertiary, "edit-copy-symbolic"};
        case PlanTileAction::deleteForever:
            return {action, tr("Del Forever", "永久删除", "完全に削除", "Eliminar permanentemente"), true,
                    SwipeActionTone::error, "edit-delete-symbolic"};
        case PlanTileAction::restore:
            return {action, tr("Restore", "恢复", "復元", "Restaurar"), false, SwipeActionTone::primary,
                    "edit-undo-symbolic"};
    }
    return {action, {}, false, SwipeActionTone::primary, {}};
}

// The empty menu of selectable and plain rows also gives them a pane share of 0 in planTileView().
std::vector<PlanTileActionItem> planTileMenu(const Plan& plan, const PlanTileOptions& options) {
    if (options.selectable || options.plain) return {};
    if (!plan.deleted) return {planTileAction(PlanTileAction::softDelete), planTileAction(PlanTileAction::copy)};
    if (plan.packPlanPath.empty())
        return {planTileAction(PlanTileAction::deleteForever), planTileAction(PlanTileAction::restore)};
    // A package's plan comes back from its package; removing its row for good would orphan it.
    return {planTileAction(PlanTileAction::restore)};
}

}  // namespace

// The cut to one line comes after joining, so a line break in one sub-plan's description ends the
// title there and hides the sub-plans after it.
std::string planTileTitle(const Plan& plan) {
    const std::string own = planTileDesc(plan.model);
    if (plan.subs && !plan.subs->empty()) {
        std::vector<std::string> texts;
        for (const Plan& sub : *plan.subs)
            if (!sub.model.off) texts.push_back(planTileDesc(sub.model));
        return planTileFirstLine(own.empty() ? joinItems(texts) : formatLabeledList(own, texts));
    }
    return planTileFirstLine(own);
}

// The order of the branches is the precedence. A plan with sleep 3 and two triggers reads "skip
// next 3 runs"; with sleep 0 or unset, its first trigger is described and an ellipsis stands for
// the other. The parent link is tested before sub-plans, so a plan without triggers that has both
// is said to wait for its parent.
std::string planTileSummary(const Plan& plan, const PlanTileContext& context) {
    const PlanModel& m = plan.model;
    std::string text;
    if (m.off) {
        text = tr("the plan is closed", "计划已关闭", "計画は停止中", "el plan está cerrado");
    } else if (m.sleep.value_or(0) > 0) {
        const std::string n = std::to_string(*m.sleep);
        text = tr("skip next " + n + " runs", "跳过接下来 " + n + " 次执行", "次の " + n + " 回をスキップ",
                  "omitir las próximas " + n + " ejecuciones");
    } else if (!m.trigger.empty()) {
        text = planTileTriggerText(m.trigger.front(), context);
        if (m.trigger.size() > 1) text += tr("…", "……", "…", "…");
    } else if (plan.link.parentId) {
        text = tr("when parent plan is triggered", "父计划触发时", "親計画の実行時", "cuando se activa el plan padre");
    } else if (planTileHasSubs(plan)) {
        text = tr("Triggered by sub-plans", "由子计划触发", "サブ計画で実行", "Activado por subplanes");
    } else {
        text = tr("Missing trigger", "缺少触发器", "トリガーがありません", "Falta el disparador");
    }
    // Added after whichever text was chosen, so a closed or sleeping plan still shows its
    // exceptions.
    if (m.except && !m.except->empty())
        text += " | " + formatLabeledList(tr("Except", "除外", "除外", "Excepto"), *m.except);
    return text;
}

std::string planTileStartTime(const Plan& plan, const PlanTileContext& context) {
    if (!plan.model.at) return {};
    try {
        const auto resolved = resolveTimeExpr(context.today, *plan.model.at, nullptr, context.zone);
        if (!resolved || isUnsetDate(*resolved)) return {};
        // A zone's result is an instant; its wall reading is what the user set.
        const CivilDateTime wall = context.zone.empty() ? resolved->civil() : ZoneTime::named(context.zone).toCivil(*resolved);
        return formatHourMinute(timeOfDay(wall.hour, wall.minute));
    } catch (const std::exception&) {
        // An unknown zone or a broken offset: the row shows no time rather than failing.
        return {};
    }
}

std::string planTileDescription(const PlanTileView& view) {
    std::vector<std::string> parts;
    if (view.struck) parts.push_back(tr("Deleted", "已删除", "削除済み", "Eliminado"));
    if (!view.summary.empty()) parts.push_back(view.summary);
    appendSpokenTimes(parts, view.takenText, std::nullopt, view.timeText, view.alarmIcon);
    if (!view.tagsText.empty()) parts.push_back(view.tagsText);
    if (!view.subText.empty()) parts.push_back(view.subText);
    return joinItems(parts);
}

PlanTileView planTileView(const Plan& plan, const PlanTileOptions& options, const PlanTileContext& context) {
    PlanTileView view;
    const PlanModel& m = plan.model;
    view.title = planTileTitle(plan);
    view.summary = planTileSummary(plan, context);
    if (const auto taken = planTileTotalTaken(plan)) view.takenText = formatDurationCompact(*taken);
    view.timeText = planTileStartTime(plan, context);
    // Without a start time the flag stays false even when the style's reminder is on.
    view.alarmIcon = !view.timeText.empty() && m.style && m.style->reminder.value_or(false);
    if (!m.tag.empty()) view.tagsText = formatLabeledList(tr("tags", "标签", "タグ", "etiquetas"), m.tag);
    if (planTileHasSubs(plan)) {
        view.subCount = planTileSubCount(plan);
        const std::string n = std::to_string(view.subCount);
        view.subText = n + " " + tr("Sub Tasks", "子任务", "サブタスク", "Subtareas");
    }
    view.struck = plan.deleted;
    view.off = m.off;
    view.conflictBadge = plan.sync.syncStatus == SyncStatus::conflict;
    view.hiddenBadge = m.style && m.style->hide.value_or(false);
    view.showsCheck = options.selectable;
    view.checked = options.selectable && context.selected;

    const double fade = m.off ? 0.5 : 1.0;
    if (!options.plain && m.style && m.style->color) {
        const Color c = *m.style->color;
        const Color text = taskTileTextColor(c, false);
        // The fade of a plan that is off goes into the alpha of both colours: 255 * 0.5 = 127.5,
        // rounded to 128. The text colour was picked from the unfaded style colour.
        view.background = Color::fromArgb(static_cast<int>(std::lround(c.alpha8() * fade)), c.red8(), c.green8(), c.blue8());
        view.textColor =
            Color::fromArgb(static_cast<int>(std::lround(text.alpha8() * fade)), text.red8(), text.green8(), text.blue8());
    } else {
        // With no style colour to fade, the strength goes into textOpacity. In the branch above
        // that stays 1.0, so the fade is not applied twice.
        view.textOpacity = fade;
    }
    view.indented = plan.link.parentId.has_value() && !options.dense;
    view.menu = planTileMenu(plan, options);
    // The pane holds the same actions as the menu: two of a live plan at 40 %, two of a deleted
    // one at 50 %, a package's deleted plan its one "Restore" at 25 %.
    view.paneShare = view.menu.empty() ? 0.0 : view.menu.size() == 1 ? 0.25 : plan.deleted ? 0.5 : 0.4;
    view.route = planEditRoute(plan.uuid);
    return view;
}

}  // namespace ksv
