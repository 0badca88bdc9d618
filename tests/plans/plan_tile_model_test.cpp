// The plan row without a display: its title from the plan and its sub-plans, the summary line's
// order of rules, the start time resolved in the settings' zone, the colours by luminance and
// their fading for a closed plan, and the actions offered by state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plans/plan_tile_model.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"

using namespace ksv;
using test::uuidOf;

namespace {

struct TilePlan {
    int id = 1;
    nlohmann::ordered_json desc = "";
    bool off = false;
    std::optional<std::int64_t> sleep{};
    std::vector<TriggerModel> triggers{};
    std::optional<int> parent{};
    std::optional<std::vector<Plan>> subs{};
    std::optional<std::int64_t> numberOfSubs{};
    std::optional<std::vector<std::string>> except{};
};

Plan tilePlanOf(const TilePlan& v) {
    Plan p;
    p.uuid = uuidOf(v.id);
    p.model.desc = v.desc;
    p.model.off = v.off;
    p.model.sleep = v.sleep;
    p.model.trigger = v.triggers;
    if (v.parent) p.link.parentId = uuidOf(*v.parent);
    p.subs = v.subs;
    p.numberOfSubs = v.numberOfSubs;
    if (v.except) p.model.except = TextList(*v.except);
    return p;
}

Plan tileSub(int id, std::string desc, bool off = false, std::optional<int> minutes = std::nullopt) {
    Plan p = tilePlanOf({.id = id, .desc = std::move(desc), .off = off, .parent = 1});
    if (minutes) {
        StyleModel s;
        s.timeTaken = std::chrono::minutes(*minutes);
        p.model.style = s;
    }
    return p;
}

PlanTileContext tileContext(std::string zone = "Europe/Berlin") {
    PlanTileContext c;
    c.today = CivilDate{2026, 3, 7};
    c.zone = std::move(zone);
    c.dateNames = dateLocaleNamesFor("en");
    return c;
}

class PlanTileModelTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::setCurrent(Language::en); }
    void TearDown() override { AppLocalizations::setCurrent(Language::en); }
};

}  // namespace

// Catches a title that lists closed sub-plans, joins CJK texts with Latin punctuation, drops the
// parent's own label, shows the whole of a two-line description, or fails on a list description.
TEST_F(PlanTileModelTest, Titles) {
    struct Case {
        const char* what;
        TilePlan plan;
        std::string expected;
    };
    const Case cases[] = {
        {"own description", {.desc = "Run"}, "Run"},
        {"two lines", {.desc = "a\nb"}, "a…"},
        {"a CR LF break", {.desc = "a\r\nb"}, "a…"},
        {"list picked by index", {.desc = nlohmann::ordered_json::array({"first", "second"})}, "first"},
        {"labelled sub-plans, the closed one left out",
         {.desc = "Trip", .subs = std::vector<Plan>{tileSub(2, "Pack"), tileSub(3, "Book", true), tileSub(4, "Go")}},
         "Trip: Pack, Go"},
        {"sub-plans without an own description",
         {.desc = "", .subs = std::vector<Plan>{tileSub(2, "Pack"), tileSub(3, "Book")}},
         "Pack, Book"},
        {"CJK sub-plans", {.desc = "旅行", .subs = std::vector<Plan>{tileSub(2, "订机票"), tileSub(3, "收拾行李")}},
         "旅行：订机票，收拾行李"},
        {"an empty list of sub-plans", {.desc = "Run", .subs = std::vector<Plan>{}}, "Run"},
        {"a first line cut after joining", {.desc = "Trip\nsoon", .subs = std::vector<Plan>{tileSub(2, "Pack")}},
         "Trip…"},
    };
    for (const Case& c : cases) EXPECT_EQ(planTileTitle(tilePlanOf(c.plan)), c.expected) << c.what;
    // A list description whose picked entry is no text shows as nothing instead of throwing.
    Plan broken = tilePlanOf({.desc = nlohmann::ordered_json::array({1, 2})});
    EXPECT_EQ(planTileTitle(broken), "");
}

// Catches the rules taken in the wrong order (sleep before off, sub-plans before the parent),
// a second trigger not marked, the except list missing or unlabelled, and a sub-plan count read
// only from a loaded list.
TEST_F(PlanTileModelTest, Summaries) {
    const TriggerModel daily = DateRP{.every = TextList{"day"}};
    const TriggerModel weekly = DateRP{.every = TextList{"Mon"}};
    const std::string dailyText = "every day";
    struct Case {
        const char* what;
        TilePlan plan;
        std::string expected;
    };
    const Case cases[] = {
        {"off wins over sleep", {.off = true, .sleep = 3, .triggers = {daily}}, "the plan is closed"},
        {"sleep wins over triggers", {.sleep = 3, .triggers = {daily}}, "skip next 3 runs"},
        {"a sleep of zero is none", {.sleep = 0, .triggers = {daily}}, dailyText},
        {"two triggers", {.triggers = {daily, weekly}}, dailyText + "…"},
        {"a parent, even with sub-plans",
         {.parent = 9, .subs = std::vector<Plan>{tileSub(2, "x")}},
         "when parent plan is triggered"},
        {"loaded sub-plans", {.subs = std::vector<Plan>{tileSub(2, "x")}}, "Triggered by sub-plans"},
        {"counted sub-plans", {.numberOfSubs = 2}, "Triggered by sub-plans"},
        {"nothing", {.numberOfSubs = 0}, "Missing trigger"},
        {"except appended", {.except = std::vector<std::string>{"rain", "snow"}}, "Missing trigger | Except: rain, snow"},
        {"an empty except list", {.except = std::vector<std::string>{}}, "Missing trigger"},
    };
    for (const Case& c : cases) EXPECT_EQ(planTileSummary(tilePlanOf(c.plan), tileContext()), c.expected) << c.what;
    EXPECT_EQ(planTileSummary(tilePlanOf({.triggers = {daily}}), tileContext()), dailyText);

    AppLocalizations::setCurrent(Language::zh);
    EXPECT_EQ(planTileSummary(tilePlanOf({.triggers = {daily, weekly}}), tileContext()),
              planTileSummary(tilePlanOf({.triggers = {daily}}), tileContext()) + "……");
    EXPECT_EQ(planTileSummary(tilePlanOf({.off = true}), tileContext()), "计划已关闭");
}

// Catches a start time shown in UTC instead of the zone's wall clock, a sun word or an
// approximate time that would need the day's table shown as something, and a broken offset or
// unknown zone that throws out of the row.
TEST_F(PlanTileModelTest, StartTimes) {
    struct Case {
        std::optional<std::string> at;
        std::string zone;
        std::string expected;
    };
    const Case cases[] = {
        {"07:30", "Europe/Berlin", "07:30"},
        {"7:5", "Asia/Tokyo", "07:05"},
        {"07:30", "", "07:30"},
        {std::nullopt, "Europe/Berlin", ""},
        {"sunset", "Europe/Berlin", ""},
        {"sunset+1.2.3h", "Europe/Berlin", ""},
        {"after lunch", "Europe/Berlin", ""},
        {"07:30", "Mars/Base", ""},
        {"once", "", ""},  // no zone: the "no date" value, not a time
    };
    for (const Case& c : cases) {
        Plan p = tilePlanOf({});
        p.model.at = c.at;
        EXPECT_EQ(planTileStartTime(p, tileContext(c.zone)), c.expected) << c.at.value_or("(none)") << " in " << c.zone;
    }
}

// Catches the luminance rule inverted, the closed plan's fading missing from text or
// background, a plain row that still takes the style colour, and the theme text not faded.
TEST_F(PlanTileModelTest, Colours) {
    struct Case {
        std::optional<Color> color;
        bool off;
        bool plain;
        std::optional<Color> background;
        std::optional<Color> text;
        double textOpacity;
    };
    const Color pale(0xFFFFEB3B), dark(0xFF3F51B5);
    const Case cases[] = {
        {pale, false, false, pale, Color(0xDD000000), 1.0},
        {dark, false, false, dark, Color(0xFFFFFFFF), 1.0},
        {pale, true, false, Color(0x80FFEB3B), Color(0x6F000000), 1.0},
        {dark, true, false, Color(0x803F51B5), Color(0x80FFFFFF), 1.0},
        {dark, false, true, std::nullopt, std::nullopt, 1.0},
        {std::nullopt, false, false, std::nullopt, std::nullopt, 1.0},
        {std::nullopt, true, false, std::nullopt, std::nullopt, 0.5},
    };
    for (const Case& c : cases) {
        Plan p = tilePlanOf({.off = c.off});
        if (c.color) {
            StyleModel s;
            s.color = c.color;
            p.model.style = s;
        }
        const PlanTileView v = planTileView(p, {.plain = c.plain}, tileContext());
        const std::string what = (c.color ? c.color->toString() : "none") + (c.off ? " off" : "") + (c.plain ? " plain" : "");
        EXPECT_EQ(v.background, c.background) << what;
        EXPECT_EQ(v.textColor, c.text) << what;
        EXPECT_EQ(v.textOpacity, c.textOpacity) << what;
    }
}

namespace {

// A row action as the menu and the swipe pane show it.
struct ExpectedPlanAction {
    std::string label;
    bool destructive;
    SwipeActionTone tone;
    friend bool operator==(const ExpectedPlanAction&, const ExpectedPlanAction&) = default;
    friend std::ostream& operator<<(std::ostream& o, const ExpectedPlanAction& i) {
        return o << i.label << (i.destructive ? " destructive/" : "/") << static_cast<int>(i.tone);
    }
};

}  // namespace

// Catches Del Forever offered for a package's plan (its package would bring it back orphaned),
// actions on selectable or plain rows, the destructive ones not marked, and a swipe pane of the
// wrong width or colours.
TEST_F(PlanTileModelTest, ActionsByState) {
    using Tone = SwipeActionTone;
    using Item = ExpectedPlanAction;
    const Item del{"Delete", true, Tone::error};
    const Item copy{"Copy", false, Tone::tertiary};
    const Item forever{"Del Forever", true, Tone::error};
    const Item restore{"Restore", false, Tone::primary};
    struct Case {
        const char* what;
        bool deleted;
        std::string packPath;
        PlanTileOptions options;
        std::vector<Item> items;
        double paneShare;  // of the row's width
    };
    const Case cases[] = {
        {"live plan", false, "", {}, {del, copy}, 0.4},
        {"live package plan", false, "3#7", {}, {del, copy}, 0.4},
        {"deleted plan", true, "", {}, {forever, restore}, 0.5},
        {"deleted package plan: no Del Forever", true, "3#7", {}, {restore}, 0.25},
        {"dense row", false, "", {.dense = true}, {del, copy}, 0.4},
        {"selectable row", false, "", {.selectable = true}, {}, 0.0},
        {"plain row", true, "", {.plain = true}, {}, 0.0},
    };
    for (const Case& c : cases) {
        Plan p = tilePlanOf({});
        p.deleted = c.deleted;
        p.packPlanPath = c.packPath;
        const PlanTileView v = planTileView(p, c.options, tileContext());
        std::vector<Item> items;
        for (const auto& item : v.menu) items.push_back({item.label, item.destructive, item.tone});
        EXPECT_EQ(items, c.items) << c.what;
        EXPECT_EQ(v.struck, c.deleted) << c.what;
        EXPECT_DOUBLE_EQ(v.paneShare, c.paneShare) << c.what;
    }
}

// Catches the other pieces of the row: the time taken falling back to the sub-plans' sum, the
// alarm icon without a reminder, tags unlabelled, badges, indentation of dense rows, the check
// mark outside selection mode and the route's uuid form.
TEST_F(PlanTileModelTest, PiecesBadgesAndRoute) {
    Plan parent = tilePlanOf({.id = 1, .desc = "Trip", .subs = std::vector<Plan>{tileSub(2, "Pack", false, 20), tileSub(3, "Go", false, 10)}});
    parent.model.tag = {"work", "home"};
    parent.model.at = "08:15";
    StyleModel style;
    style.reminder = true;
    style.hide = true;
    parent.model.style = style;
    parent.sync.syncStatus = SyncStatus::conflict;
    PlanTileContext context = tileContext();
    context.selected = true;
    PlanTileView v = planTileView(parent, {}, context);
    EXPECT_EQ(v.takenText, "30min");
    EXPECT_EQ(v.timeText, "08:15");
    EXPECT_TRUE(v.alarmIcon);
    EXPECT_EQ(v.tagsText, "tags: work, home");
    EXPECT_EQ(v.subCount, 2);
    EXPECT_EQ(v.subText, "2 Sub Tasks");
    EXPECT_TRUE(v.conflictBadge);
    EXPECT_TRUE(v.hiddenBadge);
    EXPECT_FALSE(v.showsCheck);
    EXPECT_FALSE(v.checked);
    EXPECT_FALSE(v.indented);
    EXPECT_EQ(v.route, "/plan/" + uuidOf(1).toBase64Url() + "/edit");
    EXPECT_EQ(v.route.find('='), std::string::npos);

    // The own time wins over the sub-plans'; without a reminder the time has a clock.
    style.timeTaken = std::chrono::hours(1);
    style.reminder.reset();
    style.hide.reset();
    parent.model.style = style;
    parent.sync.syncStatus = SyncStatus::applied;
    v = planTileView(parent, {.selectable = true}, context);
    EXPECT_EQ(v.takenText, "1h");
    EXPECT_FALSE(v.alarmIcon);
    EXPECT_FALSE(v.conflictBadge);
    EXPECT_FALSE(v.hiddenBadge);
    EXPECT_TRUE(v.showsCheck);
    EXPECT_TRUE(v.checked);

    const Plan sub = tileSub(2, "Pack");
    EXPECT_TRUE(planTileView(sub, {}, context).indented);
    EXPECT_FALSE(planTileView(sub, {.dense = true}, context).indented);
    EXPECT_EQ(planTileView(sub, {}, context).takenText, "");
    EXPECT_EQ(planTileView(sub, {}, context).tagsText, "");
}

// Catches a plan row whose spoken description leaves out its trigger summary ("every day"), its
// times, tags or sub-plan count, or does not say that a plan in the trash is deleted.
TEST_F(PlanTileModelTest, DescriptionSaysTheSummaryAndPieces) {
    const TriggerModel daily = DateRP{.every = TextList{"day"}};
    EXPECT_EQ(planTileDescription(planTileView(tilePlanOf({.triggers = {daily}}), {}, tileContext())), "every day");

    Plan parent = tilePlanOf({.id = 1, .desc = "Trip", .subs = std::vector<Plan>{tileSub(2, "Pack", false, 20)}});
    parent.model.tag = {"work"};
    parent.model.at = "08:15";
    StyleModel style;
    style.reminder = true;
    parent.model.style = style;
    EXPECT_EQ(planTileDescription(planTileView(parent, {}, tileContext())),
              "Triggered by sub-plans, Time taken 20min, At 08:15, Reminder on, tags: work, 1 Sub Tasks");

    Plan deleted = tilePlanOf({.triggers = {daily}});
    deleted.deleted = true;
    EXPECT_EQ(planTileDescription(planTileView(deleted, {}, tileContext())), "Deleted, every day");
}
