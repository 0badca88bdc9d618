// The Progress Tracking page in the main window's root on a fixture database: the tiles in their
// order with the header's count, a tap opening exactly that account, the new-account sheet
// (blank names, trimming, the limit notice at the eleventh account) and reordering.
#include "progress_screen_fixture.hpp"


using namespace ksv;
using namespace std::chrono_literals;

namespace {

using TrackingPageScreenTest = test::ProgressScreenTest;

GtkWidget* sheetEntry(GtkWidget* sheet) {
    return test::findWidget(sheet, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
}

}  // namespace

// The header miscounting, a tile missing, or a tap opening another account than the one tapped.
TEST_F(TrackingPageScreenTest, TilesAndHeaderAndATapOpensThatAccount) {
    add("Reading", ProgressDebtMode::time);
    const Uuid second = add("Push-ups", ProgressDebtMode::count);
    open("/progress");
    ASSERT_TRUE(showsSoon("2 Progress Account")) << allTexts();
    ASSERT_TRUE(shows("Reading")) << allTexts();
    GtkWidget* tile = shownButton("Push-ups");
    ASSERT_NE(tile, nullptr) << allTexts();
    gtk_button_clicked(GTK_BUTTON(tile));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().route && router->current().route->name == "progressEdit"; }, 10s));
    EXPECT_EQ(decodeRouteId(router->current().params.at("progressId")), second);
}

// The sheet adding a blank name or closing on it, storing the spaces around a name, or adding
// an eleventh live account instead of showing the notice.
TEST_F(TrackingPageScreenTest, NewAccountSheetTrimsRefusesBlanksAndShowsTheLimit) {
    open("/progress");
    ASSERT_TRUE(showsSoon("0 Progress Account")) << allTexts();
    gtk_button_clicked(GTK_BUTTON(shownButton("Add Progress Account")));
    GtkWidget* sheet = dialogNamed("new-progress-account-sheet");
    ASSERT_NE(sheet, nullptr);
    GtkWidget* caption = test::shownCaptionOf(sheet, sheetEntry(sheet));
    ASSERT_NE(caption, nullptr) << "the focused Name field shows no label";
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "Name");
    gtk_entry_set_text(GTK_ENTRY(sheetEntry(sheet)), "   ");
    gtk_button_clicked(GTK_BUTTON(shownButton("Add", sheet)));
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(gtk_widget_get_mapped(sheet));
    EXPECT_TRUE(runUntilComplete(db->progressDao().listAccounts()).empty());

    gtk_entry_set_text(GTK_ENTRY(sheetEntry(sheet)), "  Reading  ");
    gtk_button_clicked(GTK_BUTTON(shownButton("Count", sheet)));
    gtk_button_clicked(GTK_BUTTON(shownButton("Add", sheet)));
    ASSERT_TRUE(test::spinUntil([&] { return openDialogs().empty(); }, 10s));
    ASSERT_TRUE(showsSoon("1 Progress Account")) << allTexts();
    auto accounts = runUntilComplete(db->progressDao().listAccounts());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "Reading");
    EXPECT_EQ(accounts[0].mode, ProgressDebtMode::count);

    for (int i = 2; i <= 10; ++i) add("Account " + std::to_string(i), ProgressDebtMode::time);
    ASSERT_TRUE(showsSoon("10 Progress Account")) << allTexts();
    gtk_button_clicked(GTK_BUTTON(shownButton("Add Progress Account")));
    sheet = dialogNamed("new-progress-account-sheet");
    ASSERT_NE(sheet, nullptr);
    gtk_entry_set_text(GTK_ENTRY(sheetEntry(sheet)), "Eleventh");
    gtk_button_clicked(GTK_BUTTON(shownButton("Add", sheet)));
    EXPECT_TRUE(showsSoon("ProgressLimitExceededException: exceeded limit")) << allTexts();
    EXPECT_TRUE(test::spinUntil([&] { return openDialogs().empty(); }, 10s));
    EXPECT_EQ(runUntilComplete(db->progressDao().listAccounts()).size(), 10u);
}

// A move that lands the account in the wrong place (off by one past its neighbour) or not at all.
TEST_F(TrackingPageScreenTest, AltDownMovesAnAccountBelowItsNeighbour) {
    const Uuid first = add("First", ProgressDebtMode::time);
    const Uuid second = add("Second", ProgressDebtMode::time);
    const Uuid third = add("Third", ProgressDebtMode::time);
    open("/progress");
    GtkWidget* tile = shownButton("First");
    ASSERT_NE(tile, nullptr) << allTexts();
    gtk_widget_grab_focus(tile);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Down;
    event->key.state = GDK_MOD1_MASK;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(event->key.window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    auto order = [&] {
        std::vector<Uuid> ids;
        for (const auto& a : runUntilComplete(db->progressDao().listAccounts())) ids.push_back(*a.uuid);
        return ids;
    };
    ASSERT_TRUE(test::spinUntil([&] { return order() == std::vector<Uuid>{second, first, third}; }, 10s));
}
