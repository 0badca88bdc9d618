// The plan category row the sync screens list: its texts and marks for a live, closed and
// deleted category, and in a real window the tap that selects the category for the plans page
// and opens its route, a row updated in place, and the subtitle line only for a description.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>

#include <memory>

#include "app/widget_tree.hpp"
#include "plans/category_tile.hpp"
#include "plans/plan_providers.hpp"
#include "platform/event_loop.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

PlanCatg tileCategory(int id, std::string name, std::string desc, bool closed = false, bool deleted = false) {
    PlanCatg c;
    c.uuid = test::uuidOf(id);
    c.name = std::move(name);
    c.desc = std::move(desc);
    c.closed = closed;
    c.deleted = deleted;
    return c;
}

GtkWidget* categoryTileLabel(GtkWidget* root, const std::string& text) {
    return test::findWidget(root, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w)); });
}

bool categoryTileStruck(GtkWidget* label) {
    PangoAttrList* attrs = gtk_label_get_attributes(GTK_LABEL(label));
    if (!attrs) return false;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    const bool struck = pango_attr_iterator_get(it, PANGO_ATTR_STRIKETHROUGH) != nullptr;
    pango_attr_iterator_destroy(it);
    return struck;
}

bool categoryTileMuted(GtkWidget* label) {
    return gtk_style_context_has_class(gtk_widget_get_style_context(label), "ksv-category-tile-muted");
}

}  // namespace

// Catches a deleted category not struck through, a closed one not muted (or the two mixed up),
// the description dropped, and a route that is not the category page's.
TEST(CategoryTileTest, ViewByState) {
    struct ViewCase {
        const char* what;
        PlanCatg category;
        CategoryTileView view;
    };
    const std::string route = "/category/" + test::uuidOf(5).toBase64Url();
    for (const ViewCase& c : {
             ViewCase{"live", tileCategory(5, "Home", ""), {"Home", "", false, false, route}},
             ViewCase{"described", tileCategory(5, "Home", "Chores"), {"Home", "Chores", false, false, route}},
             ViewCase{"closed", tileCategory(5, "Home", "", true), {"Home", "", false, true, route}},
             ViewCase{"deleted", tileCategory(5, "Home", "x", false, true), {"Home", "x", true, false, route}},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(categoryTileView(c.category), c.view);
    }
}

// Catches a tap that opens the page without selecting the category (the plans page would show
// another one), a row that keeps its old name or marks after an update, and a subtitle line
// shown empty or left behind once the description is cleared.
TEST(CategoryTileTest, TapSelectsAndOpensAndUpdatesInPlace) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    Gtk::Main::init_gtkmm_internals();
    AppLocalizations::setCurrent(Language::en);
    Router router({{"/", "home"}, {"/category/:catId", "category"}}, nullptr);
    router.start("/");
    ProviderContainer container;
    const PlanCatg home = tileCategory(7, "Home", "Chores");
    auto tile = std::make_unique<CategoryTile>(container, router, home);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(tile->widget().gobj()));
    gtk_widget_show(window);
    EventLoop::instance().runUntilIdle();

    GtkWidget* button = test::findButton(window, "Home");
    ASSERT_NE(button, nullptr);
    GtkWidget* subtitle = categoryTileLabel(window, "Chores");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(subtitle));
    EXPECT_FALSE(categoryTileStruck(categoryTileLabel(window, "Home")));

    gtk_button_clicked(GTK_BUTTON(button));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(container.read(selectedCatgProvider), std::optional<PlanCatg>(home));
    EXPECT_EQ(router.current().path, "/category/" + home.uuid.toBase64Url());
    EXPECT_EQ(router.depth(), 2u);

    PlanCatg renamed = tileCategory(7, "House", "", true, true);
    tile->update(renamed);
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(test::findButton(window, "Home"), nullptr);
    ASSERT_NE(test::findButton(window, "House"), nullptr);
    GtkWidget* title = categoryTileLabel(window, "House");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(categoryTileStruck(title));
    EXPECT_TRUE(categoryTileMuted(title));
    EXPECT_FALSE(gtk_widget_get_visible(subtitle));

    tile->update(tileCategory(7, "House", ""));
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(categoryTileStruck(title));
    EXPECT_FALSE(categoryTileMuted(title));

    // The tap selects what the row shows now, not the category it was made with.
    gtk_button_clicked(GTK_BUTTON(test::findButton(window, "House")));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(container.read(selectedCatgProvider)->name, "House");

    gtk_widget_destroy(window);
    tile.reset();
    EventLoop::instance().runUntilIdle();
}
