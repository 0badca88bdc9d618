// The shared dialogs, pickers and rows in real windows under the test display: each dialog is
// opened, clicked and typed into as a user would, and its answer checked; the field actions
// deliver only to a field that still exists; the separator field writes the item's style. With
// KSV_DIALOG_SCREENSHOT_DIR set, every dialog and the rows are saved there in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "app/widgets/alarm_clock_icon_painter.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/date_picker.hpp"
#include "app/widgets/date_range_dialog.hpp"
#include "app/widgets/duration_wheel_picker.hpp"
#include "app/widgets/field_pick_actions.hpp"
#include "app/widgets/label_duration_row.hpp"
#include "app/widgets/painter_area.hpp"
#include "app/widgets/progress_ring_painter.hpp"
#include "app/widgets/select_dialog.hpp"
#include "app/widgets/separator_field.hpp"
#include "platform/event_loop.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

// Helper names carry a prefix: the batched build compiles this file together with others.
namespace {

// Every widget under `root`, internal children included (a dialog's buttons live there).
void dlgForEachWidget(GtkWidget* root, const std::function<void(GtkWidget*)>& fn) {
    fn(root);
    if (!GTK_IS_CONTAINER(root)) return;
    std::vector<GtkWidget*> children;
    gtk_container_forall(
        GTK_CONTAINER(root), +[](GtkWidget* w, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(w); },
        &children);
    for (GtkWidget* c : children) dlgForEachWidget(c, fn);
}

bool dlgIsDrawn(GtkWidget* w) {
    for (GtkWidget* p = w; p; p = gtk_widget_get_parent(p))
        if (!gtk_widget_get_visible(p) || !gtk_widget_get_child_visible(p)) return false;
    return true;
}

std::string dlgAccessibleName(GtkWidget* w) {
    AtkObject* acc = gtk_widget_get_accessible(w);
    const char* name = acc ? atk_object_get_name(acc) : nullptr;
    return name ? name : "";
}

// The shown widget of a type with the accessible name, or null.
GtkWidget* dlgFindNamed(GtkWidget* root, GType type, const std::string& name) {
    GtkWidget* found = nullptr;
    dlgForEachWidget(root, [&](GtkWidget* w) {
        if (!found && G_TYPE_CHECK_INSTANCE_TYPE(w, type) && dlgIsDrawn(w) && dlgAccessibleName(w) == name) found = w;
    });
    return found;
}

std::vector<std::string> dlgShownTexts(GtkWidget* root) {
    std::vector<std::string> out;
    dlgForEachWidget(root, [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && dlgIsDrawn(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    });
    return out;
}

bool dlgShowsText(GtkWidget* root, const std::string& text) {
    const auto texts = dlgShownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string dlgJoinedTexts(GtkWidget* root) {
    std::string s;
    for (const auto& t : dlgShownTexts(root)) s += "[" + t + "] ";
    return s;
}

// The mapped dialog with this title, or null.
GtkWidget* dlgMappedDialog(const std::string& title) { return test::shownDialog(title); }

GtkWidget* dlgWaitForDialog(const std::string& title) {
    GtkWidget* dialog = nullptr;
    test::spinUntil([&] { return (dialog = dlgMappedDialog(title)) != nullptr; }, 10s);
    return dialog;
}

bool dlgWaitGone(const std::string& title) {
    return test::spinUntil([&] { return dlgMappedDialog(title) == nullptr; }, 10s);
}

void dlgPress(GtkWidget* root, const std::string& name) {
    GtkWidget* b = dlgFindNamed(root, GTK_TYPE_BUTTON, name);
    ASSERT_NE(b, nullptr) << "no button \"" << name << "\" in " << dlgJoinedTexts(root);
    // A click; gtk_widget_activate would emit it only after a 250 ms press animation.
    gtk_button_clicked(GTK_BUTTON(b));
}

void dlgActivateRow(GtkWidget* root, const std::string& name) {
    GtkWidget* row = dlgFindNamed(root, GTK_TYPE_LIST_BOX_ROW, name);
    ASSERT_NE(row, nullptr) << "no entry \"" << name << "\" in " << dlgJoinedTexts(root);
    gtk_widget_activate(row);
}

std::vector<std::string> dlgRowNames(GtkWidget* root) {
    std::vector<std::string> out;
    dlgForEachWidget(root, [&](GtkWidget* w) {
        if (GTK_IS_LIST_BOX_ROW(w) && dlgIsDrawn(w)) out.push_back(dlgAccessibleName(w));
    });
    return out;
}

// A started task and its answer once it ends.
template <typename T>
struct DlgPending {
    std::optional<Result<T>> result;
    Job job;
    explicit DlgPending(Task<T> task) {
        job = start(std::move(task), [this](Result<T> r) { result.emplace(std::move(r)); });
    }
    T await() {
        EXPECT_TRUE(test::spinUntil([&] { return result.has_value(); }, 10s)) << "the dialog never answered";
        if (!result) throw std::runtime_error("no answer");
        return result->take();
    }
};

// Lets the theme's colour transitions settle, then saves the window when screenshots are asked for.
void dlgSaveShot(GtkWidget* window, const std::string& name) {
    if (!std::getenv("KSV_DIALOG_SCREENSHOT_DIR")) return;
    const gint64 until = g_get_monotonic_time() + 400 * 1000;
    test::spinUntil([&] { return g_get_monotonic_time() >= until; });
    test::maybeSaveWindowScreenshot(window, "KSV_DIALOG_SCREENSHOT_DIR", name);
}

// The part of an item editor's controller the separator field uses.
struct DlgStyleController {
    std::optional<StyleModel> style;
    int writes = 0;
    std::optional<StyleModel> currentStyle() const { return style; }
    void setStyle(std::optional<StyleModel> s) {
        style = std::move(s);
        ++writes;
    }
};

}  // namespace

class SharedDialogsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        host = std::make_unique<Gtk::Window>();
        columnHolder = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        fieldHolder = std::make_unique<Gtk::Entry>();
        AppLocalizations::setCurrent(Language::en);
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
        host->set_default_size(480, 360);
        host->set_title("Dialog host");
        host->add(column());
        column().set_border_width(16);
        field().set_text("field");
        column().pack_start(field(), Gtk::PACK_SHRINK);
        host->show_all();
        ASSERT_TRUE(test::spinUntil([&] { return host->get_mapped(); }));
    }
    void TearDown() override {
        fieldHolder.reset();
        columnHolder.reset();
        host.reset();
        EventLoop::instance().runUntilIdle();
        AppLocalizations::setCurrent(Language::en);
    }
    GtkWidget* hostWidget() { return GTK_WIDGET(host->gobj()); }
    Gtk::Widget* over() { return host.get(); }

    // Made in SetUp: gtkmm widgets need the display and the wrappers first.
    std::unique_ptr<Gtk::Window> host;
    std::unique_ptr<Gtk::Box> columnHolder;
    std::unique_ptr<Gtk::Entry> fieldHolder;
    Gtk::Box& column() { return *columnHolder; }
    Gtk::Entry& field() { return *fieldHolder; }
};

// Catches a search that does not narrow the list as the user types, a change callback that
// runs after the dialog has gone (or not at all), or a pick answered as another item.
TEST_F(SharedDialogsScreenTest, SelectDialogSearchThenPick) {
    std::vector<std::optional<std::string>> heard;
    bool dialogUpWhenHeard = false;
    SelectDialog<std::string> d;
    d.titleWord = "Category";
    d.noneLabel = "No category";
    d.items = {"Morning Run", "Evening Run", "Reading"};
    d.current = "Reading";
    d.showNone = true;
    d.showSearch = true;
    d.onChanged = [&](const std::optional<std::string>& v) {
        heard.push_back(v);
        dialogUpWhenHeard = dlgMappedDialog("Select Category") != nullptr;
    };
    DlgPending<std::optional<std::string>> pending(d.show(over()));
    GtkWidget* dialog = dlgWaitForDialog("Select Category");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dlgRowNames(dialog), (std::vector<std::string>{"No category", "Morning Run", "Evening Run", "Reading"}));

    GtkWidget* search = dlgFindNamed(dialog, GTK_TYPE_ENTRY, "Search");
    ASSERT_NE(search, nullptr);
    gtk_entry_set_text(GTK_ENTRY(search), "RUN");
    EXPECT_EQ(dlgRowNames(dialog), (std::vector<std::string>{"No category", "Morning Run", "Evening Run"}));
    dlgSaveShot(dialog, "select-dialog-search-light");

    dlgActivateRow(dialog, "Evening Run");
    EXPECT_EQ(pending.await(), "Evening Run");
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{"Evening Run"}));
    EXPECT_TRUE(dialogUpWhenHeard) << "the owner hears of the pick before the dialog closes";
    EXPECT_TRUE(dlgWaitGone("Select Category"));
}

// Catches the "none" entry answered as an item (or without telling the owner), Cancel that tells
// the owner anything, and an empty dialog that offers a list instead of its empty text.
TEST_F(SharedDialogsScreenTest, SelectDialogNoneCancelAndNoItems) {
    std::vector<std::optional<std::string>> heard;
    SelectDialog<std::string> d;
    d.titleWord = "Tag";
    d.noneLabel = "None";
    d.items = {"work"};
    d.current = "work";
    d.showNone = true;
    d.onChanged = [&](const std::optional<std::string>& v) { heard.push_back(v); };

    DlgPending<std::optional<std::string>> none(d.show(over()));
    GtkWidget* dialog = dlgWaitForDialog("Select Tag");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dlgFindNamed(dialog, GTK_TYPE_ENTRY, "Search"), nullptr) << "no search field unless asked";
    dlgActivateRow(dialog, "None");
    EXPECT_EQ(none.await(), std::nullopt);
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{std::nullopt}));
    ASSERT_TRUE(dlgWaitGone("Select Tag"));

    heard.clear();
    DlgPending<std::optional<std::string>> cancelled(d.show(over()));
    dialog = dlgWaitForDialog("Select Tag");
    ASSERT_NE(dialog, nullptr);
    dlgPress(dialog, "Cancel");
    EXPECT_EQ(cancelled.await(), std::nullopt);
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(dlgWaitGone("Select Tag"));

    d.items.clear();
    d.showNone = false;
    DlgPending<std::optional<std::string>> empty(d.show(over()));
    dialog = dlgWaitForDialog("Select Tag");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dlgShowsText(dialog, "No items available")) << dlgJoinedTexts(dialog);
    EXPECT_TRUE(dlgRowNames(dialog).empty());
    dlgPress(dialog, "Cancel");
    EXPECT_EQ(empty.await(), std::nullopt);
    ASSERT_TRUE(dlgWaitGone("Select Tag"));

    d.showNone = true;
    DlgPending<std::optional<std::string>> onlyNone(d.show(over()));
    dialog = dlgWaitForDialog("Select Tag");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dlgRowNames(dialog), (std::vector<std::string>{"None"}));
    EXPECT_FALSE(dlgShowsText(dialog, "No items available"));
    dlgPress(dialog, "Cancel");
    EXPECT_EQ(onlyNone.await(), std::nullopt);
}

// Catches the confirm dialog's three answers mixed up: the action button is true, Cancel false,
// Escape none; and a Cancel offered when the caller asked for none.
TEST_F(SharedDialogsScreenTest, ConfirmDialogAnswers) {
    struct Case {
        const char* what;
        std::function<void(GtkWidget*)> act;
        std::optional<bool> answer;
    };
    const Case cases[] = {
        {"confirm", [](GtkWidget* d) { dlgPress(d, "Delete"); }, true},
        {"cancel", [](GtkWidget* d) { dlgPress(d, "Cancel"); }, false},
                // What the Escape key is bound to in a dialog.
        {"escape", [](GtkWidget* d) { EXPECT_TRUE(gtk_bindings_activate(G_OBJECT(d), GDK_KEY_Escape, GdkModifierType(0))); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        DlgPending<std::optional<bool>> pending(
            showConfirmDialog(over(), "Delete Task", "Delete \"<b>Buy milk</b>\" for good?", "Delete"));
        GtkWidget* dialog = dlgWaitForDialog("Delete Task");
        ASSERT_NE(dialog, nullptr) << c.what;
        EXPECT_TRUE(dlgShowsText(dialog, "Delete \"<b>Buy milk</b>\" for good?")) << "the message is plain text";
        c.act(dialog);
        EXPECT_EQ(pending.await(), c.answer) << c.what;
        ASSERT_TRUE(dlgWaitGone("Delete Task")) << c.what;
    }

    DlgPending<std::optional<bool>> noCancel(showConfirmDialog(over(), "Reset", "Start again?", "Reset", false));
    GtkWidget* dialog = dlgWaitForDialog("Reset");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dlgFindNamed(dialog, GTK_TYPE_BUTTON, "Cancel"), nullptr);
    GtkWidget* reset = dlgFindNamed(dialog, GTK_TYPE_BUTTON, "Reset");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(reset), "destructive-action"));
    gtk_button_clicked(GTK_BUTTON(reset));
    EXPECT_EQ(noCancel.await(), true);
}

// Catches a harmless question styled as a destructive one, a Return that does not answer it,
// or its widget name (which callers look the dialog up by) not set.
TEST_F(SharedDialogsScreenTest, SuggestedConfirmAnswersReturn) {
    DlgPending<std::optional<bool>> pending(
        showConfirmDialog(over(), "Select Date", "Show 2026-02-28?", "OK",
                          ConfirmDialogOptions{.showCancel = true, .style = ConfirmStyle::suggested, .widgetName = "confirm-by-name"}));
    GtkWidget* dialog = dlgWaitForDialog("Select Date");
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_widget_get_name(dialog), "confirm-by-name");
    GtkWidget* ok = dlgFindNamed(dialog, GTK_TYPE_BUTTON, "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(ok), "suggested-action"));
    EXPECT_FALSE(gtk_style_context_has_class(gtk_widget_get_style_context(ok), "destructive-action"));
    EXPECT_NE(dlgFindNamed(dialog, GTK_TYPE_BUTTON, "Cancel"), nullptr);
    // What Return does in a dialog whose focus is on no button.
    gtk_window_set_focus(GTK_WINDOW(dialog), nullptr);
    EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(dialog)));
    EXPECT_EQ(pending.await(), true);
}

// Catches a chip that does not redraw the rows, Confirm answering the initial range, a start row
// whose picker is not bounded by the end, or Cancel answering a range.
TEST_F(SharedDialogsScreenTest, DateRangeDialogChipPickerAndConfirm) {
    const std::string title = "Select Date Range";
    DlgPending<std::optional<DateRange>> pending(showDateRangeDialog(over(), {2024, 1, 1}, {2024, 3, 10}));
    GtkWidget* dialog = dlgWaitForDialog(title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dlgFindNamed(dialog, GTK_TYPE_BUTTON, "Start date 2024-03-10"), nullptr) << dlgJoinedTexts(dialog);
    dlgPress(dialog, "This Week");
    EXPECT_TRUE(dlgShowsText(dialog, "2024-03-04")) << dlgJoinedTexts(dialog);
    ASSERT_NE(dlgFindNamed(dialog, GTK_TYPE_BUTTON, "Start date 2024-03-04"), nullptr);
    dlgSaveShot(dialog, "date-range-dialog-light");

    // The start row's picker runs from the dialog's first date to the current end: a day after
    // the end moves back to it.
    dlgPress(dialog, "Start date 2024-03-04");
    GtkWidget* picker = dlgWaitForDialog("Select Date");
    ASSERT_NE(picker, nullptr);
    GtkWidget* calendar = dlgFindNamed(picker, GTK_TYPE_CALENDAR, "Calendar");
    ASSERT_NE(calendar, nullptr);
    guint y = 0, m = 0, day = 0;
    gtk_calendar_get_date(GTK_CALENDAR(calendar), &y, &m, &day);
    EXPECT_EQ(std::tuple(y, m + 1, day), std::tuple(2024u, 3u, 4u)) << "opens on the start";
    gtk_calendar_select_month(GTK_CALENDAR(calendar), 3, 2024);  // April: after the end
    gtk_calendar_get_date(GTK_CALENDAR(calendar), &y, &m, &day);
    EXPECT_EQ(std::tuple(y, m + 1, day), std::tuple(2024u, 3u, 10u)) << "kept within the bounds";
    gtk_calendar_select_month(GTK_CALENDAR(calendar), 1, 2024);
    gtk_calendar_select_day(GTK_CALENDAR(calendar), 14);
    dlgSaveShot(picker, "date-picker-light");
    dlgPress(picker, "Confirm");
    ASSERT_TRUE(dlgWaitGone("Select Date"));
    EXPECT_TRUE(test::spinUntil([&] { return dlgFindNamed(dialog, GTK_TYPE_BUTTON, "Start date 2024-02-14") != nullptr; }, 5s))
        << dlgJoinedTexts(dialog);

    dlgPress(dialog, "Confirm");
    const std::optional<DateRange> range = pending.await();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, (CivilDate{2024, 2, 14}));
    EXPECT_EQ(range->end, (CivilDate{2024, 3, 10}));
    ASSERT_TRUE(dlgWaitGone(title));

    DlgPending<std::optional<DateRange>> cancelled(
        showDateRangeDialog(over(), {2024, 1, 1}, {2024, 3, 10}, DateRange{{2024, 2, 1}, {2024, 2, 2}}));
    dialog = dlgWaitForDialog(title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dlgShowsText(dialog, "2024-02-01") && dlgShowsText(dialog, "2024-02-02")) << dlgJoinedTexts(dialog);
    dlgPress(dialog, "Last 30 Days");
    dlgPress(dialog, "Cancel");
    EXPECT_EQ(cancelled.await(), std::nullopt);
}

// Catches wheels not seeded from the initial value, quick choices that do not reach the wheels,
// a "0sec" choice that stays after use, Confirm closing above the maximum, or a warning that stays
// after the wheels come back within it.
TEST_F(SharedDialogsScreenTest, DurationPickerResult) {
    auto spin = [](GtkWidget* d, const char* name) { return GTK_SPIN_BUTTON(dlgFindNamed(d, GTK_TYPE_SPIN_BUTTON, name)); };
    DlgPending<std::optional<Duration>> pending(showDurationWheelPicker(over(), 1h + 2min + 3s));
    GtkWidget* dialog = dlgWaitForDialog("Duration");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(spin(dialog, "hours"), nullptr);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin(dialog, "hours")), 1);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin(dialog, "min")), 2);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin(dialog, "sec")), 3);
    dlgSaveShot(dialog, "duration-picker-light");
    dlgPress(dialog, "15min");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin(dialog, "min")), 15);
    dlgPress(dialog, "0sec");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin(dialog, "sec")), 0);
    EXPECT_EQ(dlgFindNamed(dialog, GTK_TYPE_BUTTON, "0sec"), nullptr) << "no 0sec choice at zero seconds";
    gtk_spin_button_set_value(spin(dialog, "sec"), 10);
    EXPECT_NE(dlgFindNamed(dialog, GTK_TYPE_BUTTON, "0sec"), nullptr);
    dlgPress(dialog, "Confirm");
    EXPECT_EQ(pending.await(), 1h + 15min + 10s);
    ASSERT_TRUE(dlgWaitGone("Duration"));

    DlgPending<std::optional<Duration>> limited(showDurationWheelPicker(over(), 0s, 25min));
    dialog = dlgWaitForDialog("Duration");
    ASSERT_NE(dialog, nullptr);
    gtk_spin_button_set_value(spin(dialog, "min"), 30);
    dlgPress(dialog, "Confirm");
    EXPECT_TRUE(dlgShowsText(dialog, "Cannot exceed 25min")) << dlgJoinedTexts(dialog);
    EXPECT_FALSE(limited.result.has_value()) << "the picker stays open";
    gtk_spin_button_set_value(spin(dialog, "min"), 20);
    EXPECT_FALSE(dlgShowsText(dialog, "Cannot exceed 25min"));
    dlgPress(dialog, "Confirm");
    EXPECT_EQ(limited.await(), 20min);
    ASSERT_TRUE(dlgWaitGone("Duration"));

    // A number typed into a wheel and not yet entered still counts on Confirm.
    DlgPending<std::optional<Duration>> typed(showDurationWheelPicker(over(), 5min));
    dialog = dlgWaitForDialog("Duration");
    ASSERT_NE(dialog, nullptr);
    gtk_entry_set_text(GTK_ENTRY(spin(dialog, "min")), "7");
    dlgPress(dialog, "Confirm");
    EXPECT_EQ(typed.await(), 7min);
    ASSERT_TRUE(dlgWaitGone("Duration"));

    DlgPending<std::optional<Duration>> cancelled(showDurationWheelPicker(over(), 5min));
    dialog = dlgWaitForDialog("Duration");
    ASSERT_NE(dialog, nullptr);
    dlgPress(dialog, "Cancel");
    EXPECT_EQ(cancelled.await(), std::nullopt);
}

// Catches dialog texts left in English (or in the language of the last dialog) when another
// language is in force.
TEST_F(SharedDialogsScreenTest, DialogsSpeakTheCurrentLanguage) {
    struct Case {
        Language language;
        std::function<Job()> open;
        const char* title;
        std::vector<std::string> texts;
        const char* cancel;
    };
    auto range = [this] { return start(showDateRangeDialog(over(), {2024, 1, 1}, {2024, 3, 10})); };
    auto wheel = [this] { return start(showDurationWheelPicker(over(), 10s)); };
    auto select = [this] { return start(SelectDialog<std::string>{.titleWord = "X"}.show(over())); };
    const std::vector<Case> cases = {
        {Language::ja, range, "期間を選択", {"今週", "過去 7 日間", "今月", "過去 30 日間", "確認"}, "キャンセル"},
        {Language::zh, range, "选择日期范围", {"本周", "最近 7 天", "本月", "最近 30 天", "确认"}, "取消"},
        {Language::es, wheel, "Duración", {"Confirmar", "horas", "0s", "15min"}, "Cancelar"},
        {Language::zh, wheel, "时长", {"确认", "小时", "0秒", "15分钟"}, "取消"},
        {Language::ja, select, "Xを選択", {"項目がありません"}, "キャンセル"},
        {Language::es, select, "Seleccionar X", {"No hay elementos disponibles"}, "Cancelar"},
    };
    for (const Case& c : cases) {
        AppLocalizations::setCurrent(c.language);
        Job job = c.open();
        GtkWidget* dialog = dlgWaitForDialog(c.title);
        ASSERT_NE(dialog, nullptr) << c.title;
        for (const std::string& text : c.texts) EXPECT_TRUE(dlgShowsText(dialog, text)) << text << " in " << dlgJoinedTexts(dialog);
        dlgPress(dialog, c.cancel);
        ASSERT_TRUE(dlgWaitGone(c.title)) << c.title;
    }
}

// Catches a field action that hands its pick to a field destroyed meanwhile, that opens the
// date picker elsewhere than on today for an empty field, or that keeps the focus in the field().
TEST_F(SharedDialogsScreenTest, FieldActionsDeliverOnlyToALiveField) {
    field().grab_focus();
    ASSERT_TRUE(field().is_focus());
    std::vector<CivilDate> dates;
    DlgPending<void> pickDate(pickDateForField(field(), std::nullopt, {2026, 12, 16}, [&](CivilDate d) { dates.push_back(d); }));
    GtkWidget* picker = dlgWaitForDialog("Select Date");
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(field().is_focus()) << "the focus is released before the picker opens";
    GtkWidget* calendar = dlgFindNamed(picker, GTK_TYPE_CALENDAR, "Calendar");
    ASSERT_NE(calendar, nullptr);
    guint y = 0, m = 0, day = 0;
    gtk_calendar_get_date(GTK_CALENDAR(calendar), &y, &m, &day);
    EXPECT_EQ(std::tuple(y, m + 1, day), std::tuple(2026u, 12u, 16u));
    dlgPress(picker, "Confirm");
    pickDate.await();
    EXPECT_EQ(dates, (std::vector<CivilDate>{{2026, 12, 16}}));
    ASSERT_TRUE(dlgWaitGone("Select Date"));

    std::vector<Duration> durations;
    auto* doomed = Gtk::make_managed<Gtk::Entry>();
    column().pack_start(*doomed, Gtk::PACK_SHRINK);
    doomed->show();
    DlgPending<void> pickDuration(pickDurationForField(*doomed, 10min, [&](Duration d) { durations.push_back(d); }));
    GtkWidget* wheel = dlgWaitForDialog("Duration");
    ASSERT_NE(wheel, nullptr);
    gtk_widget_destroy(GTK_WIDGET(doomed->gobj()));
    dlgPress(wheel, "Confirm");
    pickDuration.await();
    EXPECT_TRUE(durations.empty()) << "the field was gone";
    ASSERT_TRUE(dlgWaitGone("Duration"));

    DlgPending<void> kept(pickDurationForField(field(), 10min, [&](Duration d) { durations.push_back(d); }));
    wheel = dlgWaitForDialog("Duration");
    ASSERT_NE(wheel, nullptr);
    dlgPress(wheel, "30min");
    dlgPress(wheel, "Confirm");
    kept.await();
    EXPECT_EQ(durations, (std::vector<Duration>{30min}));
}

// Catches a separator field that drops the style's other values, creates a style for an empty
// text, removes a style that held only the separator, or writes when nothing changed.
TEST_F(SharedDialogsScreenTest, SeparatorFieldWritesTheItemsStyle) {
    StyleModel full;
    full.separator = "; ";
    full.timeTaken = Duration(25min);
    full.color = Color(0xFF112233);
    full.reminder = true;
    StyleModel fullCleared = full;
    fullCleared.separator.reset();
    StyleModel onlySeparator;
    onlySeparator.separator = "|";
    StyleModel typed;
    typed.separator = "\\n";
    struct Case {
        const char* what;
        std::optional<StyleModel> before;
        std::string shown;
        std::string text;
        std::optional<StyleModel> after;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"typing into an item without a style", std::nullopt, "", "\\n", typed, true},
        {"clearing keeps the other values", full, "; ", "", fullCleared, true},
        {"clearing a separator-only style keeps the style", onlySeparator, "|", "", StyleModel{}, true},
        {"an empty text on no style writes nothing", std::nullopt, "", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        DlgStyleController controller{c.before};
        Gtk::Widget* row = newSeparatorFieldFor(controller);
        const std::optional<StyleModel>& style = controller.style;
        const int& writes = controller.writes;
        column().pack_start(*row, Gtk::PACK_SHRINK);
        GtkWidget* text = dlgFindNamed(GTK_WIDGET(row->gobj()), GTK_TYPE_TEXT_VIEW, "Separator");
        ASSERT_NE(text, nullptr) << c.what;
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
        GtkTextIter from, to;
        gtk_text_buffer_get_bounds(buffer, &from, &to);
        gchar* shown = gtk_text_buffer_get_text(buffer, &from, &to, FALSE);
        EXPECT_EQ(std::string(shown), c.shown) << c.what;
        g_free(shown);
        // Typing: the old text goes, then the new one comes in character by character.
        gtk_text_buffer_delete(buffer, &from, &to);
        for (char ch : c.text) gtk_text_buffer_insert_at_cursor(buffer, std::string(1, ch).c_str(), 1);
        EXPECT_EQ(style, c.after) << c.what;
        EXPECT_EQ(writes > 0, c.writes) << c.what;
        gtk_widget_destroy(GTK_WIDGET(row->gobj()));
    }
}

// Catches rows and painters that do not follow the theme into dark mode or that show the wrong
// duration text; the screenshots are for looking at every dialog in both modes.
TEST_F(SharedDialogsScreenTest, GalleryInLightAndDark) {
    Gtk::Box painters(Gtk::ORIENTATION_HORIZONTAL, 16);
    painters.pack_start(*newPainterArea([](cairo_t* cr, double w, double h) {
        ProgressRingPainter{0.3, 6, currentColorScheme().primary}.paint(cr, w, h);
    }, 48, 48, "Progress 30%"), Gtk::PACK_SHRINK);
    painters.pack_start(*newPainterArea([](cairo_t* cr, double w, double h) {
        AlarmClockIconPainter{currentColorScheme().onSurface}.paint(cr, w, h);
    }, 32, 32, "Reminder"), Gtk::PACK_SHRINK);
    column().pack_start(painters, Gtk::PACK_SHRINK);
    StyleModel style;
    style.separator = ", ";
    std::optional<StyleModel> held = style;
    column().pack_start(*newSeparatorField({[&] { return held; }, [&](std::optional<StyleModel> s) { held = std::move(s); }}),
                      Gtk::PACK_SHRINK);
    host->show_all();
    EXPECT_NE(dlgFindNamed(hostWidget(), GTK_TYPE_DRAWING_AREA, "Progress 30%"), nullptr);

    Gtk::Widget* durationRow = nullptr;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        applyAppTheme(mode, 0xFF2196F3);
        // The owner gives the value colour, from the scheme in force when it builds the row.
        if (durationRow) gtk_widget_destroy(GTK_WIDGET(durationRow->gobj()));
        durationRow = newLabelDurationRow("Total Time", 1h + 30min, currentColorScheme().primary);
        column().pack_start(*durationRow, Gtk::PACK_SHRINK);
        column().reorder_child(*durationRow, 1);
        EXPECT_TRUE(dlgShowsText(hostWidget(), "1h30m")) << dlgJoinedTexts(hostWidget());
        EXPECT_TRUE(dlgShowsText(hostWidget(), "Total Time"));
        const std::string suffix = mode == ThemeMode::dark ? "-dark" : "-light";
        EXPECT_EQ(appTheme().isDark(), mode == ThemeMode::dark);
        dlgSaveShot(hostWidget(), "rows-and-painters" + suffix);

        SelectDialog<std::string> select{.titleWord = "Category", .noneLabel = "No category", .current = "Reading",
                                         .items = {"Morning Run", "Evening Run", "Reading"}, .showNone = true, .showSearch = true};
        DlgPending<std::optional<std::string>> s(select.show(over()));
        GtkWidget* d = dlgWaitForDialog("Select Category");
        ASSERT_NE(d, nullptr);
        dlgSaveShot(d, "select-dialog" + suffix);
        dlgPress(d, "Cancel");
        s.await();

        DlgPending<std::optional<bool>> c(showConfirmDialog(over(), "Delete Task", "Delete this task for good?", "Delete"));
        d = dlgWaitForDialog("Delete Task");
        ASSERT_NE(d, nullptr);
        dlgSaveShot(d, "confirm-dialog" + suffix);
        dlgPress(d, "Cancel");
        c.await();

        DlgPending<std::optional<DateRange>> r(showDateRangeDialog(over(), {2024, 1, 1}, {2024, 3, 10}));
        d = dlgWaitForDialog("Select Date Range");
        ASSERT_NE(d, nullptr);
        dlgSaveShot(d, "date-range-dialog" + suffix);
        dlgPress(d, "Cancel");
        r.await();

        DlgPending<std::optional<CivilDate>> p(showDatePicker(over(), {{2024, 3, 4}, earliestPickableDate(), latestPickableDate()}));
        d = dlgWaitForDialog("Select Date");
        ASSERT_NE(d, nullptr);
        dlgSaveShot(d, "date-picker" + suffix);
        dlgPress(d, "Cancel");
        EXPECT_EQ(p.await(), std::nullopt);

        DlgPending<std::optional<Duration>> w(showDurationWheelPicker(over(), 45min + 10s, 30min));
        d = dlgWaitForDialog("Duration");
        ASSERT_NE(d, nullptr);
        dlgPress(d, "Confirm");
        EXPECT_TRUE(dlgShowsText(d, "Cannot exceed 30min"));
        dlgSaveShot(d, "duration-picker" + suffix);
        dlgPress(d, "Cancel");
        w.await();
    }
    applyAppTheme(ThemeMode::light, 0xFF2196F3);
}

namespace {

std::string dlgAccessibleDescription(GtkWidget* w) {
    AtkObject* acc = gtk_widget_get_accessible(w);
    const char* text = acc ? atk_object_get_description(acc) : nullptr;
    return text ? text : "";
}

// A key press delivered to the widget as the window would deliver it.
void dlgSendKey(GtkWidget* w, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.time = GDK_CURRENT_TIME;
    // Key bindings (Escape's "close") match on the hardware key, not the key value.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(w)), keyval, &keys, &count) && count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gtk_widget_event(w, event);
    gdk_event_free(event);
}

CivilDate dlgCalendarDate(GtkWidget* calendar) {
    guint y = 0, m = 0, d = 0;
    gtk_calendar_get_date(GTK_CALENDAR(calendar), &y, &m, &d);
    return CivilDate{static_cast<std::int64_t>(y), static_cast<int>(m) + 1, static_cast<int>(d)};
}

}  // namespace

// Catches a calendar whose description does not follow the keys, a field and calendar that drift
// apart in either direction, an impossible typed day that moves the calendar or is taken by
// Confirm, and a problem shown but not put where the screen reader is.
TEST_F(SharedDialogsScreenTest, DatePickerSaysTheDayAndReadsTypedDates) {
    DlgPending<std::optional<CivilDate>> pending(showDatePicker(over(), {{2026, 12, 14}, earliestPickableDate(), latestPickableDate()}));
    GtkWidget* picker = dlgWaitForDialog("Select Date");
    ASSERT_NE(picker, nullptr);
    GtkWidget* calendar = dlgFindNamed(picker, GTK_TYPE_CALENDAR, "Calendar");
    GtkWidget* field = dlgFindNamed(picker, GTK_TYPE_ENTRY, "Type a date");
    ASSERT_NE(calendar, nullptr);
    ASSERT_NE(field, nullptr) << dlgJoinedTexts(picker);
    EXPECT_TRUE(gtk_widget_is_focus(calendar)) << "the calendar is the first control";
    EXPECT_TRUE(dlgShowsText(picker, "MM/DD/YYYY or YYYY-MM-DD")) << dlgJoinedTexts(picker);
    const auto says = [&](const char* spoken, const char* typed, CivilDate day) {
        EXPECT_EQ(dlgAccessibleDescription(calendar), spoken);
        EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(field))), typed);
        EXPECT_EQ(dlgCalendarDate(calendar), day);
    };
    says("Monday, December 14, 2026", "12/14/2026", {2026, 12, 14});

    struct Step {
        guint key;
        GdkModifierType state;
        const char* spoken;
        const char* typed;
        CivilDate day;
    };
    const Step steps[] = {
        {GDK_KEY_Right, GdkModifierType(0), "Tuesday, December 15, 2026", "12/15/2026", {2026, 12, 15}},
        {GDK_KEY_Down, GdkModifierType(0), "Tuesday, December 22, 2026", "12/22/2026", {2026, 12, 22}},
        {GDK_KEY_Up, GdkModifierType(0), "Tuesday, December 15, 2026", "12/15/2026", {2026, 12, 15}},
        {GDK_KEY_Page_Down, GdkModifierType(0), "Friday, January 15, 2027", "01/15/2027", {2027, 1, 15}},
        {GDK_KEY_End, GdkModifierType(0), "Sunday, January 31, 2027", "01/31/2027", {2027, 1, 31}},
        {GDK_KEY_Page_Down, GdkModifierType(0), "Sunday, February 28, 2027", "02/28/2027", {2027, 2, 28}},
        {GDK_KEY_Page_Up, GDK_SHIFT_MASK, "Saturday, February 28, 2026", "02/28/2026", {2026, 2, 28}},
        {GDK_KEY_Home, GdkModifierType(0), "Sunday, February 1, 2026", "02/01/2026", {2026, 2, 1}},
        {GDK_KEY_Left, GdkModifierType(0), "Saturday, January 31, 2026", "01/31/2026", {2026, 1, 31}},
    };
    // The change notice a screen reader hears by: one per key, not one per inner move of the
    // calendar (day 1, then the month, then the day).
    int notices = 0;
    const gulong heard = g_signal_connect(gtk_widget_get_accessible(calendar), "notify::accessible-description",
                                          G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
                                          &notices);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.spoken);
        notices = 0;
        dlgSendKey(calendar, s.key, s.state);
        says(s.spoken, s.typed, s.day);
        EXPECT_EQ(notices, 1);
    }
    g_signal_handler_disconnect(gtk_widget_get_accessible(calendar), heard);
    dlgSaveShot(picker, "date-picker-keys-light");
    // A click on a day in the calendar writes the field too.
    gtk_calendar_select_day(GTK_CALENDAR(calendar), 9);
    says("Friday, January 9, 2026", "01/09/2026", {2026, 1, 9});

    // A day that does not exist: said beside the field and as its description; the calendar stays.
    gtk_entry_set_text(GTK_ENTRY(field), "2027-02-30");
    EXPECT_TRUE(dlgShowsText(picker, "No such date")) << dlgJoinedTexts(picker);
    EXPECT_EQ(dlgAccessibleDescription(field), "No such date");
    EXPECT_EQ(dlgCalendarDate(calendar), (CivilDate{2026, 1, 9}));
    dlgSaveShot(picker, "date-picker-no-such-date-light");
    dlgPress(picker, "Confirm");
    for (int i = 0; i < 5; ++i) EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(pending.result.has_value()) << "Confirm took a day that does not exist";
    EXPECT_NE(dlgMappedDialog("Select Date"), nullptr);
    EXPECT_TRUE(gtk_widget_is_focus(field)) << "the refused field gets the focus";

    // A typed day moves the calendar and keeps the user's text as typed.
    gtk_entry_set_text(GTK_ENTRY(field), "3/15/2027");
    EXPECT_EQ(dlgCalendarDate(calendar), (CivilDate{2027, 3, 15}));
    EXPECT_EQ(dlgAccessibleDescription(calendar), "Monday, March 15, 2027");
    EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(field))), "3/15/2027");
    EXPECT_FALSE(dlgShowsText(picker, "No such date"));
    EXPECT_EQ(dlgAccessibleDescription(field), "MM/DD/YYYY or YYYY-MM-DD");
    dlgSaveShot(picker, "date-picker-typed-light");
    dlgPress(picker, "Confirm");
    EXPECT_EQ(pending.await(), std::optional(CivilDate{2027, 3, 15}));
}

// Catches typed days outside the picker's bounds reaching the calendar, and keys that step past
// the bounds.
TEST_F(SharedDialogsScreenTest, DatePickerKeepsTypedAndSteppedDaysWithinItsBounds) {
    DlgPending<std::optional<CivilDate>> pending(showDatePicker(over(), {{2024, 3, 9}, {2024, 3, 1}, {2024, 3, 10}}));
    GtkWidget* picker = dlgWaitForDialog("Select Date");
    ASSERT_NE(picker, nullptr);
    GtkWidget* calendar = dlgFindNamed(picker, GTK_TYPE_CALENDAR, "Calendar");
    GtkWidget* field = dlgFindNamed(picker, GTK_TYPE_ENTRY, "Type a date");
    ASSERT_NE(calendar, nullptr);
    ASSERT_NE(field, nullptr);
    dlgSendKey(calendar, GDK_KEY_Down);
    EXPECT_EQ(dlgCalendarDate(calendar), (CivilDate{2024, 3, 10}));
    EXPECT_EQ(dlgAccessibleDescription(calendar), "Sunday, March 10, 2024");
    gtk_entry_set_text(GTK_ENTRY(field), "2024-03-11");
    EXPECT_TRUE(dlgShowsText(picker, "Choose a date from 03/01/2024 to 03/10/2024")) << dlgJoinedTexts(picker);
    EXPECT_EQ(dlgCalendarDate(calendar), (CivilDate{2024, 3, 10}));
    gtk_entry_set_text(GTK_ENTRY(field), "");
    EXPECT_TRUE(dlgShowsText(picker, "Type a date, or pick one in the calendar")) << dlgJoinedTexts(picker);
    gtk_entry_set_text(GTK_ENTRY(field), "2024-03-02");
    EXPECT_EQ(dlgCalendarDate(calendar), (CivilDate{2024, 3, 2}));
    dlgSendKey(picker, GDK_KEY_Escape);
    EXPECT_EQ(pending.await(), std::nullopt) << "Escape closes without a day";
}
