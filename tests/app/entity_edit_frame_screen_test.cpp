// The generic edit page in a real window over a small record: typing marks the title, a Save
// that fails its check keeps the page with the messages, Back asks and Discard closes, a record
// in the trash offers Restore and Del Forever, and "Resolve Conflict" opens the conflict route.
// With KSV_FRAME_SCREENSHOT_DIR set, the page is saved there in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdlib>

#include "app/frame_note_controller.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// A button of a dialog's action area, found by its label among all children.
GtkWidget* frameDialogButton(GtkWidget* root, const std::string& label) {
    // Doubles as the stop flag: once it is set, each later visit returns at once, so the first
    // match in depth-first order wins.
    GtkWidget* found = nullptr;
    // Held in a std::function because the lambda has to call itself by name for the children.
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* w) {
        if (found) return;
        if (GTK_IS_BUTTON(w)) {
            // The label is null for a button built around its own child widget, so it is checked
            // before being compared with a std::string.
            const char* l = gtk_button_get_label(GTK_BUTTON(w));
            if (l && label == l) found = w;
        }
        if (!GTK_IS_CONTAINER(w)) return;
        // The children are gathered first and visited after the walk. gtk_container_forall also
        // reports internal children, which gtk_container_get_children leaves out, so buttons kept
        // in a dialog's own parts are reached too.
        std::vector<GtkWidget*> children;
        gtk_container_forall(
            GTK_CONTAINER(w), +[](GtkWidget* c, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(c); },
            &children);
        for (GtkWidget* c : children) visit(c);
    };
    visit(root);
    return found;
}

// Compares whole texts, not parts of them: "Edit Note" is not found when the title reads "Edit
// Note *", so a check for the marked title cannot pass on the plain one.
bool frameShowsText(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Used for failure messages. Each text gets its own brackets, so an empty text or one with spaces
// at its ends can still be told apart.
std::string frameJoinedTexts(GtkWidget* root) {
    std::string s;
    for (const auto& t : test::shownTexts(root)) s += "[" + t + "] ";
    return s;
}

}  // namespace

// Hosts one page over `form` in a real window. The page's callbacks write into `saves`, `closed`
// and `conflictParams` instead of acting, and the tests read their results from there.
class EntityEditFrameScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // gtk_init_check returns false when no display can be opened, where gtk_init would end the
        // whole process. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        // Sets up gtkmm's wrapper types, which a Gtk::Main object would otherwise do; none is
        // created here.
        Gtk::Main::init_gtkmm_internals();
        // Buttons and messages are looked up by their English text, so the language has to be
        // fixed before a page is built.
        AppLocalizations::setCurrent(Language::en);
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }
    void TearDown() override {
        // The frame goes first because it was built around `form` and `*body`, which must outlive
        // it. `form` is a plain member and lasts until the fixture itself ends.
        frame.reset();
        window.reset();
        body.reset();
        info.reset();
        entryHolder.reset();
        // Work still queued by the page runs now, while the members its callbacks capture through
        // `this` still exist.
        EventLoop::instance().runUntilIdle();
    }

    // Builds the page from the state `form` has at this moment, so a test that wants a trashed
    // record sets form.deleted before the call.
    void build(bool inConflict = false) {
        window = std::make_unique<Gtk::Window>();
        window->set_title("Frame host");
        window->set_default_size(520, 480);
        entryHolder = std::make_unique<Gtk::Entry>();
        info = std::make_unique<RecordInfoSection>();
        body = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        body->set_border_width(16);
        // The text is filled in before the changed handler is connected, so this first fill does
        // not count as an edit.
        entry().set_text(form.current());
        setAccessibleName(entry(), "Note");
        // Carries every change of the entry into the form at once. A test's set_text therefore
        // takes the same path as typing, and the title can be checked right after it.
        entry().signal_changed().connect([this] { form.setValue(entry().get_text()); });
        body->pack_start(entry(), Gtk::PACK_SHRINK);
        // The first time is the last update, the second the creation. No device names are passed,
        // so the row for the last change shows the raw id "c-9".
        info->show(recordInfoRows(wallDateTime({{2024, 3, 4}, 9, 5, 0, 0}), wallDateTime({{2024, 3, 1}, 8, 0, 0, 0}),
                                 SyncModel{.version = 2, .syncStatus = SyncStatus::conflict, .lastModifiedBy = "c-9"}));
        body->pack_start(info->widget(), Gtk::PACK_SHRINK);
        body->show_all();
        EntityEditFrameOptions options;
        options.title = "Edit Note";
        options.deleteTitle = "Delete";
        options.confirmMessage = form.current();
        options.copyText = "Copy";
        options.inConflict = inConflict;
        EntityEditFrameActions actions;
        actions.save = [this]() -> Task<void> {
            // Counts the calls that reach the owner; a failed check or discarded edits must leave
            // it at 0.
            ++saves;
            co_return;
        };
        // These four succeed without doing anything. For copy, true means that a copy was made.
        actions.remove = [this]() -> Task<void> { co_return; };
        actions.copy = [this]() -> Task<bool> { co_return true; };
        actions.restore = [this]() -> Task<void> { co_return; };
        actions.deleteForever = [this]() -> Task<void> { co_return; };
        EntityEditFrameHost host;
        // Records the outcome and leaves the window open. As each close is appended, a page that
        // closed twice would fail the comparison with a one-element vector.
        host.close = [this](FrameOutcome o) { closed.push_back(o); };
        host.resolveConflict = [this](const std::map<std::string, std::string>& p) { conflictParams = p; };
        frame = std::make_unique<EntityEditFrame>(form, options, std::move(actions), *body, std::move(host));
        window->add(frame->widget());
        window->show_all();
        // Waits for the window to be mapped, because the tests read shown texts and, for the menu,
        // real window positions.
        ASSERT_TRUE(test::spinUntil([&] { return window->get_mapped(); }));
    }
    Gtk::Entry& entry() { return *entryHolder; }
    GtkWidget* root() { return GTK_WIDGET(window->gobj()); }
    // Emits the button's clicked signal directly, with no pointer event. When the name is not
    // found, the failure lists the texts on the page.
    void press(const std::string& name) {
        GtkWidget* b = test::findButton(root(), name);
        ASSERT_NE(b, nullptr) << "no button \"" << name << "\" in " << frameJoinedTexts(root());
        gtk_button_clicked(GTK_BUTTON(b));
    }
    void shot(const std::string& name) {
        // Without the variable the whole step is skipped, so a normal run does not pay for the
        // theme changes and waits.
        if (!std::getenv("KSV_FRAME_SCREENSHOT_DIR")) return;
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            applyAppTheme(mode, 0xFF2196F3);
            // The clock counts microseconds, so this is 400 ms from now. The condition turns true
            // only at that time, which keeps the event loop running while the new theme is drawn.
            const gint64 until = g_get_monotonic_time() + 400 * 1000;
            test::spinUntil([&] { return g_get_monotonic_time() >= until; });
            test::maybeSaveWindowScreenshot(root(), "KSV_FRAME_SCREENSHOT_DIR",
                                            name + (mode == ThemeMode::dark ? "_dark" : "_light"));
        }
        // The theme applies to the whole application, so the light one that SetUp chose is put
        // back for the checks that follow.
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }

    // "Buy milk" is the opened value, the one later edits are compared with.
    test::FrameNoteController form{std::string("Buy milk")};
    std::unique_ptr<Gtk::Entry> entryHolder;
    std::unique_ptr<RecordInfoSection> info;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<Gtk::Box> body;
    std::unique_ptr<EntityEditFrame> frame;
    std::vector<FrameOutcome> closed;
    // Stays empty until the page asks for the conflict route, which tells "never asked" apart from
    // "asked with an empty map".
    std::optional<std::map<std::string, std::string>> conflictParams;
    int saves = 0;
};

// The change mark following the form, a Save that closes although its check failed, the
// messages not shown, and Back that closes with unsaved edits without asking.
TEST_F(EntityEditFrameScreenTest, TypingMarksTheTitleAFailedCheckStaysAndBackAsks) {
    build();
    EXPECT_TRUE(frameShowsText(root(), "Edit Note")) << frameJoinedTexts(root());
    // An empty text is a change and also invalid, so one edit serves both the title mark and the
    // failed Save below.
    entry().set_text("");
    EXPECT_TRUE(frameShowsText(root(), "Edit Note *"));
    // The options say only "Delete"; the button's longer label comes from the kind of record the
    // form holds.
    EXPECT_TRUE(test::findButton(root(), "Delete Clipping"));
    EXPECT_TRUE(test::findButton(root(), "Copy"));
    EXPECT_FALSE(test::findButton(root(), "Resolve Conflict"));
    press("Save");
    // Both messages of the check are expected in a single text, joined by a line break.
    ASSERT_TRUE(test::spinUntil([&] { return frameShowsText(root(), "Text is required\nSay something"); }, 5s))
        << frameJoinedTexts(root());
    shot("edit_frame_message");
    // Lets a close that is still queued arrive first; otherwise the empty `closed` below would
    // prove little.
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(saves, 0);

    entry().set_text("Buy oat milk");
    // True means that the page took the Back itself. It returns before the user has answered, so
    // the dialog has to be waited for.
    EXPECT_TRUE(frame->handleBack());
    GtkWidget* dialog = nullptr;
    // The assignment inside the condition keeps the dialog that ended the wait for the button
    // search below.
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Save Changes")) != nullptr; }, 10s));
    GtkWidget* discard = frameDialogButton(dialog, "Discard");
    ASSERT_NE(discard, nullptr);
    gtk_button_clicked(GTK_BUTTON(discard));
    ASSERT_TRUE(test::spinUntil([&] { return !closed.empty(); }, 10s));
    // Discard gives `close`, not `closeSaved`, so the caller can tell that nothing was stored.
    EXPECT_EQ(closed, std::vector<FrameOutcome>{FrameOutcome::close});
    EXPECT_EQ(saves, 0);
}

// Save with a valid change runs the owner's save before the page closes with its result.
TEST_F(EntityEditFrameScreenTest, SaveStoresThenCloses) {
    build();
    entry().set_text("Buy oat milk");
    press("Save");
    // The save is a coroutine, so the close may come only after press has returned.
    ASSERT_TRUE(test::spinUntil([&] { return !closed.empty(); }, 10s));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(closed, std::vector<FrameOutcome>{FrameOutcome::closeSaved});
}

// A record in the trash offers Restore and Del Forever instead of Delete and Copy; one in
// conflict offers "Resolve Conflict" with its kind and uuid; the "More" rows show its sync part.
TEST_F(EntityEditFrameScreenTest, TrashedAndConflictedRecords) {
    // Trash and conflict are set separately, one on the form and one through the options, and the
    // page has to show both together.
    form.deleted = true;
    build(true);
    EXPECT_TRUE(test::findButton(root(), "Restore"));
    EXPECT_TRUE(test::findButton(root(), "Del Forever"));
    EXPECT_FALSE(test::findButton(root(), "Delete Clipping"));
    EXPECT_FALSE(test::findButton(root(), "Copy"));
    // The rows lie inside an expander and count as shown only once it is open, hence the wait for
    // "c-9".
    gtk_expander_set_expanded(GTK_EXPANDER(info->widget().gobj()), TRUE);
    ASSERT_TRUE(test::spinUntil([&] { return frameShowsText(root(), "c-9"); }, 5s)) << frameJoinedTexts(root());
    EXPECT_TRUE(frameShowsText(root(), "2024-03-04 09:05:00.000Z"));
    EXPECT_TRUE(frameShowsText(root(), "conflict"));
    shot("edit_frame_trashed");
    press("Resolve Conflict");
    // Checked without spinning the loop: the route is expected to be called during the click
    // itself.
    ASSERT_TRUE(conflictParams);
    EXPECT_EQ(conflictParams->at("type"), "clipping");
    EXPECT_EQ(conflictParams->at("uuid"), form.uuid->toBase64Url());
}

// The menu of the coloured bar: its entries are written in the menu's own colour, not in the
// bar's (white on the menu's light surface), and it opens inside the window, its right edge at
// the button's, not past the window's right edge.
TEST_F(EntityEditFrameScreenTest, MoreMenuIsReadableAndInsideTheWindow) {
    build();
    // Asks for the screen's corner, which leaves the menu room to run past the window's right edge
    // if it were placed wrongly.
    window->move(0, 0);
    frame->setMenu({{"switch_mode", "Switch Mode"}, {"switch_direction", "Switch Direction"}}, [](const std::string&) {});
    // The menu is set after the page was built, so the frame is refreshed before its button is
    // looked up.
    frame->refresh();
    GtkWidget* more = test::findButton(root(), "More actions");
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(GTK_IS_MENU_BUTTON(more));
    GtkMenu* menu = gtk_menu_button_get_popup(GTK_MENU_BUTTON(more));
    ASSERT_NE(menu, nullptr);
    // Activating the toggle opens the attached menu, as a click would.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(more), TRUE);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 5s));
    // Mapping alone is not enough: pending layout and style work must finish before colour and
    // position are read.
    EventLoop::instance().runUntilIdle();

    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    ASSERT_NE(items, nullptr);
    // A menu item is a GtkBin and its only child is the label. The returned list belongs to the
    // caller but the items stay the menu's, so just the list is freed.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(items->data));
    g_list_free(items);
    ASSERT_TRUE(GTK_IS_LABEL(label));
    GdkRGBA shown;
    GtkStyleContext* style = gtk_widget_get_style_context(label);
    // Asks for the colour in the label's present state, which is the one really drawn.
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &shown);
    const auto& scheme = currentColorScheme();
    auto same = [&](const Color& c) {
        // Channels run from 0 to 1, so 0.02 allows about 5 steps of 255 and absorbs rounding
        // between the two colour types.
        return std::abs(shown.red - c.red()) < 0.02 && std::abs(shown.green - c.green()) < 0.02 &&
               std::abs(shown.blue - c.blue()) < 0.02;
    };
    EXPECT_FALSE(same(scheme.onPrimary)) << "menu text in the bar's colour";
    EXPECT_TRUE(same(scheme.onSurface));

    // A GTK menu opens in a toplevel of its own, so its position comes from that window and not
    // from the page's.
    GdkWindow* menuWindow = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(menu)));
    ASSERT_NE(menuWindow, nullptr);
    int mx = 0, my = 0, wx = 0, wy = 0;
    gdk_window_get_origin(menuWindow, &mx, &my);
    gdk_window_get_origin(gtk_widget_get_window(root()), &wx, &wy);
    // Both origins are in screen coordinates and can be compared. With the window at 0 and 520
    // wide, a menu 180 wide has to start at 340 or further left.
    const int menuRight = mx + gdk_window_get_width(menuWindow);
    const int windowRight = wx + gdk_window_get_width(gtk_widget_get_window(root()));
    EXPECT_LE(menuRight, windowRight) << "the menu runs past the window's right edge";
    EXPECT_GE(mx, wx);
    // Closes the menu, and with it its hold on input, before TearDown destroys the widgets.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}
