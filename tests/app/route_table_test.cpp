// The main window's routes: the intro redirect, record ids in paths, and what a record route
// shows before, after and without its record, on a real database file.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/intro_state.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

IntroState loadedIntro(const std::string& name, std::optional<bool> done) {
    auto store = std::make_shared<PreferenceStore>(test::freshDir(name) / "prefs.json");
    if (done) runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", *done)));
    IntroState intro;
    runUntilComplete(loadIntroState(intro, store));
    return intro;
}

// The redirect must keep a first start on the tour, never trap a finished one there, and do
// nothing before the flag is read.
TEST(RouteTableTest, RedirectFollowsTheIntroState) {
    IntroState unloaded;
    IntroState notDone = loadedIntro("redirect-not-done", std::nullopt);
    IntroState done = loadedIntro("redirect-done", true);
    struct Case {
        const IntroState* intro;
        std::string location;
        std::optional<std::string> to;
    };
    const std::vector<Case> cases{
        {&unloaded, "/", std::nullopt},
        {&unloaded, "/intro", std::nullopt},
        {&notDone, "/", "/intro"},
        {&notDone, "/intro/view", "/intro"},
        {&notDone, "/intro", std::nullopt},
        {&notDone, "/intro?x=1", std::nullopt},
        {&done, "/intro", "/"},
        {&done, "/intro/view", std::nullopt},
        {&done, "/settings", std::nullopt},
        {&done, "/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(routerRedirect(*c.intro, c.location), c.to) << c.location;
}

// Finishing the intro must move the window from "/intro" to "/" without the tour navigating.
TEST(RouteTableTest, FinishingTheIntroLeavesTheIntroByItself) {
    IntroState intro = loadedIntro("finish", std::nullopt);
    auto router = buildRouter(intro);
    router->start("/");
    EXPECT_EQ(router->current().location, "/intro");
    EXPECT_EQ(router->current().route->name, "intro");
    runUntilComplete(intro.finishIntro());
    EXPECT_EQ(router->current().location, "/");
    EXPECT_EQ(router->current().route->name, "home");
    router->push("/intro/view");
    EXPECT_EQ(router->current().route->name, "introView");
}

// Every named route is reachable by its path, in table order, and names are unique.
TEST(RouteTableTest, TableHoldsEveryRoute) {
    const auto& table = appRouteTable();
    int named = 0;
    std::set<std::string> names;
    for (const auto& r : table) {
        if (r.name.empty()) continue;
        ++named;
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
    }
    EXPECT_EQ(named, 29);
    IntroState done = loadedIntro("table", true);
    auto router = buildRouter(done);
    router->start("/");
    const std::string id = Uuid::generate().toBase64Url();
    for (const auto& [location, name] : std::vector<std::pair<std::string, std::string>>{
             {"/my-task", "myTask"}, {"/plan-packs/" + id, "planPackDetail"}, {"/category/x", "category"},
             {"/clippings/category/uncategorized", "clippingsCategory"}, {"/ptask/" + id + "/edit", "ptaskEdit"},
             {"/progress/" + id + "/logs", "progressLogs"}, {"/me/sync-resolve/task/" + id, "syncResolve"},
             {"/settings/license", "license"}, {"/plan-packs/" + id + "/plans/0", "packPlanEditor"},
             {"/plan-packs/" + id + "/variables/1", "packVariableEditor"}}) {
        auto m = router->match(location);
        ASSERT_TRUE(m) << location;
        EXPECT_EQ(m->route->name, name);
    }
}

// A route without a page of its own would show an empty state page: every route of the table,
// the log viewer's included (it has no name), must have one registered.
TEST(RouteTableTest, EveryRouteHasItsOwnPage) {
    for (const auto& r : appRouteTable()) EXPECT_NE(findRoutePage(r.name), nullptr) << r.pattern;
    auto logViewer = std::find_if(appRouteTable().begin(), appRouteTable().end(),
                                  [](const RouteDef& r) { return r.pattern == kLogViewerPath; });
    ASSERT_NE(logViewer, appRouteTable().end());
    EXPECT_TRUE(logViewer->name.empty());
}

// Only the 22-character URL-safe form of 16 bytes is an id; anything else must give the
// missing-record page rather than a crash or a wrong record.
TEST(RouteTableTest, RouteIdsDecodeOnlyFromSixteenBytes) {
    const Uuid u = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(decodeRouteId(u.toBase64Url()), u);
    const std::string good = u.toBase64Url();
    for (const std::string& bad : {std::string("garbage"), std::string(""), good + "A", good.substr(0, 21), good + "==",
                                  std::string("0f8fad5b-d9cb-469f-a165-70867728950e"), "+" + good.substr(1),
                                  "/" + good.substr(1), "%" + good.substr(1)}) {
        EXPECT_FALSE(decodeRouteId(bad)) << bad;
    }
}

class RouteLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = AppDatabase::forPath(test::freshDir("routes") / "k.db");
        intro = std::make_unique<IntroState>(loadedIntro("routes-intro", true));
        router = buildRouter(*intro);
        router->start("/");
        AppLocalizations::setCurrent(Language::en);
    }
    RoutePageState open(const std::string& location) {
        router->go(location);
        RoutePageState first = initialRoutePage(router->current());
        firstKind = first.kind;
        return runUntilComplete(loadRoutePage(*db, router->current(), first));
    }
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<IntroState> intro;
    std::unique_ptr<Router> router;
    RoutePageKind firstKind = RoutePageKind::page;
};

// A task route shows loading first, then the task (also one in the trash) with its sub-task
// count, or the missing-task page; a bad id is missing at once, with no loading state.
TEST_F(RouteLoadTest, TaskRouteLoadsTheTask) {
    TaskCreation parentValues;
    parentValues.content = "Write the report";
    const Uuid parent = runUntilComplete(db->taskDao().insertTask(TaskModel::create(std::nullopt, parentValues)));
    TaskCreation childValues;
    childValues.content = "Outline";
    childValues.parentId = parent;
    runUntilComplete(db->taskDao().insertTask(TaskModel::create(std::nullopt, childValues)));
    runUntilComplete(db->taskDao().softDeleteTask(parent));

    RoutePageState found = open("/task/" + parent.toBase64Url() + "/edit");
    EXPECT_EQ(firstKind, RoutePageKind::loading);
    EXPECT_EQ(found.kind, RoutePageKind::page);
    EXPECT_EQ(found.recordText, "Write the report");
    EXPECT_EQ(found.subCount, 1);

    RoutePageState unknown = open("/task/" + Uuid::generate().toBase64Url() + "/edit");
    EXPECT_EQ(firstKind, RoutePageKind::loading);
    EXPECT_EQ(unknown.kind, RoutePageKind::notFound);
    EXPECT_EQ(routePageTexts(unknown).title, "Task Not Found");
    EXPECT_EQ(routePageTexts(unknown).body, "Task not found");

    RoutePageState garbage = open("/task/garbage/edit");
    EXPECT_EQ(firstKind, RoutePageKind::notFound);
    EXPECT_EQ(routePageTexts(garbage).title, "Task Not Found");
}

// A potential task whose plan is gone cannot be edited and shows as missing; the not-found
// texts are the same in every language.
TEST_F(RouteLoadTest, PotentialTaskWithoutItsPlanIsMissing) {
    PTask orphan;
    orphan.planPk = Uuid::generate();
    orphan.whichDay = DateTime::utc(2026, 3, 1);
    orphan.content = "Stretch";
    const Uuid id = runUntilComplete(db->pTaskDao().insertPTasks({orphan})).front();
    AppLocalizations::setCurrent(Language::zh);
    RoutePageState state = open("/ptask/" + id.toBase64Url() + "/edit");
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(state.kind, RoutePageKind::notFound);
    EXPECT_EQ(routePageTexts(state).title, "PTask Not Found");
    EXPECT_EQ(routePageTexts(state).body, "PTask not found");
}

// The pairs of each missing thing, and the routes that show no record at all.
TEST_F(RouteLoadTest, MissingRecordsAndSpecialRoutes) {
    const std::string id = Uuid::generate().toBase64Url();
    struct Case {
        std::string location;
        RoutePageKind kind;
        std::string title, body;
    };
    const std::vector<Case> cases{
        {"/plan/" + id + "/edit", RoutePageKind::notFound, "Plan Not Found", "Plan not found"},
        {"/plan-packs/" + id, RoutePageKind::notFound, "Plan Pack Not Found", "Plan pack not found"},
        {"/progress/" + id, RoutePageKind::notFound, "Progress Debt Not Found", "Progress debt not found"},
        {"/progress/xyz/logs", RoutePageKind::notFound, "Progress Debt Not Found", "Progress debt not found"},
        {"/me/sync-resolve/widget/" + id, RoutePageKind::unknownType, "Unknown type", "Unknown entity type"},
        {"/me/sync-resolve/Task/" + id, RoutePageKind::unknownType, "Unknown type", "Unknown entity type"},
        {"/me/sync-resolve/catg/" + id, RoutePageKind::page, "Resolve Conflict", ""},
        {"/clippings/category/uncategorized", RoutePageKind::page, "Clipping Category", ""},
        {"/category/anything", RoutePageKind::page, "Plans", ""},
        {"/no/such/page", RoutePageKind::noRoute, "Page Not Found", "No page is at /no/such/page"},
    };
    for (const auto& c : cases) {
        RoutePageState s = open(c.location);
        EXPECT_EQ(s.kind, c.kind) << c.location;
        RoutePageTexts t = routePageTexts(s);
        EXPECT_EQ(t.title, c.title) << c.location;
        // A route's own page shows itself: its state carries the title and no placeholder text.
        EXPECT_EQ(t.body, c.body) << c.location;
    }
}

}  // namespace
