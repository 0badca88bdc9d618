// The task row's view without a display: which actions each entry offers and under which label,
// the info line, the leading control, the markers and the colours by the style colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/task_countdown.hpp"
#include "model/task_date_time.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "support/test_times.hpp"
#include "tasks/task_tile_model.hpp"

using namespace ksv;
using test::clockAt;
using test::uuidOf;

namespace {

// Plain values from which tileEntry builds one row's entry; the defaults give an open, unstyled
// task without times. Every field has an initializer, so a case names just what differs, but
// designated initializers must follow the order of declaration here, so moving a field breaks the
// cases that name it out of order.
struct TileEntryValues {
    bool potential = false;
    bool removed = false;
    bool done = false;
    bool parent = false;
    std::optional<std::string> zone{};
    std::string content = "Buy milk";
    std::optional<DateTime> start{};
    std::optional<DateTime> inferred{};
    std::optional<Color> color{};
    std::optional<int> minutesTaken{};
    bool hidden = false;
    bool conflict = false;
    bool notification = false;
    int subs = 0;
};

// Turns the values into a wrapped task or, with `potential`, a wrapped PTask with its plan. Both
// kinds share the uuid, wrapper id 128, sub-entries and inferred time. `done`, `conflict` and
// `notification` are read on the task branch alone, so setting them on a potential entry has no
// effect.
TaskWrapper tileEntry(const TileEntryValues& v) {
    StyleModel style;
    if (v.color) style.color = v.color;
    if (v.minutesTaken) style.timeTaken = std::chrono::minutes(*v.minutesTaken);
    if (v.hidden) style.hide = true;
    // The style is attached only when one of its values was asked for, so a plain entry carries no
    // style from here instead of an empty one.
    const bool styled = v.color || v.minutesTaken || v.hidden;
    std::optional<std::vector<TaskWrapper>> subs;
    // Zero leaves the list as nullopt, not as an empty vector, so an entry without sub-entries has
    // no list at all.
    if (v.subs > 0) {
        subs.emplace();
        for (int i = 0; i < v.subs; ++i) {
            TaskModel sub = TaskModel::create(wallDate({2026, 3, 10}), {.content = "sub", .parentId = uuidOf(1)});
            sub.uuid = uuidOf(100 + i);
            StyleModel subStyle;
            // The times differ per sub-entry so that a sum can be told from a single value: two
            // subs take 10 and 20 minutes, which the info line must show as 30min.
            subStyle.timeTaken = std::chrono::minutes(10 * (i + 1));
            sub.style = subStyle;
            // Wrapper ids start at 200 and uuids at 100, apart from the parent's 128 and 1. The
            // title test relies on this when it wraps the second sub again as 201.
            subs->push_back(TaskWrapper::task(200 + i, sub));
        }
    }
    if (v.potential) {
        PTask p;
        p.uuid = uuidOf(1);
        p.planPk = uuidOf(50);
        p.content = v.content;
        p.timezone = v.zone;
        p.startTime = v.start;
        // `removed` stands for two different flags: `abandoned` on a potential task here, and
        // `deleted` on a stored task below.
        p.abandoned = v.removed;
        if (v.parent) {
            // The link is optional on a PTask and must be created before its parent can be set; on
            // a TaskModel it is a plain member.
            p.link.emplace();
            p.link->parentId = uuidOf(2);
        }
        // The plan's id matches `planPk` above. The style goes on the plan and not on the PTask,
        // so the colour and hidden marker of a potential row have to be read through its plan.
        Plan plan = test::dayPlan({.id = 50});
        if (styled) plan.model.style = style;
        return TaskWrapperPTask{128, p, plan, subs, v.inferred};
    }
    // The model's own day stays 10 March whatever day a test shows. Cases for past, later and
    // undated lists differ only in the context, which proves that the shown day, not the task's
    // day, picks the move.
    TaskModel t = TaskModel::create(wallDate({2026, 3, 10}), {.content = v.content});
    t.uuid = uuidOf(1);
    t.timezone = v.zone;
    t.startTime = v.start;
    t.done = v.done;
    t.deleted = v.removed;
    if (v.parent) t.link.parentId = uuidOf(2);
    if (styled) t.style = style;
    if (v.conflict) t.sync.syncStatus = SyncStatus::conflict;
    // The number itself is irrelevant; the alarm icon depends on an id being present.
    if (v.notification) t.notificationId = 4711;
    return TaskWrapperTask{128, t, subs, v.inferred};
}

// 2026-03-10 12:00 UTC: already 11 March in Auckland (UTC+13).
TaskTileContext tileContextOn(std::optional<CivilDate> shown) {
    // Leaves `today` unset, so the current day has to come from `now` in the entry's zone. Noon
    // UTC is still 10 March at every offset from UTC-12 to just below UTC+12, which the cases
    // without a usable zone count on.
    TaskTileContext c;
    c.shownDay = shown;
    c.now = DateTime::utc(2026, 3, 10, 12, 0);
    return c;
}

// Keeps the menu's order, so comparing the result checks the sequence of the actions as well as
// which ones are there.
std::vector<std::string> tileLabels(const TaskTileView& view) {
    std::vector<std::string> out;
    for (const auto& item : view.menu) out.push_back(item.label);
    return out;
}

class TaskTileModelTest : public ::testing::Test {
protected:
    // The current language is shared by the whole process and the expected labels are English. It
    // is set before each test and put back afterwards, because some tests switch it and would
    // otherwise change what later tests see.
    void SetUp() override { AppLocalizations::setCurrent(Language::en); }
    void TearDown() override { AppLocalizations::setCurrent(Language::en); }
};

// Same date as the `now` of tileContextOn, so showing this day means showing today for an entry
// without a zone.
constexpr CivilDate kToday{2026, 3, 10};

}  // namespace

// Catches a menu that offers an action the entry cannot take (a start-pane move on a done task or
// a sub-task, "Copy" on a potential task, anything but restore/delete in the trash), that drops
// one of the panes' actions, that picks the wrong move label or target day, or that forgets the
// entry's own zone when deciding what "today" is.
TEST_F(TaskTileModelTest, ActionsAndLabelsFollowTheEntryAndTheShownDay) {
    struct Case {
        const char* name;
        TileEntryValues entry;
        std::optional<CivilDate> shown;
        TaskTileOptions options;
        std::vector<std::string> labels;
        // Empty means that no move may be offered; otherwise it is the exact day the move item
        // must carry.
        std::optional<CivilDate> moveDay;
    };
    // The move follows from the shown day against today. A day before today, or no day, gives
    // "Today"; today gives "Tomorrow"; a later day gives "Next Day", the day after the shown one,
    // so 31 March leads to 1 April. In Auckland it is 01:00 on 11 March, so a list showing 10
    // March is already past and the move goes to the 11th.
    const std::vector<Case> cases = {
        {"removed task", {.removed = true}, kToday, {}, {"Del Forever", "Restore"}, {}},
        {"removed done task", {.removed = true, .done = true}, kToday, {}, {"Del Forever", "Restore"}, {}},
        {"removed potential task", {.potential = true, .removed = true}, kToday, {}, {"Restore"}, {}},
        {"task on the undated list", {}, std::nullopt, {}, {"Today", "Copy", "Abandon"}, kToday},
        {"task on a past day", {}, CivilDate{2026, 3, 2}, {}, {"Today", "Copy", "Abandon"}, kToday},
        {"task on today", {}, kToday, {}, {"Tomorrow", "Copy", "Abandon"}, CivilDate{2026, 3, 11}},
        {"task on a later day", {}, CivilDate{2026, 3, 20}, {}, {"Next Day", "Copy", "Abandon"}, CivilDate{2026, 3, 21}},
        {"next day steps the calendar over a month end", {}, CivilDate{2026, 3, 31}, {},
         {"Next Day", "Copy", "Abandon"}, CivilDate{2026, 4, 1}},
        {"today in the entry's zone: 10 March is past in Auckland", {.zone = "Pacific/Auckland"}, kToday, {},
         {"Today", "Copy", "Abandon"}, CivilDate{2026, 3, 11}},
        {"tomorrow in the entry's zone", {.zone = "Pacific/Auckland"}, CivilDate{2026, 3, 11}, {},
         {"Tomorrow", "Copy", "Abandon"}, CivilDate{2026, 3, 12}},
        {"an unknown zone counts as the local one", {.zone = "Nowhere/Atlantis"}, kToday, {},
         {"Tomorrow", "Copy", "Abandon"}, CivilDate{2026, 3, 11}},
        {"done task: no move", {.done = true}, kToday, {}, {"Copy", "Abandon"}, {}},
        {"sub-task: no move", {.parent = true}, kToday, {}, {"Copy", "Abandon"}, {}},
        {"potential task", {.potential = true}, kToday, {}, {"Abandon", "Cancel", "Materialize"}, {}},
        {"potential sub-task", {.potential = true, .parent = true}, kToday, {}, {"Cancel", "Abandon", "Materialize"}, {}},
        {"search results: the context menu only", {}, kToday, {.hideControls = true}, {"Copy", "Abandon"}, {}},
        {"search results, potential", {.potential = true}, kToday, {.hideControls = true}, {"Cancel", "Abandon"}, {}},
        {"search results, trash", {.removed = true}, kToday, {.hideControls = true}, {"Del Forever", "Restore"}, {}},
        {"selection mode offers nothing", {}, kToday, {.selectionMode = true}, {}, {}},
    };
    for (const auto& c : cases) {
        // The expectations don't stop the loop, so the trace is what tells which case a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        const TaskTileView view = taskTileView(tileEntry(c.entry), c.options, tileContextOn(c.shown));
        EXPECT_EQ(tileLabels(view), c.labels);
        // Stays empty when the menu has no move item, so the comparison below also fails on a move
        // that should not be offered.
        std::optional<CivilDate> moveDay;
        for (const auto& item : view.menu)
            if (item.action == TaskRowAction::moveToDay) moveDay = item.day;
        EXPECT_EQ(moveDay, c.moveDay);
    }
}

// Catches "Today" taking the calendar date before the day start: at 00:30 on 11 March the list
// still shows 10 March as today, so its row offers Tomorrow (the 11th), not Today (which would
// move the task to the day the list calls tomorrow).
TEST_F(TaskTileModelTest, TheListsLogicalTodayDecidesTheMove) {
    TaskTileContext context = tileContextOn(kToday);
    context.now = DateTime::utc(2026, 3, 11, 0, 30);
    // Without this the date would be taken from `now`, 00:30 on the 11th. The shown 10 March would
    // then count as past and the row would offer "Today" with the 11th.
    context.today = kToday;
    const auto moveOf = [](const TaskTileView& view) {
        for (const auto& item : view.menu)
            if (item.action == TaskRowAction::moveToDay) return std::pair{item.label, item.day};
        // An empty label equals neither expected move, so a missing item fails the test. Both
        // returns must have the same pair type, since the lambda's return type is deduced.
        return std::pair{std::string(), std::optional<CivilDate>()};
    };
    using Move = std::pair<std::string, std::optional<CivilDate>>;
    EXPECT_EQ(moveOf(taskTileView(tileEntry({}), {}, context)), (Move{"Tomorrow", CivilDate{2026, 3, 11}}));
    // An undated list has no shown day to step from, so the move goes to the logical today, the
    // 10th, although the clock already says the 11th.
    context.shownDay = std::nullopt;
    EXPECT_EQ(moveOf(taskTileView(tileEntry({}), {}, context)), (Move{"Today", kToday}));
}

// Catches a label left in English (or a missing form) in the other three languages.
TEST_F(TaskTileModelTest, ActionLabelsInTheFourLanguages) {
    struct Case {
        Language language;
        // Expected labels for four rows: a removed task, a task shown today, a potential task, and
        // a task shown on 20 March, which brings up the "Next Day" wording.
        std::vector<std::string> trash, task, potential, later;
    };
    const std::vector<Case> cases = {
        {Language::zh, {"永久删除", "恢复"}, {"明天", "复制", "放弃"}, {"放弃", "取消", "转为任务"}, {"后一天", "复制", "放弃"}},
        {Language::ja, {"完全に削除", "復元"}, {"明日", "コピー", "放棄"}, {"放棄", "キャンセル", "実体化"}, {"翌日", "コピー", "放棄"}},
        {Language::es,
         {"Eliminar permanentemente", "Restaurar"},
         {"Mañana", "Copiar", "Abandonar"},
         {"Abandonar", "Anular", "Materializar"},
         {"Día siguiente", "Copiar", "Abandonar"}},
    };
    for (const auto& c : cases) {
        // Must come before the views are built, because each menu item stores its label as
        // finished text.
        AppLocalizations::setCurrent(c.language);
        SCOPED_TRACE(AppLocalizations::current().localeName());
        EXPECT_EQ(tileLabels(taskTileView(tileEntry({.removed = true}), {}, tileContextOn(kToday))), c.trash);
        EXPECT_EQ(tileLabels(taskTileView(tileEntry({}), {}, tileContextOn(kToday))), c.task);
        EXPECT_EQ(tileLabels(taskTileView(tileEntry({.potential = true}), {}, tileContextOn(kToday))), c.potential);
        EXPECT_EQ(tileLabels(taskTileView(tileEntry({}), {}, tileContextOn(CivilDate{2026, 3, 20}))), c.later);
    }
    // None of the rows above offers "Today", so that label is checked here on the undated list,
    // where the move is the first item.
    AppLocalizations::setCurrent(Language::zh);
    EXPECT_EQ(tileLabels(taskTileView(tileEntry({}), {}, tileContextOn(std::nullopt))).front(), "今天");
}

// Catches a late entry shown without its crossed-out plan, a done or early one shown as late, a
// time compared by seconds, the alarm icon without a reminder id, and a missing time taken or
// sub-entry count.
TEST_F(TaskTileModelTest, InfoLineShowsTimesTakenAndSubEntries) {
    struct Case {
        const char* name;
        TileEntryValues entry;
        // The crossed-out time, set only for a late entry; `time` then holds the inferred start
        // instead of the planned one.
        std::optional<std::string> planned;
        std::string time;
        std::string taken;
        bool alarm;
        std::string subText;
    };
    // 59 seconds after the planned 09:00 but in the same minute, so a comparison down to the
    // second would wrongly call the entry late.
    const DateTime nineThirtySeconds = wallDateTime({{0, 1, 1}, 9, 0, 59, 0});
    // An entry is late when it is not done and its inferred start falls in a later minute than the
    // planned one: 09:40 against 09:00 strikes 09:00 and shows 09:40. An inferred time without a
    // plan is shown alone. The entry's own 45 minutes replace its sub-entry's 10 and are not added
    // to them.
    const std::vector<Case> cases = {
        {"late: planned 09:00, inferred 09:40", {.start = clockAt(9, 0), .inferred = clockAt(9, 40)}, "09:00", "09:40", "", false, ""},
        {"late but done", {.done = true, .start = clockAt(9, 0), .inferred = clockAt(9, 40)}, std::nullopt, "09:00", "", false, ""},
        {"inferred earlier", {.start = clockAt(9, 0), .inferred = clockAt(8, 30)}, std::nullopt, "09:00", "", false, ""},
        {"seconds do not make it late", {.start = clockAt(9, 0), .inferred = nineThirtySeconds}, std::nullopt, "09:00", "", false, ""},
        {"potential task running late", {.potential = true, .start = clockAt(9, 0), .inferred = clockAt(9, 40)}, "09:00", "09:40", "", false, ""},
        {"only an inferred time", {.inferred = clockAt(10, 15)}, std::nullopt, "10:15", "", false, ""},
        {"no time at all", {}, std::nullopt, "", "", false, ""},
        {"reminder", {.start = clockAt(7, 5), .notification = true}, std::nullopt, "07:05", "", true, ""},
        {"time taken", {.minutesTaken = 90}, std::nullopt, "", "1h30m", false, ""},
        {"sub-entries add up", {.subs = 2}, std::nullopt, "", "30min", false, "2 Sub Tasks"},
        {"own time taken wins over the subs'", {.minutesTaken = 45, .subs = 1}, std::nullopt, "", "45min", false, "1 Sub Tasks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskTileView view = taskTileView(tileEntry(c.entry), {}, tileContextOn(kToday));
        EXPECT_EQ(view.plannedStruck, c.planned);
        EXPECT_EQ(view.timeText, c.time);
        EXPECT_EQ(view.takenText, c.taken);
        EXPECT_EQ(view.alarmIcon, c.alarm);
        EXPECT_EQ(view.subText, c.subText);
        // The count is compared with the number put in, so every case also checks that entries
        // without sub-entries report zero.
        EXPECT_EQ(view.subCount, c.entry.subs);
    }
    AppLocalizations::setCurrent(Language::zh);
    EXPECT_EQ(taskTileView(tileEntry({.subs = 3}), {}, tileContextOn(kToday)).subText, "3 个子任务");
}

// Catches the luminance threshold computed on the raw channels (a light grey just under 0.5
// would get black text), the done alphas, and background opacities that multiply the colour's
// own alpha instead of replacing it.
TEST_F(TaskTileModelTest, ColoursFollowTheStyleColoursLuminance) {
    struct Case {
        const char* name;
        TileEntryValues entry;
        std::optional<Color> text;
        std::optional<Color> background;
    };
    // Text is 0xDD black on light colours and white on dark ones. The two greys sit on either side
    // of 0.5 in linear luminance, while their raw channels, about 0.737 and 0.733, are both above
    // it. A done row has background alpha 0x80 (0.5) and, on dark colours, text alpha 0xB3 (0.7);
    // a potential row has background alpha 0xD9 (0.85). The translucent red starts at 0x40 and
    // must come out as 0xFF.
    const std::vector<Case> cases = {
        {"white", {.color = Color(0xFFFFFFFF)}, Color(0xDD000000), Color(0xFFFFFFFF)},
        {"black", {.color = Color(0xFF000000)}, Color(0xFFFFFFFF), Color(0xFF000000)},
        {"black, done", {.done = true, .color = Color(0xFF000000)}, Color(0xB3FFFFFF), Color(0x80000000)},
        {"white, done", {.done = true, .color = Color(0xFFFFFFFF)}, Color(0xDD000000), Color(0x80FFFFFF)},
        {"black, potential", {.potential = true, .color = Color(0xFF000000)}, Color(0xFFFFFFFF), Color(0xD9000000)},
        {"grey of luminance 0.503", {.color = Color(0xFFBCBCBC)}, Color(0xDD000000), Color(0xFFBCBCBC)},
        {"grey of luminance 0.497", {.color = Color(0xFFBBBBBB)}, Color(0xFFFFFFFF), Color(0xFFBBBBBB)},
        {"a translucent colour is drawn opaque", {.color = Color(0x40FF0000)}, Color(0xFFFFFFFF), Color(0xFFFF0000)},
        {"no colour", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskTileView view = taskTileView(tileEntry(c.entry), {}, tileContextOn(kToday));
        EXPECT_EQ(view.textColor, c.text);
        EXPECT_EQ(view.background, c.background);
    }
    // Without a style colour both colours are empty, as the last case shows, and the row is
    // described by theme roles with an opacity for the background.
    const TaskTileView plain = taskTileView(tileEntry({}), {}, tileContextOn(kToday));
    EXPECT_EQ(plain.textRole, TaskTileThemeRole::onSurface);
    EXPECT_EQ(plain.backgroundRole, TaskTileThemeRole::surface);
    EXPECT_EQ(plain.backgroundRoleOpacity, 1.0);
    const TaskTileView done = taskTileView(tileEntry({.done = true}), {}, tileContextOn(kToday));
    EXPECT_EQ(done.textRole, TaskTileThemeRole::onSurfaceVariant);
    EXPECT_EQ(done.backgroundRole, TaskTileThemeRole::surfaceContainerHighest);
    EXPECT_EQ(done.backgroundRoleOpacity, 0.5);
    // A potential row is dimmed in several separate places: the themed background, the row as a
    // whole, the title and the info line each have their own value. The themed background's 0.6
    // differs from the 0.85 used with a style colour.
    const TaskTileView potential = taskTileView(tileEntry({.potential = true}), {}, tileContextOn(kToday));
    EXPECT_EQ(potential.backgroundRoleOpacity, 0.6);
    EXPECT_EQ(potential.opacity, 0.85);
    EXPECT_EQ(potential.titleOpacity, 0.7);
    EXPECT_EQ(potential.infoOpacity, 0.5);
    EXPECT_EQ(plain.opacity, 1.0);
}

// Catches a title that shows the second line of a multi-line text, loses the ellipsis, or adds one
// to a text without a line break; and a trashed entry that is not struck through.
TEST_F(TaskTileModelTest, TitleIsTheFirstLineOfTheDisplayText) {
    struct Case {
        std::string content;
        std::string title;
    };
    // The text is cut at the first line break and an ellipsis marks the cut. A carriage return
    // before the break must not stay in the title, and a text that starts with a break leaves just
    // the ellipsis.
    const std::vector<Case> cases = {
        {"Buy milk\nand bread", "Buy milk…"},
        {"Buy milk\r\nand bread", "Buy milk…"},
        {"Buy milk and bread", "Buy milk and bread"},
        {"\nsecond line only", "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(taskTileView(tileEntry({.content = c.content}), {}, tileContextOn(kToday)).title, c.title);
    }
    // The display text lists the open sub-entries after the content; a line break in the
    // content still cuts the title there.
    TaskWrapper parent = tileEntry({.content = "Pack", .subs = 2});
    // Works on a copy of the wrapped task, so the sub-entries can be exchanged while `parent`
    // stays as built.
    TaskWrapperTask withSubs = *parent.asTask();
    (*withSubs.subs)[0] = tileEntry({.content = "tent"}).withSubs(std::nullopt);
    // The second sub-entry is marked done as well as renamed, so that it must be missing from the
    // display text; an open one would have been listed after "tent".
    TaskModel stove = (*withSubs.subs)[1].asTask()->task;
    stove.content = "stove";
    stove.done = true;
    (*withSubs.subs)[1] = TaskWrapper::task(201, stove);
    // The content, a colon and the one open sub-entry: "stove" is done and left out.
    EXPECT_EQ(taskTileView(TaskWrapper(withSubs), {}, tileContextOn(kToday)).title, "Pack: tent");
    // With a break in the content the cut falls before the sub-entries, so "tent" disappears
    // together with "the car".
    withSubs.task.content = "Pack\nthe car";
    EXPECT_EQ(taskTileView(TaskWrapper(withSubs), {}, tileContextOn(kToday)).title, "Pack…");

    // Being struck through belongs to removed entries of both kinds; a done task is not struck.
    EXPECT_TRUE(taskTileView(tileEntry({.removed = true}), {}, tileContextOn(kToday)).struck);
    EXPECT_TRUE(taskTileView(tileEntry({.potential = true, .removed = true}), {}, tileContextOn(kToday)).struck);
    EXPECT_FALSE(taskTileView(tileEntry({.done = true}), {}, tileContextOn(kToday)).struck);
}

// Catches the ring shown for a countdown that has not started or has ended, a done toggle on a
// potential task or in the search results, and a painted mark on a done task.
TEST_F(TaskTileModelTest, LeadingControlAndMarkers) {
    // Builds a countdown directly in the wanted state through its options, without starting or
    // pausing one. Its uuid is the one tileEntry gives its entries.
    auto countdownIn = [](CountdownState state) {
        TaskCountdown::Options o;
        o.state = state;
        return std::make_shared<TaskCountdown>(uuidOf(1), std::chrono::minutes(25), "n", "d", false, o);
    };
    struct Case {
        const char* name;
        TileEntryValues entry;
        TaskTileOptions options;
        // Empty leaves the context without a countdown, which differs from having one in the
        // `unused` state; both must give the done toggle.
        std::optional<CountdownState> countdown;
        TaskTileLeading leading;
        bool checked;
        bool hasTime;
    };
    // Only a running or paused countdown replaces the done toggle with the ring, and hidden
    // controls win even over a running one. `hasTime` is false for a done task although it starts
    // at 09:00, yet true for a potential task, where no toggle is drawn.
    const std::vector<Case> cases = {
        {"open task", {}, {}, std::nullopt, TaskTileLeading::doneToggle, false, false},
        {"open task with a start", {.start = clockAt(9, 0)}, {}, std::nullopt, TaskTileLeading::doneToggle, false, true},
        {"done task with a start", {.done = true, .start = clockAt(9, 0)}, {}, std::nullopt, TaskTileLeading::doneToggle, true, false},
        {"potential task", {.potential = true, .start = clockAt(9, 0)}, {}, std::nullopt, TaskTileLeading::none, false, true},
        {"search results", {}, {.hideControls = true}, std::nullopt, TaskTileLeading::none, false, false},
        {"selection mode", {}, {.selectionMode = true}, std::nullopt, TaskTileLeading::selectionCircle, false, false},
        {"countdown running", {}, {}, CountdownState::inProgress, TaskTileLeading::countdownRing, false, false},
        {"countdown paused", {}, {}, CountdownState::paused, TaskTileLeading::countdownRing, false, false},
        {"countdown unused", {}, {}, CountdownState::unused, TaskTileLeading::doneToggle, false, false},
        {"countdown ended", {}, {}, CountdownState::ended, TaskTileLeading::doneToggle, false, false},
        {"countdown, search results", {}, {.hideControls = true}, CountdownState::inProgress, TaskTileLeading::none, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskTileContext context = tileContextOn(kToday);
        if (c.countdown) context.countdown = countdownIn(*c.countdown);
        const TaskTileView view = taskTileView(tileEntry(c.entry), c.options, context);
        EXPECT_EQ(view.leading, c.leading);
        EXPECT_EQ(view.doneToggleChecked, c.checked);
        EXPECT_EQ(view.doneToggleHasTime, c.hasTime);
    }
    TaskTileContext selected = tileContextOn(kToday);
    // The context flag alone is not enough: the same context gives a selected row in selection
    // mode and an unselected one outside it.
    selected.selected = true;
    EXPECT_TRUE(taskTileView(tileEntry({}), {.selectionMode = true}, selected).selected);
    EXPECT_FALSE(taskTileView(tileEntry({}), {}, selected).selected);

    const TaskTileView marked = taskTileView(tileEntry({.hidden = true, .conflict = true}), {}, tileContextOn(kToday));
    EXPECT_TRUE(marked.hiddenMarker);
    EXPECT_TRUE(marked.conflictMarker);
    // The hidden flag sits on the plan's style here, so this checks that the marker is found there
    // as well as on a task's own style.
    const TaskTileView hiddenPlan = taskTileView(tileEntry({.potential = true, .hidden = true}), {}, tileContextOn(kToday));
    EXPECT_TRUE(hiddenPlan.hiddenMarker);
    EXPECT_FALSE(hiddenPlan.conflictMarker);
    // Having a parent indents the row, and the compact option takes the indent away again.
    EXPECT_TRUE(taskTileView(tileEntry({.parent = true}), {}, tileContextOn(kToday)).indented);
    EXPECT_FALSE(taskTileView(tileEntry({.parent = true}), {.compact = true}, tileContextOn(kToday)).indented);
}

namespace {

// An action as its pane shows it: the label and the colours.
struct ExpectedPaneAction {
    std::string label;
    SwipeActionTone tone;
    // Comparing vectors of these with EXPECT_EQ needs equality, and it checks the order of a
    // pane's actions along with their labels and tones.
    friend bool operator==(const ExpectedPaneAction&, const ExpectedPaneAction&) = default;
    // Lets a failed comparison print readable entries such as label/number, the number being the
    // tone's enum value.
    friend std::ostream& operator<<(std::ostream& o, const ExpectedPaneAction& p) {
        return o << p.label << "/" << static_cast<int>(p.tone);
    }
};

}  // namespace

// Catches a pane that offers what the entry cannot take or lacks one of its actions, panes in the
// wrong order, a wrong width, an action in the wrong colours, a potential
// task's pane at full strength, and an action of a pane missing from the context menu (the
// keyboard's way to it).
TEST_F(TaskTileModelTest, SwipePanesComeFromTheSameActions) {
    using Tone = SwipeActionTone;
    using Pane = ExpectedPaneAction;
    struct Case {
        const char* name;
        TileEntryValues entry;
        TaskTileOptions options;
        std::vector<Pane> start;
        double startShare;
        std::vector<Pane> end;
        double endShare;
        double opacity;
    };
    // The end pane's order is not the menu's: a task's pane lists "Abandon" before "Copy", its
    // menu the reverse. An empty pane has share 0 and one with a single action 0.25. Two actions
    // take 0.4, but 0.5 for a removed task. Opacity is 0.6 for potential tasks, removed or not,
    // and 1.0 otherwise.
    const std::vector<Case> cases = {
        {"task on today", {}, {}, {{"Tomorrow", Tone::primary}}, 0.25,
         {{"Abandon", Tone::error}, {"Copy", Tone::tertiary}}, 0.4, 1.0},
        {"done task: no start pane", {.done = true}, {}, {}, 0,
         {{"Abandon", Tone::error}, {"Copy", Tone::tertiary}}, 0.4, 1.0},
        {"sub-task: no start pane", {.parent = true}, {}, {}, 0,
         {{"Abandon", Tone::error}, {"Copy", Tone::tertiary}}, 0.4, 1.0},
        {"removed task", {.removed = true}, {}, {}, 0,
         {{"Del Forever", Tone::error}, {"Restore", Tone::primary}}, 0.5, 1.0},
        {"removed potential task", {.potential = true, .removed = true}, {}, {}, 0,
         {{"Restore", Tone::primary}}, 0.25, 0.6},
        {"potential task", {.potential = true}, {}, {{"Abandon", Tone::error}}, 0.25,
         {{"Cancel", Tone::error}, {"Materialize", Tone::tertiary}}, 0.4, 0.6},
        {"search results: no panes", {}, {.hideControls = true}, {}, 0, {}, 0, 1.0},
        {"selection mode: no panes", {}, {.selectionMode = true}, {}, 0, {}, 0, 1.0},
    };
    // Reduces the items to label and tone for the comparison; the icon is left out and checked
    // separately below.
    const auto panes = [](const std::vector<TaskRowActionItem>& items) {
        std::vector<Pane> out;
        for (const auto& i : items) out.push_back({i.label, i.tone});
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskTileView view = taskTileView(tileEntry(c.entry), c.options, tileContextOn(kToday));
        EXPECT_EQ(panes(taskTilePaneActions(view, SwipeSide::start)), c.start);
        EXPECT_EQ(panes(taskTilePaneActions(view, SwipeSide::end)), c.end);
        EXPECT_DOUBLE_EQ(view.startPaneShare, c.startShare);
        EXPECT_DOUBLE_EQ(view.endPaneShare, c.endShare);
        EXPECT_DOUBLE_EQ(view.paneOpacity, c.opacity);
        const std::vector<std::string> menu = tileLabels(view);
        // Checks in one direction only: what a pane offers must be in the menu. The menu may hold
        // more, as in the search results, which have no panes, so for them this loop has nothing
        // to check.
        for (const SwipeSide side : {SwipeSide::start, SwipeSide::end})
            for (const auto& item : taskTilePaneActions(view, side)) {
                EXPECT_NE(std::find(menu.begin(), menu.end(), item.label), menu.end()) << item.label << " not in the menu";
                EXPECT_FALSE(item.icon.empty()) << item.label;
            }
    }
}

// Catches a row whose spoken description drops what it shows: the done or abandoned state (a
// potential task abandoned too), the time taken, a late start's planned and expected times, the
// reminder or the sub-task count; and a description that says a state the row does not show.
TEST_F(TaskTileModelTest, DescriptionSaysWhatTheRowShows) {
    struct Case {
        const char* name;
        TileEntryValues entry;
        std::string said;
    };
    // The parts come in a fixed order: the state first, then the time taken, then the time, with
    // the reminder after it and the sub-tasks last. Each part is left out when the row doesn't
    // show it, so a plain row gives an empty text. In the last case 30min is the sum of two
    // sub-entries of 10 and 20 minutes, just as on the info line.
    const std::vector<Case> cases = {
        {"nothing beside the title", {}, ""},
        {"done", {.done = true}, "Done"},
        {"abandoned task", {.removed = true}, "Abandoned"},
        {"abandoned potential task", {.potential = true, .removed = true}, "Abandoned"},
        {"abandoned wins over done", {.removed = true, .done = true}, "Abandoned"},
        {"time taken and time", {.start = clockAt(9, 0), .minutesTaken = 90}, "Time taken 1h30m, At 09:00"},
        {"late start", {.start = clockAt(9, 0), .inferred = clockAt(9, 40)}, "Planned 09:00, expected 09:40"},
        {"reminder", {.start = clockAt(7, 5), .notification = true}, "At 07:05, Reminder on"},
        {"done with sub-tasks", {.done = true, .subs = 2}, "Done, Time taken 30min, 2 Sub Tasks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskTileDescription(taskTileView(tileEntry(c.entry), {}, tileContextOn(kToday))), c.said);
    }
    // The wording and also the separator depend on the language: Chinese and Japanese join the
    // parts with a full-width comma, Spanish with a comma and a space.
    const std::vector<std::pair<Language, std::string>> languages = {
        {Language::zh, "已完成，时间 09:00"}, {Language::ja, "完了，時刻 09:00"}, {Language::es, "Hecha, A las 09:00"}};
    for (const auto& [language, said] : languages) {
        // Switched before both steps, building the view and describing it, so that all the text
        // comes out in one language.
        AppLocalizations::setCurrent(language);
        SCOPED_TRACE(said);
        EXPECT_EQ(taskTileDescription(taskTileView(tileEntry({.done = true, .start = clockAt(9, 0)}), {},
                                                   tileContextOn(kToday))),
                  said);
    }
}
