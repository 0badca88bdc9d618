// The day list's display-free model: which entries go to the banner and which get rows, when
// the timeline is used, that hidden rows go only after the layout, the title in four languages,
// whether rows can be reordered, and where the list scrolls the first time a day is shown.
#include <gtest/gtest.h>

#include "model/task_date_time.hpp"
#include "tasks/plural_text.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "tasks/day_list_model.hpp"
#include "tasks/day_list_steps.hpp"

using namespace ksv;

namespace {

struct ModelEntry {
    int id = 0;
    bool done = false;
    bool banner = false;
    bool hidden = false;
    bool potential = false;
    std::optional<int> startHour{};
};

TaskWrapper modelEntry(const ModelEntry& e) {
    StyleModel style;
    if (e.banner) style.showInBanner = true;
    if (e.hidden) style.hide = true;
    const std::optional<DateTime> start =
        e.startHour ? std::optional<DateTime>(wallDateTime({{2026, 3, 10}, *e.startHour, 0, 0, 0})) : std::nullopt;
    if (e.potential) {
        PTask p;
        p.uuid = test::uuidOf(e.id);
        p.planPk = test::uuidOf(1000 + e.id);
        p.content = "entry " + std::to_string(e.id);
        p.startTime = start;
        Plan plan;
        plan.uuid = p.planPk;
        plan.model.style = style;
        return TaskWrapper::pTask(e.id, std::move(p), std::move(plan));
    }
    TaskModel t = TaskModel::create(wallDate({2026, 3, 10}), {.startTime = start, .content = "entry " + std::to_string(e.id)});
    t.uuid = test::uuidOf(e.id);
    t.done = e.done;
    if (e.banner || e.hidden) t.style = style;
    return TaskWrapper::task(e.id, std::move(t));
}

std::vector<TaskWrapper> modelEntries(const std::vector<ModelEntry>& given) {
    std::vector<TaskWrapper> out;
    for (const ModelEntry& e : given) out.push_back(modelEntry(e));
    return out;
}

std::vector<std::string> rowContents(const DayListModel& m) {
    std::vector<std::string> out;
    for (const DayListRow& r : m.rows) out.push_back(r.entry.content());
    return out;
}

DayListInput todayInput(std::vector<TaskWrapper> entries) {
    DayListInput in;
    in.entries = std::move(entries);
    in.shownDay = CivilDate{2026, 3, 10};
    in.now = {{2026, 3, 10}, 9, 30, 0, 0};
    in.timelinePosition = TimelinePosition::left;
    return in;
}

SearchModel keywordFilter(std::string keyword) {
    SearchModel f;
    f.keyword = std::move(keyword);
    return f;
}

class DayListModelTest : public ::testing::Test {
protected:
    void TearDown() override { AppLocalizations::setCurrent(Language::en); }
};

}  // namespace

// Banner entries leave the rows and the count; a potential task among them gives the lighter
// box; the rows keep the list's order.
TEST_F(DayListModelTest, BannerEntriesGoAboveTheRows) {
    DayListInput in = todayInput(modelEntries({{.id = 1}, {.id = 2, .banner = true}, {.id = 3},
                                               {.id = 4, .banner = true, .potential = true}}));
    DayListModel m = buildDayListModel(in);
    EXPECT_EQ(test::contentsOf(m.bannerEntries), (std::vector<std::string>{"entry 2", "entry 4"}));
    EXPECT_EQ(m.bannerTexts.size(), 2u);
    EXPECT_EQ(m.bannerTexts[0], displayText(m.bannerEntries[0]));
    EXPECT_TRUE(m.bannerHasPotential);
    EXPECT_EQ(rowContents(m), (std::vector<std::string>{"entry 1", "entry 3"}));
    EXPECT_EQ(m.title, "2 Tasks");
    ASSERT_TRUE(m.lastBannerEntry());
    EXPECT_EQ(m.lastBannerEntry()->content(), "entry 4");

    in.entries = modelEntries({{.id = 2, .banner = true}});
    m = buildDayListModel(in);
    EXPECT_FALSE(m.bannerHasPotential);
    EXPECT_TRUE(m.rows.empty());
    EXPECT_EQ(m.title, "No tasks for today") << "banner entries are not counted";
}

// The timeline needs a date, no active filter and a rail position; the rail's side follows the
// setting and the first and last shown rows carry its ends.
TEST_F(DayListModelTest, TimelineChoice) {
    struct Case {
        bool dated;
        SearchModel filter;
        TimelinePosition position;
        bool timeline;
        bool onRight;
    };
    SearchModel deletedOnly;
    deletedOnly.includeDeleted = true;
    const std::vector<Case> cases = {
        {true, {}, TimelinePosition::left, true, false},
        {true, {}, TimelinePosition::right, true, true},
        {true, {}, TimelinePosition::none, false, false},
        {false, {}, TimelinePosition::left, false, false},
        {true, keywordFilter("a"), TimelinePosition::left, false, false},
        {true, deletedOnly, TimelinePosition::left, false, false},
    };
    for (const Case& c : cases) {
        DayListInput in = todayInput(modelEntries({{.id = 1}, {.id = 2}, {.id = 3}}));
        if (!c.dated) in.shownDay.reset();
        in.filter = c.filter;
        in.timelinePosition = c.position;
        const DayListModel m = buildDayListModel(in);
        SCOPED_TRACE(toString(c.filter) + " " + std::string(enumName(c.position)));
        EXPECT_EQ(m.timeline, c.timeline);
        if (!c.timeline) {
            for (const DayListRow& r : m.rows) EXPECT_FALSE(r.timeline.has_value());
            continue;
        }
        EXPECT_EQ(m.railOnRight, c.onRight);
        ASSERT_EQ(m.rows.size(), 3u);
        EXPECT_TRUE(m.rows[0].isFirst);
        EXPECT_FALSE(m.rows[0].isLast);
        EXPECT_FALSE(m.rows[1].isFirst || m.rows[1].isLast);
        EXPECT_TRUE(m.rows[2].isLast);
    }
}

// Hidden entries are laid out with the others and counted in the title; only their rows go,
// and the shown rows keep the styles computed with them present. showHidden keeps their rows.
TEST_F(DayListModelTest, HiddenRowsGoAfterTheLayout) {
    DayListInput in = todayInput(modelEntries({{.id = 1, .startHour = 9}, {.id = 2, .hidden = true, .startHour = 8},
                                               {.id = 3, .startHour = 10}, {.id = 4, .hidden = true}}));
    std::vector<TaskWrapper> day = in.entries;
    const std::vector<TaskTimelineStyle> styles = layoutDayTimeline(day, wallDateTime(in.now), true, 30);
    DayListModel m = buildDayListModel(in);
    EXPECT_EQ(rowContents(m), (std::vector<std::string>{"entry 1", "entry 3"}));
    EXPECT_EQ(m.title, "4 Tasks");
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[0].timeline, styles[0]);
    EXPECT_EQ(m.rows[1].timeline, styles[2]);
    EXPECT_EQ(m.rows[1].dayIndex, 2u);
    EXPECT_TRUE(m.rows[1].isLast) << "the last shown row closes the rail";

    in.filter.showHidden = true;
    m = buildDayListModel(in);
    EXPECT_EQ(rowContents(m), (std::vector<std::string>{"entry 1", "entry 2", "entry 3", "entry 4"}));
    EXPECT_EQ(m.rows[3].timeline, styles[3]);
}

// The multi-select list shows every entry, banner and hidden ones too, as plain rows, and
// nothing around them.
TEST_F(DayListModelTest, SelectionModeListsEveryEntry) {
    DayListInput in = todayInput(modelEntries({{.id = 1, .banner = true}, {.id = 2, .hidden = true}, {.id = 3}}));
    in.selectionMode = true;
    const DayListModel m = buildDayListModel(in);
    EXPECT_EQ(rowContents(m), (std::vector<std::string>{"entry 1", "entry 2", "entry 3"}));
    EXPECT_TRUE(m.bannerEntries.empty());
    EXPECT_FALSE(m.timeline);
    EXPECT_FALSE(m.showsHeader);
    EXPECT_FALSE(m.showsFilterBanner);
    EXPECT_FALSE(m.reorderable);
    EXPECT_EQ(m.scroll, DayListScroll{});
}

// A filter by content stops reordering (its rows are not the whole day); switches alone show
// the filter's banner but keep the manual order.
TEST_F(DayListModelTest, FilterBannerAndReordering) {
    struct Case {
        SearchModel filter;
        bool banner;
        bool reorderable;
    };
    SearchModel deletedOnly;
    deletedOnly.includeDeleted = true;
    SearchModel hiddenOnly;
    hiddenOnly.showHidden = true;
    SearchModel tagged;
    tagged.tags = OrderedSet<std::string>{"home"};
    for (const Case& c : std::vector<Case>{{{}, false, true},
                                           {keywordFilter("milk"), true, false},
                                           {tagged, true, false},
                                           {deletedOnly, true, true},
                                           {hiddenOnly, false, true}}) {
        DayListInput in = todayInput(modelEntries({{.id = 1}}));
        in.filter = c.filter;
        const DayListModel m = buildDayListModel(in);
        SCOPED_TRACE(toString(c.filter));
        EXPECT_EQ(m.showsFilterBanner, c.banner);
        EXPECT_EQ(m.reorderable, c.reorderable);
        EXPECT_TRUE(m.showsHeader);
    }
}

TEST_F(DayListModelTest, DayKindByCalendarDate) {
    const CivilDate today{2026, 3, 10};
    EXPECT_EQ(dayKindOf(std::nullopt, today), DateType::unspecified);
    EXPECT_EQ(dayKindOf(CivilDate{2026, 3, 10}, today), DateType::today);
    EXPECT_EQ(dayKindOf(CivilDate{2026, 3, 9}, today), DateType::past);
    EXPECT_EQ(dayKindOf(CivilDate{2025, 12, 31}, today), DateType::past);
    EXPECT_EQ(dayKindOf(CivilDate{2026, 3, 11}, today), DateType::future);
}

// The count follows each language's plural rule; an empty day has its own sentence.
TEST_F(DayListModelTest, TitleInFourLanguages) {
    struct Case {
        Language language;
        std::size_t count;
        std::string title;
    };
    for (const Case& c : std::vector<Case>{{Language::en, 0, "No tasks for today"},
                                           {Language::en, 1, "1 Task"},
                                           {Language::en, 3, "3 Tasks"},
                                           {Language::en, 21, "21 Tasks"},
                                           {Language::zh, 1, "1 个任务"},
                                           {Language::zh, 3, "3 个任务"},
                                           {Language::zh, 0, "今天没有任务"},
                                           {Language::ja, 1, "1 件のタスク"},
                                           {Language::ja, 0, "今日のタスクはありません"},
                                           {Language::es, 1, "1 tarea"},
                                           {Language::es, 3, "3 tareas"},
                                           {Language::es, 0, "No hay tareas para hoy"}}) {
        AppLocalizations::setCurrent(c.language);
        EXPECT_EQ(dayListTitle(c.count), c.title);
    }
    EXPECT_EQ(pluralCategory(Language::en, 1), "one");
    EXPECT_EQ(pluralCategory(Language::ja, 1), "other");
}

// The first look at a day: the end of a past day; near the first open entry of today, but never
// past the last eight rows; nothing for a future day or the undated list.
TEST_F(DayListModelTest, ScrollOnceTarget) {
    using Kind = DayListScroll::Kind;
    auto day = [](std::size_t n, std::size_t firstOpen, std::optional<std::size_t> hiddenAt = std::nullopt) {
        std::vector<ModelEntry> v;
        for (std::size_t i = 0; i < n; ++i)
            v.push_back({.id = static_cast<int>(i + 1), .done = i < firstOpen, .hidden = hiddenAt == i});
        return modelEntries(v);
    };
    struct Case {
        std::string name;
        std::vector<TaskWrapper> entries;
        std::optional<CivilDate> shown;
        DayListScroll expected;
    };
    const CivilDate today{2026, 3, 10};
    const std::vector<Case> cases = {
        {"past day", day(3, 0), CivilDate{2026, 3, 9}, {Kind::toEnd, 0}},
        {"future day", day(20, 10), CivilDate{2026, 3, 11}, {}},
        {"undated", day(20, 10), std::nullopt, {}},
        {"eight or fewer", day(8, 5), today, {}},
        {"open at 5 of 20", day(20, 5), today, {Kind::toRow, 4}},
        {"first open too late", day(12, 6), today, {Kind::toRow, 3}},
        {"all done", day(12, 12), today, {Kind::toRow, 3}},
        {"open at 1", day(12, 1), today, {}},
        {"entry before the open one hidden", day(20, 5, 3), today, {Kind::toRow, 3}},
    };
    for (const Case& c : cases) {
        DayListInput in = todayInput(c.entries);
        in.shownDay = c.shown;
        EXPECT_EQ(buildDayListModel(in).scroll, c.expected) << c.name;
    }
}
