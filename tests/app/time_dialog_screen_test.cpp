// The hour-and-minute dialog in a real window: it starts at the given time (two digits each),
// OK gives the spin buttons' values, Cancel and closing give none.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "app/widgets/time_dialog.hpp"
#include "platform/event_loop.hpp"
#include "platform/task.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

// The scan runs to the end without stopping, so with several visible dialogs the last in GTK's
// list wins; null means none is showing. Only the list is freed, since GTK keeps ownership of the
// windows.
GtkWidget* visibleTimeDialog() {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
        if (GTK_IS_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) found = GTK_WIDGET(t->data);
    g_list_free(tops);
    return found;
}

// Walks the widget tree depth first in child order, so `out` keeps the layout's order: the tests
// rely on index 0 being the hour and index 1 the minute.
void collectTimeSpins(GtkWidget* w, std::vector<GtkSpinButton*>& out) {
    if (GTK_IS_SPIN_BUTTON(w)) out.push_back(GTK_SPIN_BUTTON(w));
    if (!GTK_IS_CONTAINER(w)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) collectTimeSpins(GTK_WIDGET(c->data), out);
    g_list_free(children);
}

// The outer optional of `answer` tells whether the dialog has finished, the inner one whether a
// time was chosen. The completion callback captures `this`, so a run must stay at its address
// until the answer arrives.
struct TimeDialogRun {
    std::optional<std::optional<HourMinute>> answer;
    Job job;
    GtkWidget* dialog = nullptr;
    std::vector<GtkSpinButton*> spins;

    explicit TimeDialogRun(HourMinute initial) {
        Gtk::Main::init_gtkmm_internals();  // the program's root does this before any page
        job = start(showTimeDialog(nullptr, "Day Start Time", initial),
                    [this](Result<std::optional<HourMinute>> r) { answer = r.value(); });
        // Turns the event loop until the dialog shows. After five seconds without one, `dialog`
        // stays null and `spins` empty, which the tests must assert before using them.
        test::spinUntil([&] { return (dialog = visibleTimeDialog()) != nullptr; }, std::chrono::seconds(5));
        if (dialog) collectTimeSpins(dialog, spins);
    }
    bool finished() {
        return test::spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(5));
    }
};

}  // namespace

TEST(TimeDialogScreenTest, OkGivesTheChosenTime) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    TimeDialogRun run(HourMinute{6, 5});
    ASSERT_NE(run.dialog, nullptr);
    ASSERT_EQ(run.spins.size(), 2u);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(run.spins[0])), "06");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(run.spins[1])), "05");
    gtk_spin_button_set_value(run.spins[0], 5);
    gtk_spin_button_set_value(run.spins[1], 30);
    gtk_dialog_response(GTK_DIALOG(run.dialog), GTK_RESPONSE_OK);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(*run.answer, (HourMinute{5, 30}));
}

TEST(TimeDialogScreenTest, CancelAndCloseGiveNone) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
        TimeDialogRun run(HourMinute{23, 59});
        ASSERT_NE(run.dialog, nullptr);
        gtk_dialog_response(GTK_DIALOG(run.dialog), response);
        ASSERT_TRUE(run.finished());
        // Dereferencing gives the inner optional, so this checks for an answer without a time, not
        // for a missing answer.
        EXPECT_EQ(*run.answer, std::nullopt) << response;
    }
}

// Times out of range are clamped into the clock's range rather than shown as they came.
TEST(TimeDialogScreenTest, StartsWithinTheClock) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    // Hour 30 becomes 23 and minute -4 becomes 0; OK without edits hands those starting values
    // back.
    TimeDialogRun run(HourMinute{30, -4});
    ASSERT_EQ(run.spins.size(), 2u);
    gtk_dialog_response(GTK_DIALOG(run.dialog), GTK_RESPONSE_OK);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(*run.answer, (HourMinute{23, 0}));
}
