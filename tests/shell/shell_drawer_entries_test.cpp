// The drawer's table: its entries in order, which entry a location marks, what a tap does to
// the router and to the providers the target page reads.
#include <gtest/gtest.h>

#include "shell/drawer_entries.hpp"
#include "app/route_table.hpp"
#include "platform/texts.hpp"
#include "plans/plan_providers.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;

namespace ksv {
void PrintTo(const DrawerTap& tap, std::ostream* os) {
    *os << (tap.navigation == DrawerNavigation::none ? "none" : tap.navigation == DrawerNavigation::go ? "go " : "push ")
        << tap.location;
}
}  // namespace ksv

namespace {

PlanCatg drawerCategory(const char* name) {
    PlanCatg c;
    c.uuid = Uuid::generate();
    c.name = name;
    return c;
}

std::vector<std::string> drawerLabelsOf(const std::vector<DrawerEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(drawerEntryLabel(e));
    return out;
}

// Categories go between "My Plans" and "Plan Packs" in their order; a list that is loading or
// failed (null) leaves them out rather than failing the drawer.
TEST(ShellDrawerEntriesTest, CategoriesSitBetweenPlansAndPlanPacks) {
    std::vector<PlanCatg> categories{drawerCategory("Health"), drawerCategory("Study")};
    EXPECT_EQ(drawerLabelsOf(drawerEntries(&categories)),
              (std::vector<std::string>{"My Day", "My Task", "Progress Tracking", "My Plans", "Health", "Study", "Plan Packs", "Clippings",
                                        "Search", "Settings"}));
    EXPECT_EQ(drawerEntries(&categories)[5].location, "/category/" + categories[1].uuid.toBase64Url());
    EXPECT_EQ(drawerLabelsOf(drawerEntries(nullptr)),
              (std::vector<std::string>{"My Day", "My Task", "Progress Tracking", "My Plans", "Plan Packs", "Clippings", "Search",
                                        "Settings"}));
}

// For every location the one marked entry, and what a tap on some entry does there: would catch
// a prefix match gone wide ("/" marking everything, "/plans" marking "/plan-packs"), a clippings
// category not marking Clippings, and a tap on the current entry navigating anyway.
TEST(ShellDrawerEntriesTest, SelectionAndTapsByLocation) {
    PlanCatg health = drawerCategory("Health");
    std::vector<PlanCatg> categories{health};
    const std::string healthPath = "/category/" + health.uuid.toBase64Url();
    struct Case {
        std::string path;
        std::string marked;  // "" for none
        std::string tapped;
        DrawerTap tap;
    };
    const std::vector<Case> cases{
        {"/", "My Day", "My Task", {DrawerNavigation::go, "/my-task"}},
        {"/", "My Day", "My Day", {}},
        {"/my-task", "My Task", "My Day", {DrawerNavigation::go, "/"}},
        {"/progress", "Progress Tracking", "Progress Tracking", {}},
        {"/progress/abc", "", "Progress Tracking", {DrawerNavigation::go, "/progress"}},
        {"/plans", "My Plans", "Health", {DrawerNavigation::go, healthPath}},
        {"/plan-packs", "Plan Packs", "My Plans", {DrawerNavigation::go, "/plans"}},
        {"/plans", "My Plans", "Plan Packs", {DrawerNavigation::go, "/plan-packs"}},
        {"/plan-packs/abc", "Plan Packs", "Plan Packs", {DrawerNavigation::go, "/plan-packs"}},
        {"/plan-packsx", "", "Plan Packs", {DrawerNavigation::go, "/plan-packs"}},
        {healthPath, "Health", "My Plans", {DrawerNavigation::go, "/plans"}},
        {"/clippings", "Clippings", "Clippings", {}},
        {"/clippings/category/xyz", "Clippings", "Clippings", {DrawerNavigation::go, "/clippings"}},
        {"/clippingsx", "", "Clippings", {DrawerNavigation::go, "/clippings"}},
        {"/", "My Day", "Search", {DrawerNavigation::push, "/search"}},
        {"/", "My Day", "Settings", {DrawerNavigation::push, "/settings"}},
        {"/settings", "Settings", "Settings", {}},
    };
    for (const auto& c : cases) {
        auto entries = drawerEntries(&categories);
        std::vector<std::string> marked;
        for (const auto& e : entries)
            if (drawerEntrySelected(e, c.path)) marked.push_back(drawerEntryLabel(e));
        EXPECT_EQ(marked, c.marked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.marked}) << c.path;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const DrawerEntry& e) { return drawerEntryLabel(e) == c.tapped; });
        ASSERT_NE(it, entries.end()) << c.tapped;
        EXPECT_EQ(drawerTap(*it, c.path), c.tap) << c.path << " tapping " << c.tapped;
    }
}

// A tap sets what the target page reads before it navigates: the day flag for My Day and My
// Task, the category for a category entry, none for My Plans; go replaces the stack, push lays
// the page over it, and a tap on the current entry changes nothing.
TEST(ShellDrawerEntriesTest, TapsSetTheProvidersThenNavigate) {
    ProviderContainer container;
    Router router({{"/", "home"}, {"/my-task", "myTask"}, {"/plans", "plans"}, {"/category/:categoryId", "category"},
                   {"/settings", "settings"}, {"/progress", "progress"}},
                  [](std::string_view) { return std::nullopt; });
    router.start("/");
    PlanCatg health = drawerCategory("Health");
    std::vector<PlanCatg> categories{health};
    auto entry = [&](const char* label) {
        auto entries = drawerEntries(&categories);
        return *std::find_if(entries.begin(), entries.end(), [&](const DrawerEntry& e) { return drawerEntryLabel(e) == label; });
    };
    auto tapOn = [&](const char* label) {
        DrawerEntry e = entry(label);
        applyDrawerTap(container, router, e, drawerTap(e, router.current().path));
    };

    tapOn("My Task");
    EXPECT_TRUE(container.read(dateIsUnspecifiedProvider));
    EXPECT_EQ(router.current().path, "/my-task");
    tapOn("Health");
    ASSERT_TRUE(container.read(selectedCatgProvider));
    EXPECT_EQ(container.read(selectedCatgProvider)->uuid, health.uuid);
    EXPECT_EQ(router.current().path, "/category/" + health.uuid.toBase64Url());
    EXPECT_EQ(router.depth(), 1u);
    tapOn("Health");  // the current one: nothing changes
    EXPECT_TRUE(container.read(selectedCatgProvider));
    tapOn("My Plans");
    EXPECT_FALSE(container.read(selectedCatgProvider));
    tapOn("Settings");
    EXPECT_EQ(router.current().path, "/settings");
    EXPECT_EQ(router.depth(), 2u);
    router.pop();
    tapOn("My Day");
    EXPECT_FALSE(container.read(dateIsUnspecifiedProvider));
    EXPECT_EQ(router.current().path, "/");
    EXPECT_EQ(router.depth(), 1u);
}

// An entry and the page it opens using two words for one place (Spanish had "Ajustes" in the
// drawer over a page titled "Configuración").
TEST(ShellDrawerEntriesTest, SettingsEntryNamesItsPageAsThePageDoes) {
    const auto entries = drawerEntries(nullptr);
    const auto settings = std::find_if(entries.begin(), entries.end(),
                                       [](const DrawerEntry& e) { return e.kind == DrawerEntryKind::settings; });
    ASSERT_NE(settings, entries.end());
    for (Language language : {Language::en, Language::zh, Language::ja, Language::es}) {
        AppLocalizations::setCurrent(language);
        EXPECT_EQ(drawerEntryLabel(*settings), routeTitle("settings")) << static_cast<int>(language);
    }
    AppLocalizations::setCurrent(Language::en);
}

}  // namespace
