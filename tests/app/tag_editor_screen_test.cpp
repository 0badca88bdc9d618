// The tag chips editor, the tag picker and the plan-tag picker in a real window: adding through
// the dialog (trimmed, blank or cancelled adds nothing), a chip's delete and copy, and picking
// an existing tag by search.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <gtkmm/widget.h>

#include "app/app_messenger.hpp"
#include "app/widgets/tag_chips_editor.hpp"
#include "app/widgets/tag_picker.hpp"
#include "platform/event_loop.hpp"
#include "support/test_env.hpp"
#include "widget_tree.hpp"

using namespace ksv;

namespace {

class RecordingMessageBar : public MessageBarHost {
public:
    void showMessageBar(const std::string& text, Duration) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

Task<std::vector<std::string>> tagEditorTestTags() { co_return std::vector<std::string>{"homework", "read", "work"}; }

class TagEditorScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        appMessengerKey.mount(&messages);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 500, 300);
    }
    void TearDown() override {
        for (const char* name : {"choice-dialog", "tag-add-dialog", "tag-picker-dialog"}) {
            if (GtkWidget* d = test::shownToplevel(name)) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT);
        }
        EventLoop::instance().runUntilIdle();
        appMessengerKey.unmount(&messages);
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
    }
    void show(Gtk::Widget& w) {
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w.gobj()));
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window); }));
    }
    GtkWidget* waitForDialog(const std::string& name) {
        GtkWidget* d = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (d = test::shownToplevel(name)) != nullptr; })) << name;
        return d;
    }
    bool closed(const std::string& name) {
        return test::spinUntil([&] { return test::shownToplevel(name) == nullptr; });
    }
    void press(GtkWidget* root, const std::string& name) {
        GtkWidget* b = test::findButton(root, name);
        ASSERT_NE(b, nullptr) << name;
        gtk_button_clicked(GTK_BUTTON(b));
    }
    // Opens the add dialog, types `text` and answers with `button`.
    void addThroughDialog(const std::string& text, const std::string& button) {
        press(window, "Add to Tags");
        GtkWidget* d = waitForDialog("tag-add-dialog");
        ASSERT_NE(d, nullptr);
        GtkWidget* field = test::findEntry(d, "Tag");
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field)), "") << "the field starts empty every time";
        gtk_entry_set_text(GTK_ENTRY(field), text.c_str());
        press(d, button);
        ASSERT_TRUE(closed("tag-add-dialog"));
        EventLoop::instance().runUntilIdle();
    }
    // Taps the chip of `tag` and answers the choice dialog with `button`.
    void tapChip(const std::string& tag, const std::string& button) {
        press(window, tag);
        GtkWidget* d = waitForDialog("choice-dialog");
        ASSERT_NE(d, nullptr);
        auto texts = test::shownTexts(d);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Copy or delete \"" + tag + "\"?"), texts.end());
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), tag.c_str());
        press(d, button);
        ASSERT_TRUE(closed("choice-dialog"));
        EventLoop::instance().runUntilIdle();
    }

    RecordingMessageBar messages;
    GtkWidget* window = nullptr;
    std::vector<std::string> added, deleted;
};

// Added tags arrive trimmed; a blank text or Cancel gives nothing; the editor shows the owner's
// list and only changes when the owner hands it a new one.
TEST_F(TagEditorScreenTest, AddDialogPassesTheTrimmedTagOnlyOnConfirm) {
    TagChipsEditor editor({.title = "Tags",
                           .tags = {},
                           .iconName = "bookmark-new-symbolic",
                           .onAdd = [&](const std::string& t) { added.push_back(t); },
                           .onDelete = [&](const std::string& t) { deleted.push_back(t); },
                           .planTags = {}});
    show(editor.widget());
    EXPECT_EQ(test::shownTexts(window), (std::vector<std::string>{"Tags"})) << "no chips for an empty list";
    addThroughDialog("  deep work  ", "Confirm");
    addThroughDialog(" \u3000 ", "Confirm");
    addThroughDialog("cancelled", "Cancel");
    EXPECT_EQ(added, (std::vector<std::string>{"deep work"}));
    EXPECT_EQ(test::findButton(window, "deep work"), nullptr) << "the editor never changes its list itself";
    editor.setTags({"deep work", "read"});
    EXPECT_EQ(test::shownTexts(window), (std::vector<std::string>{"Tags", "deep work", "read"}));
    EXPECT_TRUE(deleted.empty());
}

// A chip's "Delete" hands over its exact text once; "Copy" puts it on the clipboard and says so;
// "Cancel" and closing the dialog do nothing and say nothing.
TEST_F(TagEditorScreenTest, ChipTapDeletesCopiesOrDoesNothing) {
    TagChipsEditor editor({.title = "Tags",
                           .tags = {"a b", "c"},
                           .iconName = "bookmark-new-symbolic",
                           .onAdd = [&](const std::string& t) { added.push_back(t); },
                           .onDelete = [&](const std::string& t) { deleted.push_back(t); },
                           .planTags = {}});
    show(editor.widget());
    tapChip("a b", "Delete");
    EXPECT_EQ(deleted, (std::vector<std::string>{"a b"}));
    EXPECT_TRUE(messages.shown.empty());
    tapChip("c", "Cancel");
    press(window, "c");
    GtkWidget* d = waitForDialog("choice-dialog");
    ASSERT_NE(d, nullptr);
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(closed("choice-dialog"));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(deleted, (std::vector<std::string>{"a b"}));
    EXPECT_TRUE(messages.shown.empty());
    tapChip("c", "Copy");
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"Copied to clipboard"}));
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "c");
    g_free(text);
    EXPECT_EQ(deleted, (std::vector<std::string>{"a b"}));
    EXPECT_TRUE(added.empty());
}

// The add dialog's search opens the plan-tag picker: typing WOR keeps work and homework, a tap
// fills the field; the picker's Cancel leaves the field as it was.
TEST_F(TagEditorScreenTest, PlanTagPickerFillsTheAddField) {
    TagChipsEditor editor({.title = "Tags",
                           .tags = {},
                           .iconName = "bookmark-new-symbolic",
                           .onAdd = [&](const std::string& t) { added.push_back(t); },
                           .onDelete = {},
                           .planTags = tagEditorTestTags});
    show(editor.widget());
    press(window, "Add to Tags");
    GtkWidget* addDialog = waitForDialog("tag-add-dialog");
    ASSERT_NE(addDialog, nullptr);
    GtkWidget* field = test::findEntry(addDialog, "Tag");
    ASSERT_NE(field, nullptr);
    gtk_entry_set_text(GTK_ENTRY(field), "typed");

    press(addDialog, "Search");
    GtkWidget* picker = waitForDialog("tag-picker-dialog");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return test::findListRow(picker, "read") != nullptr; }));
    press(picker, "Cancel");
    ASSERT_TRUE(closed("tag-picker-dialog"));
    EventLoop::instance().runUntilIdle();
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field)), "typed");

    press(addDialog, "Search");
    picker = waitForDialog("tag-picker-dialog");
    ASSERT_NE(picker, nullptr);
    GtkWidget* search = test::findEntry(picker, "Search");
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return test::findListRow(picker, "read") != nullptr; }));
    gtk_entry_set_text(GTK_ENTRY(search), "WOR");
    ASSERT_TRUE(test::spinUntil([&] { return test::findListRow(picker, "read") == nullptr; }));
    EXPECT_NE(test::findListRow(picker, "homework"), nullptr);
    GtkWidget* workRow = test::findListRow(picker, "work");
    ASSERT_NE(workRow, nullptr);
    gtk_widget_activate(workRow);
    ASSERT_TRUE(closed("tag-picker-dialog"));
    ASSERT_TRUE(test::spinUntil([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(field))) == "work"; }));
    press(addDialog, "Confirm");
    ASSERT_TRUE(closed("tag-add-dialog"));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(added, (std::vector<std::string>{"work"}));
}

// Without tags the picker says so, and a source that fails leaves it empty rather than failing.
TEST_F(TagEditorScreenTest, PlanTagPickerWithoutTags) {
    const TagSource sources[] = {
        [] { return []() -> Task<std::vector<std::string>> { co_return std::vector<std::string>{}; }(); },
        [] {
            return []() -> Task<std::vector<std::string>> {
                throw std::runtime_error("database gone");
                co_return std::vector<std::string>{};
            }();
        },
    };
    gtk_widget_show(window);
    for (const auto& source : sources) {
        std::optional<std::optional<std::string>> result;
        auto pick = [](GtkWidget* over, TagSource s, std::optional<std::optional<std::string>>* out) -> Task<void> {
            *out = co_await showTagPickerDialog(Glib::wrap(over), s);
        };
        spawn(pick(window, source, &result));
        GtkWidget* picker = waitForDialog("tag-picker-dialog");
        ASSERT_NE(picker, nullptr);
        // The list fills once the source's task has run and the dialog is mapped.
        EXPECT_TRUE(test::spinUntil([&] {
            auto texts = test::shownTexts(picker);
            return std::find(texts.begin(), texts.end(), "No items available") != texts.end();
        })) << "no empty-list text";
        press(picker, "Cancel");
        ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, std::nullopt);
    }
}

// The tag picker: Enter adds the trimmed tag once, keeping the order, and empties the field; a
// blank Enter leaves the field; a chip's remove mark takes its tag out; the owner reads a copy.
TEST_F(TagEditorScreenTest, TagPickerCollectsTyped) {
    TagPicker picker({"b", "a", "b"}, {});
    show(picker.widget());
    GtkWidget* more = test::findWidget(window, [](GtkWidget* w) { return GTK_IS_EXPANDER(w); });
    ASSERT_NE(more, nullptr);
    // GTK maps a collapsed expander's content but neither sizes nor draws it.
    EXPECT_FALSE(gtk_expander_get_expanded(GTK_EXPANDER(more))) << "collapsed at first";
    gtk_expander_set_expanded(GTK_EXPANDER(more), TRUE);
    GtkWidget* field = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (field = test::findEntry(window, "tags")) != nullptr; }));
    auto submit = [&](const char* text) {
        gtk_entry_set_text(GTK_ENTRY(field), text);
        g_signal_emit_by_name(field, "activate");
        EventLoop::instance().runUntilIdle();
    };
    submit(" c ");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field)), "");
    submit("a");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field)), "");
    submit("   ");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(field)), "   ");
    EXPECT_EQ(picker.selectedTags().items(), (std::vector<std::string>{"b", "a", "c"}));
    std::vector<std::string> chips;
    for (const auto& t : test::shownTexts(window)) {
        if (t != "More") chips.push_back(t);
    }
    EXPECT_EQ(chips, (std::vector<std::string>{"b", "a", "c"}));
    press(window, "Remove a");
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Remove a") == nullptr; }));
    EXPECT_EQ(picker.selectedTags().items(), (std::vector<std::string>{"b", "c"}));
    picker.clear();
    EXPECT_TRUE(picker.selectedTags().empty());
    EXPECT_EQ(test::findButton(window, "Remove b"), nullptr);
}

}  // namespace
