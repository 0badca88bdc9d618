// A plan list in a real window over the program's providers: a change of the plans it is given
// touches only the rows it has to. A changed plan is rendered in its own row, a row that is gone
// leaves without moving another, new rows are made at their places, and a new order moves only
// the rows out of it (the focused one keeps the keyboard). Rows made in steps end in the order
// last given, however often the plans change meanwhile.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include <algorithm>
#include <map>
#include <memory>

#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/settings_repository.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "plans/plan_list.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using test::uuidOf;

namespace {

Plan planListEntry(int id, std::string desc = {}) {
    Plan p;
    p.uuid = uuidOf(id);
    p.model.desc = desc.empty() ? "Plan " + std::to_string(id) : std::move(desc);
    p.model.trigger = {DateRP{.every = TextList{"day"}}};
    p.seq = 1024 * id;
    return p;
}

std::vector<Plan> planListEntries(const std::vector<int>& ids) {
    std::vector<Plan> plans;
    for (int id : ids) plans.push_back(planListEntry(id));
    return plans;
}

class PlanListScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        AppLocalizations::setCurrent(Language::en);
        dir = test::freshDir("plan-list");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        SettingsModel s;
        s.timezone = "UTC";
        s.autoGenerateTasks = false;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
        router = buildRouter(intro);
        router->start("/plans");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
        view = std::make_unique<PlanListView>(*container, *router, *db, PlanListOptions{});
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(520, 400);
        window->add(view->widget());
        window->show_all();
        list = GTK_LIST_BOX(test::findWidget(GTK_WIDGET(view->widget().gobj()), [](GtkWidget* w) { return GTK_IS_LIST_BOX(w); }));
        ASSERT_NE(list, nullptr);
        g_signal_connect(list, "remove", G_CALLBACK(+[](GtkContainer*, GtkWidget*, gpointer self) {
                             ++static_cast<PlanListScreenTest*>(self)->removed;
                         }),
                         this);
    }

    void TearDown() override {
        window.reset();
        view.reset();
        EventLoop::instance().runUntilIdle();
    }

    std::vector<GtkWidget*> rows() const {
        std::vector<GtkWidget*> out;
        GList* children = gtk_container_get_children(GTK_CONTAINER(list));
        for (GList* c = children; c; c = c->next) out.push_back(GTK_WIDGET(c->data));
        g_list_free(children);
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (GtkWidget* r : rows()) out.push_back(test::accessibleNameOf(r));
        return out;
    }
    static std::vector<std::string> titlesOf(const std::vector<Plan>& plans) {
        std::vector<std::string> out;
        for (const Plan& p : plans) out.push_back(p.model.resolvedDesc());
        return out;
    }
    // Gives the plans and waits until every row stands and nothing is pending.
    bool show(const std::vector<Plan>& plans) {
        view->setPlans(plans, SearchModel{});
        return settled(plans.size());
    }
    bool settled(std::size_t count) {
        return test::spinUntil([&] { return rows().size() == count && !g_main_context_pending(nullptr); });
    }
    GtkWidget* rowNamed(const std::string& name) const {
        for (GtkWidget* r : rows())
            if (test::accessibleNameOf(r) == name) return r;
        return nullptr;
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    IntroState intro;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PlanListView> view;
    std::unique_ptr<Gtk::Window> window;
    GtkListBox* list = nullptr;
    int removed = 0;
};

}  // namespace

TEST_F(PlanListScreenTest, AChangeTouchesOnlyTheRowsItHasTo) {
    struct Case {
        const char* what;
        std::vector<Plan> next;  // given after the six plans 1..6
        int removed;             // rows taken out of the list (gone, or moved)
        int made;                // rows new to the list
        int focused = 0;         // the plan whose row has the keyboard before the change
    };
    std::vector<Plan> retitled = planListEntries({1, 2, 3, 4, 5, 6});
    retitled[2].model.desc = "Plan 3, renamed";
    std::vector<Plan> hidden = planListEntries({1, 2, 3, 4, 5, 6});
    hidden[3].model.style = StyleModel{};
    hidden[3].model.style->hide = true;
    std::vector<Plan> added = planListEntries({1, 2, 7, 3, 4, 5, 6});
    const std::vector<Case> cases = {
        {"a title changed", retitled, 0, 0},
        {"one plan gone", planListEntries({1, 2, 4, 5, 6}), 1, 0},
        {"a hidden plan leaves the list", hidden, 1, 0},
        {"one plan added in the middle", added, 0, 1},
        {"the first moved to the end", planListEntries({2, 3, 4, 5, 6, 1}), 1, 0, 1},
        {"two neighbours swapped", planListEntries({2, 1, 3, 4, 5, 6}), 1, 0, 2},
        {"the order reversed", planListEntries({6, 5, 4, 3, 2, 1}), 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Plan> first = planListEntries({1, 2, 3, 4, 5, 6});
        ASSERT_TRUE(show(first)) << "the first six rows";
        std::map<std::string, GtkWidget*> before;
        for (GtkWidget* r : rows()) before.emplace(test::accessibleNameOf(r), r);
        if (c.focused) {
            // The row is the plan's keyboard stop.
            GtkWidget* row = rowNamed("Plan " + std::to_string(c.focused));
            gtk_widget_grab_focus(row);
            ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(window->gobj())), row);
        }
        removed = 0;
        std::vector<Plan> expected;
        for (const Plan& p : c.next)
            if (!(p.model.style && p.model.style->hide.value_or(false))) expected.push_back(p);
        view->setPlans(c.next, SearchModel{});
        ASSERT_TRUE(settled(expected.size())) << rows().size() << " rows";
        EXPECT_EQ(names(), titlesOf(expected));
        EXPECT_EQ(removed, c.removed);
        // A row that stayed is the same widget, whatever its title now.
        int made = 0;
        for (GtkWidget* now : rows())
            if (std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.second == now; })) ++made;
        EXPECT_EQ(made, c.made);
        if (c.focused) {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window->gobj()));
            ASSERT_NE(focus, nullptr) << "the moved row lost the keyboard";
            GtkWidget* row = rowNamed("Plan " + std::to_string(c.focused));
            EXPECT_TRUE(focus == row || gtk_widget_is_ancestor(focus, row));
        }
    }
}

// Catches a focused row that leaves (its plan deleted) and lets the focus fall to the top of the
// page: the next row takes it, the previous one when the row was the last, past the rows that
// leave with it, and the page's add control when no row is left.
TEST_F(PlanListScreenTest, ARowThatLeavesHandsTheFocusOn) {
    window->remove();
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
    Gtk::Button drawer("Open navigation menu");
    Gtk::Button add("New Plan");
    column.pack_start(drawer, Gtk::PACK_SHRINK);
    column.pack_start(view->widget(), Gtk::PACK_EXPAND_WIDGET);
    column.pack_start(add, Gtk::PACK_SHRINK);
    window->add(column);
    window->show_all();
    view->setFocusFallback(&add);
    ASSERT_TRUE(show(planListEntries({1, 2, 3, 4, 5})));
    struct Step {
        const char* what;
        int focused;
        std::vector<int> next;
        std::string takes;
    } steps[] = {
        {"a middle row: the next", 2, {1, 3, 4, 5}, "Plan 3"},
        {"the next leaves with it: the one after", 3, {1, 5}, "Plan 5"},
        {"the last row: the previous", 5, {1}, "Plan 1"},
        {"the only row: the add control", 1, {}, "New Plan"},
    };
    for (const Step& s : steps) {
        gtk_widget_grab_focus(rowNamed("Plan " + std::to_string(s.focused)));
        ASSERT_TRUE(show(planListEntries(s.next))) << s.what;
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window->gobj()));
        ASSERT_NE(focus, nullptr) << s.what;
        EXPECT_EQ(test::accessibleNameOf(focus), s.takes) << s.what;
    }
    column.remove(view->widget());
}

TEST_F(PlanListScreenTest, RowsMadeInStepsEndInTheLastOrderGiven) {
    std::vector<int> ids;
    for (int i = 1; i <= 200; ++i) ids.push_back(i);
    view->setPlans(planListEntries(ids), SearchModel{});
    // A new order and a plan fewer before the steps have run.
    std::reverse(ids.begin(), ids.end());
    ids.erase(ids.begin() + 10);
    const std::vector<Plan> next = planListEntries(ids);
    view->setPlans(next, SearchModel{});
    ASSERT_TRUE(settled(next.size())) << rows().size() << " rows";
    EXPECT_EQ(names(), titlesOf(next));
    EXPECT_EQ(view->shownPlans().size(), next.size());
}
