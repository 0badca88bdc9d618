// The start time editors as modal dialogs in a real window: each hands back its edited value on
// Confirm and nothing on Cancel; the word sheet driven by keyboard refuses 24 h 1 min with its
// message and stays open until the minutes go back; the order dialog refuses a blank tag.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <algorithm>

#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "plans/start_time_editors.hpp"
#include "platform/event_loop.hpp"
#include "platform/task.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;

namespace {

template <typename T>
struct EditorRun {
    std::optional<std::optional<T>> answer;
    Job job;
    GtkWidget* dialog = nullptr;

    explicit EditorRun(Task<std::optional<T>> task) {
        job = start(std::move(task), [this](Result<std::optional<T>> r) { answer = r.value(); });
        test::spinUntil([&] { return (dialog = test::shownDialog("Start Time")) != nullptr; }, std::chrono::seconds(5));
    }
    bool finished() { return test::spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(5)); }
    bool stillOpen() {
        // A refused Confirm must not close it: give the loop a moment to prove it.
        const gint64 until = g_get_monotonic_time() + 150 * 1000;
        test::spinUntil([&] { return g_get_monotonic_time() >= until; });
        return !answer && dialog && gtk_widget_get_mapped(dialog);
    }
    bool shows(const std::string& text) {
        const auto texts = test::shownTexts(dialog);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    void press(const std::string& name) {
        GtkWidget* b = test::findButton(dialog, name);
        ASSERT_NE(b, nullptr) << name;
        gtk_button_clicked(GTK_BUTTON(b));
    }
};

GtkWidget* editorWheel(GtkWidget* dialog, const std::string& name) {
    return test::findWidget(dialog, [&](GtkWidget* w) { return GTK_IS_EVENT_BOX(w) && test::accessibleNameOf(w) == name; });
}

class StartTimeEditorsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        AppLocalizations::setCurrent(Language::en);
    }
};

AtSpec editorWordSpec() {
    AtSpec s;
    s.form = AtForm::wordOffset;
    s.word = "sunset";
    s.plus = false;
    s.offsetMinutes = 30;
    return s;
}

}  // namespace

// Catches a text dialog that trims or checks what was typed, and one whose Cancel answers.
TEST_F(StartTimeEditorsScreenTest, TextDialogGivesTheTextAsTyped) {
    for (const std::string& typed : {std::string(" about 7:5 "), std::string()}) {
        EditorRun<std::string> run(showStartTimeTextDialog(nullptr, "08:00"));
        ASSERT_NE(run.dialog, nullptr);
        GtkWidget* field = test::findEntry(run.dialog, "Start Time");
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field)), "08:00");
        gtk_entry_set_text(GTK_ENTRY(field), typed.c_str());
        run.press("Confirm");
        ASSERT_TRUE(run.finished());
        EXPECT_EQ(*run.answer, typed);
    }
    EditorRun<std::string> cancelled(showStartTimeTextDialog(nullptr, "08:00"));
    ASSERT_NE(cancelled.dialog, nullptr);
    cancelled.press("Cancel");
    ASSERT_TRUE(cancelled.finished());
    EXPECT_EQ(*cancelled.answer, std::nullopt);
}

// Catches the clock picker opened at "now" although the value has a time, and a result that
// loses the value's precision.
TEST_F(StartTimeEditorsScreenTest, ClockDialogKeepsTheOtherFields) {
    AtSpec spec;
    spec.precision = AtPrecision::approx;
    CivilDateTime seven;
    seven.hour = 7;
    seven.minute = 5;
    spec.clock = seven;
    EditorRun<AtSpec> run(showStartClockDialog(nullptr, spec, HourMinute{13, 0}));
    ASSERT_NE(run.dialog, nullptr);
    std::vector<GtkSpinButton*> spins = test::spinButtonsIn(run.dialog);
    ASSERT_EQ(spins.size(), 2u);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spins[0]), 7);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spins[1]), 5);
    gtk_spin_button_set_value(spins[1], 30);
    gtk_dialog_response(GTK_DIALOG(run.dialog), GTK_RESPONSE_OK);
    ASSERT_TRUE(run.finished());
    ASSERT_TRUE(run.answer->has_value());
    const AtSpec& result = **run.answer;
    ASSERT_TRUE(result.clock);
    EXPECT_EQ(result.clock->hour, 7);
    EXPECT_EQ(result.clock->minute, 30);
    EXPECT_EQ(result.precision, AtPrecision::approx);

    // Without a time the picker starts at the time given as now.
    EditorRun<AtSpec> fresh(showStartClockDialog(nullptr, AtSpec{}, HourMinute{13, 45}));
    ASSERT_NE(fresh.dialog, nullptr);
    spins = test::spinButtonsIn(fresh.dialog);
    ASSERT_EQ(spins.size(), 2u);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spins[0]), 13);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spins[1]), 45);
    gtk_dialog_response(GTK_DIALOG(fresh.dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(fresh.finished());
    EXPECT_EQ(*fresh.answer, std::nullopt);
}

// Catches a sheet that closes on 24 h 1 min, shows no message, or keeps refusing after the
// minutes are back at 0; and wheels that do not follow the keyboard.
TEST_F(StartTimeEditorsScreenTest, WordSheetRefusesMoreThanADay) {
    EditorRun<AtSpec> run(showTimeWordSheet(nullptr, editorWordSpec()));
    ASSERT_NE(run.dialog, nullptr);
    GtkWidget* hour = editorWheel(run.dialog, "Hour");
    GtkWidget* minute = editorWheel(run.dialog, "Minute");
    GtkWidget* sign = editorWheel(run.dialog, "Sign");
    ASSERT_NE(hour, nullptr);
    ASSERT_NE(minute, nullptr);
    ASSERT_NE(sign, nullptr);
    test::sendKeyTo(hour, GDK_KEY_End);       // 24
    test::sendKeyTo(minute, GDK_KEY_Home);    // 0
    test::sendKeyTo(minute, GDK_KEY_Up);      // 1
    test::sendKeyTo(sign, GDK_KEY_Down);      // "+"
    EXPECT_FALSE(run.shows("Cannot exceed 24h"));
    run.press("Confirm");
    ASSERT_TRUE(run.stillOpen());
    EXPECT_TRUE(run.shows("Cannot exceed 24h"));
    for (const bool dark : {false, true}) {
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        test::maybeSaveWindowScreenshot(run.dialog, "KSV_THEME_SCREENSHOT_DIR", std::string("time-word-sheet-") + (dark ? "dark" : "light"));
    }
    appTheme().apply(ThemeMode::light, 0xFF2196F3);
    test::sendKeyTo(minute, GDK_KEY_Down);    // 0
    EXPECT_FALSE(run.shows("Cannot exceed 24h"));
    run.press("Confirm");
    ASSERT_TRUE(run.finished());
    ASSERT_TRUE(run.answer->has_value());
    const AtSpec& result = **run.answer;
    EXPECT_EQ(result.word, "sunset");
    EXPECT_TRUE(result.plus);
    EXPECT_EQ(result.offsetHours, 24);
    EXPECT_EQ(result.offsetMinutes, 0);

    EditorRun<AtSpec> cancelled(showTimeWordSheet(nullptr, editorWordSpec()));
    ASSERT_NE(cancelled.dialog, nullptr);
    cancelled.press("Cancel");
    ASSERT_TRUE(cancelled.finished());
    EXPECT_EQ(*cancelled.answer, std::nullopt);
}

// Catches a blank tag accepted, a refusal without its message, a tag trimmed on the way out and
// the order choice not reaching the value.
TEST_F(StartTimeEditorsScreenTest, OrderDialogRefusesABlankTag) {
    AtSpec spec;
    spec.form = AtForm::order;
    spec.orderTag = "";
    EditorRun<AtSpec> run(showTagOrderDialog(nullptr, spec, nullptr));
    ASSERT_NE(run.dialog, nullptr);
    GtkWidget* tag = test::findEntry(run.dialog, "tags");
    ASSERT_NE(tag, nullptr);
    gtk_entry_set_text(GTK_ENTRY(tag), "   ");
    run.press("Confirm");
    ASSERT_TRUE(run.stillOpen());
    EXPECT_TRUE(run.shows("Tag cannot be empty"));
    GtkWidget* before = test::findButton(run.dialog, "before");
    ASSERT_NE(before, nullptr);
    gtk_button_clicked(GTK_BUTTON(before));
    gtk_entry_set_text(GTK_ENTRY(tag), " standup ");
    run.press("Confirm");
    ASSERT_TRUE(run.finished());
    ASSERT_TRUE(run.answer->has_value());
    EXPECT_EQ((*run.answer)->orderTag, " standup ");
    EXPECT_EQ((*run.answer)->order, AtOrder::before);
}
