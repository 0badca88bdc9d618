// The tag, filter and clipping-card widgets under the program's theme in light and dark: their
// style sheet is taken whole, and chips, banner and card take their colours from the scheme in
// force (a colour name the theme does not define would leave them uncoloured).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <filesystem>

#include "app/theme/app_theme.hpp"
#include "app/widgets/choice_dialog.hpp"
#include "app/widgets/clipping_category_card.hpp"
#include "app/widgets/filter_banner.hpp"
#include "app/widgets/filter_header.hpp"
#include "app/widgets/filter_styles.hpp"
#include "app/widgets/tag_chips_editor.hpp"
#include "app/widgets/tag_picker.hpp"
#include "app/widgets/tag_picker_dialog.hpp"
#include "platform/event_loop.hpp"
#include "support/test_env.hpp"
#include "widget_tree.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace ksv::theme;

namespace {

// Reads the value GTK computed for the widget's current state, after all style sheets are merged.
// The property must be a colour, because the result is taken as a GdkRGBA. Channels run from 0 to
// 1 and are rounded to the nearest byte, so an alpha of 0.4 gives 0.4 * 255 + 0.5 = 102.5, cut to
// 102.
Color filterWidgetColor(GtkWidget* widget, const char* property) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GdkRGBA* rgba = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
    const GdkRGBA c = *rgba;
    // gtk_style_context_get hands out an allocated copy that the caller must free, so the channels
    // are copied out first.
    gdk_rgba_free(rgba);
    const auto byte = [](double v) { return static_cast<int>(v * 255.0 + 0.5); };
    return Color::fromArgb(byte(c.alpha), byte(c.red), byte(c.green), byte(c.blue));
}

// Both the GTK type and the style class must match, since one class can sit on different widgets:
// "tag-chip" is looked up below once on a button and once on a box. Subclasses match too. A type
// name is known to GLib only once that type is registered, so call this after the widgets have
// been built.
GtkWidget* findStyled(GtkWidget* root, const char* type, const char* styleClass) {
    return test::findWidget(root, [&](GtkWidget* w) {
        return g_type_is_a(G_OBJECT_TYPE(w), g_type_from_name(type)) &&
               gtk_style_context_has_class(gtk_widget_get_style_context(w), styleClass);
    });
}

// Stands in for the tag source of the picker dialog; the test later waits for the "homework" row
// to know that these have reached the list.
Task<std::vector<std::string>> filterWidgetsThemeTags() {
    co_return std::vector<std::string>{"homework", "read", "work"};
}

// Runs detached through spawn, so both pointers must stay valid until the flag is set. The flag
// turns true only after the dialog has been answered; which answer it was is ignored.
Task<void> filterWidgetsAskChoice(GtkWidget* over, bool* done) {
    std::vector<ChoiceOption> options;
    options.push_back({"Delete", "delete"});
    options.push_back({"Copy", "copy"});
    co_await showChoiceDialog(Glib::wrap(over), "morning", "Copy or delete \"morning\"?", std::move(options));
    *done = true;
}

Task<void> filterWidgetsPickTag(GtkWidget* over, bool* done) {
    co_await showTagPickerDialog(Glib::wrap(over), filterWidgetsThemeTags);
    *done = true;
}

}  // namespace

// Catches a typo in the widgets' sheet, which makes GTK drop the rest of its rule.
TEST(FilterWidgetsThemeScreenTest, StyleSheetParses) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    GtkCssProvider* provider = gtk_css_provider_new();
    int errors = 0;
    // Connected before the load, because GTK reports parsing errors through this signal while it
    // reads the sheet. Each one raises the counter passed as user data.
    g_signal_connect(provider, "parsing-error",
                     G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, GError* error, gpointer data) {
                         ++*static_cast<int*>(data);
                         // GTK counts section lines from 0, hence the + 1.
                         ADD_FAILURE() << "line " << gtk_css_section_get_start_line(section) + 1 << ": " << error->message;
                     }),
                     &errors);
    gtk_css_provider_load_from_data(provider, filterWidgetCss(), -1, nullptr);
    EXPECT_EQ(errors, 0);
    g_object_unref(provider);
}

// The widgets are built once and the theme is switched under them, light first and then dark, so
// this also covers the recolouring of widgets already on screen.
TEST(FilterWidgetsThemeScreenTest, ChipsBannerAndCardFollowTheScheme) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    // gtk_init_check starts only the C library; the gtkmm widgets and Glib::wrap need the C++
    // wrapper tables registered here.
    Gtk::Main::init_gtkmm_internals();
    AppTheme theme;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 560);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
    TagChipsEditor editor({.title = "Tags",
                           .tags = {"morning", "deep work", "家务"},
                           .iconName = "bookmark-new-symbolic",
                           .onAdd = {},
                           .onDelete = {},
                           .planTags = {}});
    TagPicker picker({"health", "reading"}, {});
    FilterBanner banner({});
    SearchModel filter;
    filter.planPk = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
    filter.keyword = "run";
    filter.tags = OrderedSet<std::string>{"health"};
    filter.includeDeleted = true;
    banner.setFilter(filter);
    Gtk::Label expanded("The large filter area of a list, fading out");
    FilterHeader header(expanded, filter, {});
    header.widget().set_size_request(-1, 120);
    // Far enough to pass the switch to the compact bar: filterHeaderLayers gives 0.375 for the
    // large area and 1.0 for the bar at 150.
    header.setShrinkOffset(150);
    ClippingCatg uncategorized;
    uncategorized.itemCount = 4;
    ClippingCatg category;
    category.uuid = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
    category.name = "A category whose name is far too long to fit on the one line the card gives it";
    category.itemCount = 0;
    ClippingCategoryCard first(clippingCategoryCardContent(uncategorized), {});
    ClippingCategoryCard second(clippingCategoryCardContent(category), {});
    for (Gtk::Widget* w : {&editor.widget(), &picker.widget(), &banner.widget(), &header.widget(), &first.widget(),
                           &second.widget()})
        column.pack_start(*w, Gtk::PACK_SHRINK);
    // The reference cast throws std::bad_cast should the picker's outer widget stop being an
    // expander.
    dynamic_cast<Gtk::Expander&>(picker.widget()).set_expanded(true);
    column.show_all();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(column.gobj()));
    gtk_widget_show(window);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));

    GtkWidget* tagChip = findStyled(window, "GtkButton", "tag-chip");
    GtkWidget* pickerChip = findStyled(window, "GtkBox", "tag-chip");
    GtkWidget* planChip = findStyled(window, "GtkLabel", "plan");
    GtkWidget* deletedChip = findStyled(window, "GtkLabel", "deleted");
    GtkWidget* count = findStyled(window, "GtkLabel", "count");
    for (GtkWidget* w : {tagChip, pickerChip, planChip, deletedChip, count}) ASSERT_NE(w, nullptr);
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        // The clock counts microseconds, so this is half a second. The main loop keeps running
        // meanwhile, letting colour transitions finish; a colour read midway would match neither
        // scheme.
        const gint64 until = g_get_monotonic_time() + 500 * 1000;
        test::spinUntil([&] { return g_get_monotonic_time() >= until; });
        const ColorScheme s = schemeFromSeed(Color(0xFF2196F3), dark);
        const Color highest = s.surfaceContainerHighest;
        // The computed colour keeps its own alpha and is not blended with what lies behind, so the
        // expected value is the scheme colour at 102 of 255, which is 40 percent.
        EXPECT_EQ(filterWidgetColor(tagChip, "background-color"),
                  Color::fromArgb(102, highest.red8(), highest.green8(), highest.blue8()));
        EXPECT_EQ(filterWidgetColor(pickerChip, "background-color"), s.secondaryContainer);
        EXPECT_EQ(filterWidgetColor(planChip, "background-color"), s.primaryContainer);
        EXPECT_EQ(filterWidgetColor(planChip, "color"), s.onPrimaryContainer);
        EXPECT_EQ(filterWidgetColor(deletedChip, "background-color"), s.errorContainer);
        EXPECT_EQ(filterWidgetColor(count, "color"), s.onSurfaceVariant);
        const std::string mode = dark ? "dark" : "light";
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", "filter-widgets-" + mode);

        // The dialogs under the same theme: "Delete" in the error colour, "Copy" not.
        bool answered = false;
        spawn(filterWidgetsAskChoice(window, &answered));
        GtkWidget* choice = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (choice = test::shownToplevel("choice-dialog")) != nullptr; }));
        // The label inside the button has a style of its own, and its colour is the one the text
        // is drawn in.
        GtkWidget* deleteLabel = gtk_bin_get_child(GTK_BIN(test::findButton(choice, "Delete")));
        GtkWidget* copyLabel = gtk_bin_get_child(GTK_BIN(test::findButton(choice, "Copy")));
        EXPECT_EQ(filterWidgetColor(deleteLabel, "color"), s.error);
        EXPECT_NE(filterWidgetColor(copyLabel, "color"), s.error);
        test::maybeSaveWindowScreenshot(choice, "KSV_THEME_SCREENSHOT_DIR", "choice-dialog-" + mode);
        gtk_dialog_response(GTK_DIALOG(choice), GTK_RESPONSE_CANCEL);
        // The coroutine still holds the address of this pass's local flag, so the pass must not go
        // on before it has finished.
        ASSERT_TRUE(test::spinUntil([&] { return answered; }));

        // Without this reset the last wait would succeed at once on the choice dialog's answer.
        answered = false;
        spawn(filterWidgetsPickTag(window, &answered));
        GtkWidget* picker = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (picker = test::shownToplevel("tag-picker-dialog")) != nullptr; }));
        // The dialog can be on screen before its rows are, and the screenshot should show a filled
        // list.
        ASSERT_TRUE(test::spinUntil([&] { return test::findListRow(picker, "homework") != nullptr; }));
        test::maybeSaveWindowScreenshot(picker, "KSV_THEME_SCREENSHOT_DIR", "tag-picker-dialog-" + mode);
        gtk_dialog_response(GTK_DIALOG(picker), GTK_RESPONSE_CANCEL);
        ASSERT_TRUE(test::spinUntil([&] { return answered; }));
    }
    // The column and its children belong to C++ objects on the stack. Taking the column out first
    // keeps the window's destruction from reaching them.
    gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(column.gobj()));
    gtk_widget_destroy(window);
    theme.apply(ThemeMode::light, 0xFF2196F3);
}
