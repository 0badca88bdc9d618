#include "tasks/day_list_model.hpp"

#include <algorithm>

#include "model/task_date_time.hpp"
#include "platform/plural_text.hpp"
#include "platform/texts.hpp"
#include "tasks/day_list_steps.hpp"

namespace ksv {

namespace {

// A day list opens near its first open task, but a long day still starts by showing its last
// eight rows whole rather than scrolling past them.
constexpr std::size_t kDayListTailRows = 8;

DayListScroll dayListScrollOf(const DayListModel& m) {
    if (m.dayKind == DateType::past) return {DayListScroll::Kind::toEnd, 0};
    if (m.dayKind != DateType::today) return {};
    const std::size_t n = m.dayEntries.size();
    std::size_t j = 0;
    if (n > kDayListTailRows) {
        const std::size_t searched = n - kDayListTailRows;
        j = searched;
        for (std::size_t i = 0; i < searched; ++i) {
            if (!isDoneEntry(m.dayEntries[i])) {
                j = i;
                break;
            }
        }
    }
    if (j < 2) return {};
    // The row of day entry j - 1 (or the next one shown when that entry is hidden), with half a
    // row above it left in view.
    for (std::size_t r = 0; r < m.rows.size(); ++r) {
        if (m.rows[r].dayIndex >= j - 1) return {DayListScroll::Kind::toRow, r};
    }
    return {DayListScroll::Kind::toEnd, 0};
}

}  // namespace

bool isDoneEntry(const TaskWrapper& entry) {
    const auto* t = entry.asTask();
    return t && t->task.done;
}

std::vector<TaskWrapper> DayListModel::shownEntries() const {
    std::vector<TaskWrapper> out;
    out.reserve(rows.size());
    for (const DayListRow& r : rows) out.push_back(r.entry);
    return out;
}

std::optional<TaskWrapper> DayListModel::lastBannerEntry() const {
    if (bannerEntries.empty()) return std::nullopt;
    return bannerEntries.back();
}

DateType dayKindOf(const std::optional<CivilDate>& shownDay, const CivilDate& today) {
    if (!shownDay) return DateType::unspecified;
    if (*shownDay == today) return DateType::today;
    return *shownDay < today ? DateType::past : DateType::future;
}

std::string dayListTitle(std::size_t dayEntryCount) {
    if (dayEntryCount == 0)
        return tr("No tasks for today", "今天没有任务", "今日のタスクはありません", "No hay tareas para hoy");
    const auto n = static_cast<std::int64_t>(dayEntryCount);
    const std::string one = tr("Task", "个任务", "件のタスク", "tarea");
    const std::string other = tr("Tasks", "个任务", "件のタスク", "tareas");
    return std::to_string(n) + " " + std::string(pluralPick(n, one, other));
}

DayListModel buildDayListModel(const DayListInput& input) { return buildDayListModel(DayListInput(input)); }

DayListModel buildDayListModel(DayListInput&& input) {
    DayListModel m;
    m.selectionMode = input.selectionMode;
    m.dayKind = dayKindOf(input.shownDay, input.today.value_or(input.now.date));
    if (input.selectionMode) {
        // The multi-select list offers every entry, banner entries too, and nothing around them.
        m.dayEntries = std::move(input.entries);
        m.rows.reserve(m.dayEntries.size());
        for (std::size_t i = 0; i < m.dayEntries.size(); ++i) m.rows.push_back({m.dayEntries[i], i, {}, false, false});
        return m;
    }

    // A thousand entries are copied once less: the day's entries are taken from the input.
    m.dayEntries.reserve(input.entries.size());
    m.rows.reserve(input.entries.size());
    for (TaskWrapper& e : input.entries) (isBannerEntry(e) ? m.bannerEntries : m.dayEntries).push_back(std::move(e));
    input.entries.clear();
    for (const TaskWrapper& b : m.bannerEntries) {
        m.bannerTexts.push_back(displayText(b));
        if (!b.isTask()) m.bannerHasPotential = true;
    }

    const bool filtering = input.filter.isFiltering();
    m.timeline = input.shownDay && !filtering && input.timelinePosition != TimelinePosition::none;
    m.railOnRight = input.timelinePosition == TimelinePosition::right;
    std::vector<TaskTimelineStyle> styles;
    if (m.timeline)
        styles = layoutDayTimeline(m.dayEntries, wallDateTime(input.now), input.showFreeTime, input.minFreeTimeMinutes);

    // Hidden entries are laid out with the others, so their neighbours keep the conflicts they
    // cause; only their rows go.
    for (std::size_t i = 0; i < m.dayEntries.size(); ++i) {
        const TaskWrapper& e = m.dayEntries[i];
        if (!input.filter.showHidden && isHiddenEntry(e)) continue;
        DayListRow row{e, i, {}, false, false};
        if (m.timeline && i < styles.size()) row.timeline = styles[i];
        m.rows.push_back(std::move(row));
    }
    // The rail's rounded ends go on the rows actually shown, so a hidden last entry does not
    // leave the rail open at the bottom.
    if (m.timeline && !m.rows.empty()) {
        m.rows.front().isFirst = true;
        m.rows.back().isLast = true;
    }

    m.showsFilterBanner = filtering;
    m.reorderable = !input.filter.hasFilter();
    m.showsHeader = true;
    m.title = dayListTitle(m.dayEntries.size());
    m.scroll = dayListScrollOf(m);
    return m;
}

}  // namespace ksv
