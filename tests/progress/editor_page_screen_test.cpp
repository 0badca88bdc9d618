// The account editor in the main window's root on a fixture database: the total line, "Balance
// Transfer" only while nothing is edited, "+" through the number wheel and Save writing one
// logged adjustment, the recent changes' balance of the last seven days, the total panel
// refusing a field that is not a number, and the missing account page.
#include "progress_screen_fixture.hpp"

#include "app/widgets/expandable_section.hpp"
#include "change_log_fixture.hpp"
#include "chart_hover.hpp"
#include "model/zone_time.hpp"
#include "progress/chart_layout.hpp"
#include "progress/progress_dialogs.hpp"
#include "support/widget_events.hpp"

#include <gtkmm/widget.h>

using namespace ksv;
using namespace std::chrono_literals;

namespace {

using EditorPageScreenTest = test::ProgressScreenTest;

GtkWidget* firstEntryIn(GtkWidget* in) {
    return test::findWidget(in, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
}

}  // namespace

// The transfer button shown over unsaved edits (a transfer would drop them), "+" changing the
// store before Save, or Save losing the booking's log entry.
TEST_F(EditorPageScreenTest, EditsHideTheTransferAndSaveBooksThePlus) {
    const Uuid id = add("Push-ups", ProgressDebtMode::count);
    runUntilComplete(db->progressDao().applyDelta({.progressId = id, .delta = {.timesDelta = 5}}));
    runUntilComplete(db->progressDao().setAccountTotals(id, 0, 0, 20, 0));
    open("/progress/" + id.toBase64Url());
    ASSERT_TRUE(showsSoon("Total Completed: 20")) << allTexts();
    ASSERT_NE(shownButton("Balance Transfer"), nullptr) << allTexts();

    GtkWidget* name = test::findEntry(root, "Name");
    ASSERT_NE(name, nullptr);
    gtk_entry_set_text(GTK_ENTRY(name), "Push-ups!");
    EXPECT_TRUE(test::spinUntil([&] { return !test::findButton(root, "Balance Transfer"); }, 5s));
    gtk_entry_set_text(GTK_ENTRY(name), "Push-ups");
    EXPECT_NE(shownButton("Balance Transfer"), nullptr);

    gtk_button_clicked(GTK_BUTTON(shownButton("Add to balance")));
    GtkWidget* wheel = dialogTitled("Amount");
    ASSERT_NE(wheel, nullptr);
    gtk_button_clicked(GTK_BUTTON(shownButton("Confirm", wheel)));
    ASSERT_TRUE(test::spinUntil([&] { return !test::findButton(root, "Balance Transfer"); }, 5s));
    EXPECT_EQ(get(id).times, 5);

    gtk_button_clicked(GTK_BUTTON(shownButton("Save")));
    ASSERT_TRUE(test::spinUntil([&] { return get(id).times == 6; }, 10s));
    EXPECT_EQ(get(id).timesSum, 21);
    const auto logs = runUntilComplete(db->progressDao().logsOfAccount(id));
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs[0].reason, ProgressLogReason::manualAdjust);
    EXPECT_TRUE(test::spinUntil([&] { return router->current().route && router->current().route->name == "progress"; }, 10s));
}

// A total panel that closes on "5.5" (setting the total to 0) instead of saying "Invalid".
TEST_F(EditorPageScreenTest, TotalPanelKeepsOpenOnAFieldThatIsNotANumber) {
    open("/progress");
    std::optional<Result<std::optional<std::int64_t>>> answer;
    Job job = start(showAdjustTotalIntDialog(Glib::wrap(root), 20, "Count"),
                    [&](Result<std::optional<std::int64_t>> r) { answer.emplace(std::move(r)); });
    GtkWidget* panel = dialogNamed("adjust-total-dialog");
    ASSERT_NE(panel, nullptr);
    GtkWidget* field = firstEntryIn(panel);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field)), "20");
    gtk_entry_set_text(GTK_ENTRY(field), "5.5");
    gtk_button_clicked(GTK_BUTTON(shownButton("Confirm", panel)));
    ASSERT_TRUE(test::spinUntil([&] { return shows("Invalid", panel); }, 5s));
    EXPECT_FALSE(answer.has_value());
    gtk_entry_set_text(GTK_ENTRY(field), "-5");
    gtk_button_clicked(GTK_BUTTON(shownButton("Confirm", panel)));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 5s));
    EXPECT_EQ(answer->take(), std::optional<std::int64_t>(-5));
}

// The recent changes without their balance chart, a chart of other days than the day before and
// the last seven, or one that counts a planned booking or misses one older than the week.
TEST_F(EditorPageScreenTest, RecentChangesChartTheBalanceOfTheLastSevenDays) {
    const ZoneTime zone = ZoneTime::local();
    const CivilDate today = zone.dateOf(DateTime::now());
    auto noon = [&](int daysAgo) {
        return zone.startOfDay(today.plusDays(-daysAgo)).millisecondsSinceEpoch() + 12 * 3'600'000;
    };
    const Uuid id = add("Push-ups", ProgressDebtMode::count);
    test::bookProgressAt(*db, id, ProgressLogReason::manualAdjust, {.timesDelta = 1}, noon(10));
    test::bookProgressAt(*db, id, ProgressLogReason::manualAdjust, {.timesDelta = 2}, noon(3));
    test::bookProgressAt(*db, id, ProgressLogReason::planned, {.timesDelta = 5}, noon(1));
    const std::int64_t dayStart = zone.startOfDay(today).millisecondsSinceEpoch();
    test::bookProgressAt(*db, id, ProgressLogReason::taskLink, {.timesDelta = 3},
                         dayStart + (DateTime::now().millisecondsSinceEpoch() - dayStart) / 2);
    open("/progress/" + id.toBase64Url());
    ASSERT_TRUE(showsSoon("Today's Change")) << allTexts();
    EXPECT_TRUE(shows("+3")) << allTexts();

    GtkWidget* chart = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        chart = test::findWidget(root, [](GtkWidget* w) {
            return std::string(gtk_widget_get_name(w)) == "recent-changes-balance-chart" && gtk_widget_get_mapped(w);
        });
        return chart && gtk_widget_get_allocated_height(chart) == 160;
    }, 10s)) << allTexts();
    auto day = [&](int daysAgo) { return formatMonthDay(today.plusDays(-daysAgo)); };
    // From the day before the week to today, as a screen reader hears it in words.
    EXPECT_EQ(test::accessibleDescriptionOf(chart), day(7) + " to " + day(0) + ": first 1, last 6, highest 6 on " +
                                                        day(0) + ", lowest 1 on " + day(7));
    std::vector<std::string> expected;
    for (const auto& [daysAgo, value] : std::vector<std::pair<int, const char*>>{
             {7, "1"}, {6, "1"}, {5, "1"}, {4, "1"}, {3, "3"}, {2, "3"}, {1, "3"}, {0, "6"}})
        expected.push_back(day(daysAgo) + "\n" + value);
    EXPECT_EQ(test::chartTooltipsAcross(chart, 80), expected);
}

TEST_F(EditorPageScreenTest, AnUnknownAccountShowsTheNotFoundPage) {
    open("/progress/" + Uuid::generate().toBase64Url());
    EXPECT_TRUE(showsSoon("Progress debt not found")) << allTexts();
}

// The "More"-style toggle that starts open, or does not close again on the second press.
TEST_F(EditorPageScreenTest, ExpandableSectionStartsCollapsedAndTogglesBack) {
    Gtk::Label child("Hidden block");
    ExpandableSection section(child, "Show more");
    Gtk::Window window;
    window.add(section.widget());
    window.show_all();
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(section.widget().gobj()); }, 5s));
    GtkWidget* toggle = section.toggleRow().gobj();
    auto arrow = [&] {
        GtkWidget* image = test::findWidget(toggle, [](GtkWidget* w) { return GTK_IS_IMAGE(w); });
        const char* name = nullptr;
        gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
        return std::string(name ? name : "");
    };
    EXPECT_FALSE(section.expanded());
    EXPECT_EQ(arrow(), "pan-down-symbolic");
    EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(gtk_widget_get_parent(GTK_WIDGET(child.gobj())))));
    gtk_button_clicked(GTK_BUTTON(toggle));
    EXPECT_TRUE(section.expanded());
    EXPECT_EQ(arrow(), "pan-up-symbolic");
    EXPECT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(child.gobj())); }, 5s));
    gtk_button_clicked(GTK_BUTTON(toggle));
    EXPECT_FALSE(section.expanded());
    EXPECT_EQ(arrow(), "pan-down-symbolic");
    window.remove();
}

namespace {

// The mapped list row named `name` inside `in`, waited for.
GtkWidget* shownRow(GtkWidget* in, const std::string& name) {
    GtkWidget* found = nullptr;
    test::spinUntil([&] { return (found = test::findListRow(in, name)) != nullptr; }, 10s);
    return found;
}

}  // namespace

// The Transfer Amount choice with an empty body (its answers as bare buttons), or the open page
// left on the old balance after the transfer.
TEST_F(EditorPageScreenTest, TransferAmountOffersItsEntriesAndThePageShowsTheNewBalance) {
    const Uuid source = add("Reading", ProgressDebtMode::count);
    const Uuid target = add("Writing", ProgressDebtMode::count);
    runUntilComplete(db->progressDao().applyDelta({.progressId = source, .delta = {.timesDelta = 5}}));
    runUntilComplete(db->progressDao().applyDelta({.progressId = target, .delta = {.timesDelta = 2}}));
    open("/progress/" + source.toBase64Url());
    ASSERT_TRUE(showsSoon("Ahead")) << allTexts();
    gtk_button_clicked(GTK_BUTTON(shownButton("Balance Transfer")));
    GtkWidget* targets = dialogNamed("transfer-target-dialog");
    ASSERT_NE(targets, nullptr);
    gtk_widget_activate(shownRow(targets, "Writing"));
    GtkWidget* amount = dialogTitled("Transfer Amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_NE(shownRow(amount, "Transfer All"), nullptr) << allTexts(amount);
    EXPECT_NE(shownRow(amount, "Specify Manually"), nullptr);
    EXPECT_EQ(test::findWidget(amount, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }), nullptr) << "buttons in the dialog";
    gtk_widget_activate(shownRow(amount, "Transfer All"));
    GtkWidget* confirm = dialogTitled("Balance Transfer");
    ASSERT_NE(confirm, nullptr);
    gtk_button_clicked(GTK_BUTTON(shownButton("Confirm", confirm)));
    ASSERT_TRUE(test::spinUntil([&] { return get(source).times == 0 && get(target).times == 7; }, 10s));
    EXPECT_TRUE(test::spinUntil([&] { return shows("0") && !shows("5"); }, 10s)) << allTexts();
}

// "Switch Mode" titled so, its two modes with the current one marked, and no buttons: an entry
// answers, and closing the window answers nothing.
TEST_F(EditorPageScreenTest, SwitchModeHasItsTitleAndNoButtons) {
    open("/progress");
    std::optional<std::optional<ProgressDebtMode>> answer;
    Job job = start(showSwitchModeDialog(Glib::wrap(root), ProgressDebtMode::time),
                    [&](Result<std::optional<ProgressDebtMode>> r) { answer = r.value(); });
    GtkWidget* dialog = dialogTitled("Switch Mode");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(test::findWidget(dialog, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }), nullptr);
    ASSERT_NE(shownRow(dialog, "Time"), nullptr);
    gtk_widget_activate(shownRow(dialog, "Count"));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 10s));
    EXPECT_EQ(*answer, std::optional<ProgressDebtMode>(ProgressDebtMode::count));
}
