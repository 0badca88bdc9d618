// The pack plan editor and the variable editor in the main window's root, opened from the pack
// page's plan cards and variable rows: the YAML text with its menu and snippets, the clean-up
// commands, the form, Save and Delete back into the package page's form; a variable's typed
// default and the refused var_name.
#include "progress/progress_screen_fixture.hpp"

#include "app/logical_day.hpp"
#include "app/theme/app_theme.hpp"
#include "database/plan_pack_dao.hpp"
#include "engine/at_spec.hpp"
#include "engine/trigger_patterns.hpp"
#include "packs/pack_plan_editor_state.hpp"
#include "packs/plan_pack_text.hpp"
#include "packs/yaml_json_reader.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// Each test starts with openEditorPack(), which leaves the package page showing, then clicks a
// card or a row to reach an editor. yamlBuffer() searches the widget tree anew at each call, so
// its result follows the editor through its switches between text and form. The helpers that
// assert return void, because a failing ASSERT_ macro returns from the function it stands in.
class PackEditorsScreenTest : public test::ProgressScreenTest {
protected:
    void openEditorPack() {
        PlanPack p;
        p.model = parsePlanPackText(
            "name: Study\n"
            "plans:\n"
            "  - {id: 1, desc: Read, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}\n"
            "  - {id: 2, desc: Write, trigger: [{pattern: DateRP, every: [day]}]}\n");
        const Uuid id = runUntilComplete(db->planPackDao().insertPack(p));
        // The id from insertPack goes into the route in its base64url form. The wait for "Write",
        // the second plan's description, holds the test until the stored plans are drawn.
        open("/plan-packs/" + id.toBase64Url());
        ASSERT_TRUE(showsSoon("Write")) << allTexts();
    }
    // Polls for up to ten seconds, since a click only starts the navigation. The route pointer is
    // tested before its name is read, because it can be null.
    bool onRoute(const char* name) {
        return test::spinUntil([&] { return router->current().route && router->current().route->name == name; }, 10s);
    }
    // Only a visible text view with the accessible name "YAML" counts, so null also tells a test
    // that the editor is showing its form.
    GtkTextBuffer* yamlBuffer() {
        GtkWidget* view = test::findWidget(root, [](GtkWidget* w) {
            return GTK_IS_TEXT_VIEW(w) && gtk_widget_is_visible(w) && test::accessibleNameOf(w) == "YAML";
        });
        return view ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr;
    }
    // The text comes back as a copy that GTK allocates, so it is freed here once the string holds
    // it. An empty result can mean an empty buffer or no text view; a test that must tell them
    // apart asks yamlBuffer().
    std::string yamlShown() {
        GtkTextBuffer* b = yamlBuffer();
        if (!b) return "";
        GtkTextIter s, e;
        gtk_text_buffer_get_bounds(b, &s, &e);
        char* text = gtk_text_buffer_get_text(b, &s, &e, FALSE);
        std::string out = text;
        g_free(text);
        return out;
    }
    // Activates the item straight from the button's menu without popping the menu up, then drains
    // the event loop so that the command's effects are in place for the next check.
    void chooseMenu(const std::string& label) {
        GtkWidget* more = shownButton("More actions");
        ASSERT_NE(more, nullptr) << allTexts();
        GtkWidget* menu = GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(more)));
        GtkWidget* chosen = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* i = items; i; i = i->next)
            if (GTK_IS_MENU_ITEM(i->data) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)))
                chosen = GTK_WIDGET(i->data);
        // gtk_container_get_children hands over the list but not the widgets in it, so only the
        // list is freed and the chosen item stays valid.
        g_list_free(items);
        ASSERT_NE(chosen, nullptr) << label;
        gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
        EventLoop::instance().runUntilIdle();
    }
    // Takes the picture of the main window unless another widget, such as a dialog, is given. The
    // light theme is put back at the end, so the steps after it don't run under the dark one.
    void editorScreenshots(const std::string& name, GtkWidget* of = nullptr) {
        for (bool dark : {false, true}) {
            applyAppTheme(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
            EventLoop::instance().runUntilIdle();
            test::maybeSaveWindowScreenshot(of ? of : window, "KSV_THEME_SCREENSHOT_DIR", name + (dark ? "dark" : "light"));
        }
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }
};

}  // namespace

// A card that opens nothing, a snippet that is not appended before the caret was placed, the
// change mark missing, clean-up commands that reorder wrongly, or a Save or Delete that misses
// the card.
TEST_F(PackEditorsScreenTest, PlanCardOpensTheYamlEditor) {
    openEditorPack();
    gtk_button_clicked(GTK_BUTTON(shownButton("Write")));
    ASSERT_TRUE(onRoute("packPlanEditor"));
    ASSERT_TRUE(showsSoon("Plan")) << allTexts();
    EXPECT_EQ(test::findButton(root, "Copy"), nullptr);
    // The opening text is the baseline for two later checks: the snippet must land right after it,
    // and putting it back must clear the change mark.
    const std::string opened = yamlShown();
    EXPECT_NE(opened.find("desc: Write"), std::string::npos) << opened;

    gtk_button_clicked(GTK_BUTTON(shownButton("{% if %}")));
    EXPECT_EQ(yamlShown(), opened + "{% if %}{% else %}{% endif %}");
    EXPECT_TRUE(showsSoon("Plan *")) << allTexts();
    // The change mark depends on the text differing from the opening text, not on an edit having
    // happened, so restoring the same characters removes the asterisk.
    gtk_text_buffer_set_text(yamlBuffer(), opened.c_str(), -1);
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(shows("Plan *"));

    chooseMenu("Fill missing keys");
    nlohmann::ordered_json map = parseYamlOrJsonMap(yamlShown());
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items()) keys.push_back(key);
    // The size is unsigned, so with fewer than two keys the subtraction below would wrap round to
    // a huge index.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[keys.size() - 2], "comment");
    EXPECT_EQ(keys.back(), "id");
    chooseMenu("Remove null keys");
    keys.clear();
    map = parseYamlOrJsonMap(yamlShown());
    for (const auto& [key, value] : map.items()) keys.push_back(key);
    // These seven keys are the ones whose value is not null after the filling. "tag" is among them
    // although this entry was stored without one, so the filling gave it a value that the second
    // command keeps; "id", first in the stored text, now closes the entry.
    EXPECT_EQ(keys, (std::vector<std::string>{"desc", "trigger", "tag", "off", "assign", "comment", "id"}));
    const std::string edited0 = yamlShown();

    // A refused Save lists the messages over the entry as it renders.
    gtk_text_buffer_set_text(yamlBuffer(), "id: 2\ndesc: x\ntrigger: 5\n", -1);
    EventLoop::instance().runUntilIdle();
    // "trigger: 5" is readable YAML but a number is no list of triggers, so the entry parses and
    // is still refused. The editor must stay open, and the text from before is put back
    // afterwards.
    gtk_button_clicked(GTK_BUTTON(shownButton("Save")));
    ASSERT_TRUE(showsSoon("Rendered with default/sample values")) << allTexts();
    EXPECT_TRUE(onRoute("packPlanEditor"));
    gtk_text_buffer_set_text(yamlBuffer(), edited0.c_str(), -1);
    EventLoop::instance().runUntilIdle();

    chooseMenu("Form");
    ASSERT_TRUE(test::spinUntil([&] { return yamlBuffer() == nullptr; }, 5s)) << "the text gives way to the form";
    editorScreenshots("pack-plan-form-");
    chooseMenu("YAML");
    ASSERT_NE(yamlBuffer(), nullptr);

    const std::string edited = yamlShown();
    // The position is checked before use: with npos, at + 11 would wrap round and cut the text at
    // a wrong place.
    const std::size_t at = edited.find("desc: Write");
    ASSERT_NE(at, std::string::npos);
    // 11 is the length of "desc: Write", so the text is cut in front of it and picked up again
    // right behind it; whatever the clean-up commands left around that line is saved unchanged.
    gtk_text_buffer_set_text(yamlBuffer(), (edited.substr(0, at) + "desc: Written" + edited.substr(at + 11)).c_str(), -1);
    EventLoop::instance().runUntilIdle();
    editorScreenshots("pack-plan-yaml-");
    gtk_button_clicked(GTK_BUTTON(shownButton("Save")));
    ASSERT_TRUE(onRoute("planPackDetail"));
    // The new description on the page shows that Save reached its card, and "Read" that the
    // neighbour was left alone.
    EXPECT_TRUE(showsSoon("Written")) << allTexts();
    EXPECT_TRUE(shows("Read"));

    gtk_button_clicked(GTK_BUTTON(shownButton("Read")));
    ASSERT_TRUE(onRoute("packPlanEditor"));
    gtk_button_clicked(GTK_BUTTON(shownButton("Delete Plan")));
    GtkWidget* confirm = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (confirm = dialogTitled("Delete Plan")) != nullptr; }, 10s)) << allTexts();
    // The search is confined to the confirmation dialog, so that it is the dialog's button that
    // gets clicked and not one in the editor behind it.
    gtk_button_clicked(GTK_BUTTON(shownButton("Delete", confirm)));
    ASSERT_TRUE(onRoute("planPackDetail"));
    // Polled because the route can change before the page has redrawn its cards without the
    // deleted one.
    EXPECT_TRUE(test::spinUntil([&] { return !shows("Read"); }, 10s)) << allTexts();
    EXPECT_TRUE(shows("Written"));
}

// A chip missing from the bar, a trigger that lands unindented (so it is not under "trigger:"),
// or a start time that is appended instead of replacing the selection.
TEST_F(PackEditorsScreenTest, TriggerAndStartTimeChipsInsertAtTheCaret) {
    openEditorPack();
    gtk_button_clicked(GTK_BUTTON(shownButton("Write")));
    ASSERT_TRUE(onRoute("packPlanEditor"));
    ASSERT_NE(yamlBuffer(), nullptr) << allTexts();
    const std::string head = "desc: Write\ntrigger:\n";
    const std::string tail = "tag: [b]\n";
    gtk_text_buffer_set_text(yamlBuffer(), (head + tail).c_str(), -1);
    GtkTextIter caret;
    // GTK counts characters while size() counts bytes; they agree here because the text is plain
    // ASCII. The head is 12 + 9 = 21 characters long, so the caret stands at the start of the
    // "tag" line.
    gtk_text_buffer_get_iter_at_offset(yamlBuffer(), &caret, static_cast<int>(head.size()));
    gtk_text_buffer_place_cursor(yamlBuffer(), &caret);
    EventLoop::instance().runUntilIdle();

    gtk_button_clicked(GTK_BUTTON(shownButton("Triggers")));
    GtkWidget* menu = dialogNamed("add-trigger-menu");
    ASSERT_NE(menu, nullptr);
    GtkWidget* daily = test::findWidget(menu, [](GtkWidget* w) {
        // rfind with position 0 is a prefix test: the accessible name may go on after "Daily".
        return GTK_IS_BUTTON(w) && test::accessibleNameOf(w).rfind("Daily", 0) == 0;
    });
    ASSERT_NE(daily, nullptr);
    gtk_button_clicked(GTK_BUTTON(daily));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Add Trigger")) != nullptr &&
                                             gtk_widget_get_name(dialog) == std::string("trigger-dialog"); },
                                10s));
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Save")));
    ASSERT_TRUE(test::spinUntil([&] { return yamlShown() != head + tail; }, 10s));
    const std::string withTrigger = yamlShown();
    // The first list item must follow the "trigger:" line directly, indented by two spaces; the
    // checks below then make sure that the "tag" line still closes the text.
    ASSERT_EQ(withTrigger.rfind(head + "  - ", 0), 0u) << withTrigger;
    ASSERT_GE(withTrigger.size(), tail.size());
    EXPECT_EQ(withTrigger.substr(withTrigger.size() - tail.size()), tail) << withTrigger;
    // Reading the whole text back as an entry proves more than its look: one trigger under the
    // key, equal to the daily pattern, with "tag" still a key of its own.
    PackPlanEditorState read{withTrigger, std::nullopt};
    const std::optional<PlanTemplate> plan = parsePlanTemplate(read);
    ASSERT_TRUE(plan) << read.parseError.value_or("") << "\n" << withTrigger;
    ASSERT_EQ(plan->map["trigger"].size(), 1u) << withTrigger;
    // The expected trigger is built for the date of the app's own day clock, so both sides use the
    // same day.
    const CivilDate today = container->read(dayClockProvider).calendarToday;
    EXPECT_EQ(triggerModelFromJson(plan->map["trigger"][0]), fromEasyPattern(EasyTriggerPattern::daily, today)) << withTrigger;
    EXPECT_EQ(plan->map["tag"], nlohmann::ordered_json::array({"b"}));
    EXPECT_TRUE(showsSoon("Plan *")) << allTexts();

    // The start time replaces the selected placeholder.
    const std::string atLine = "desc: Write\nat: X\n";
    gtk_text_buffer_set_text(yamlBuffer(), atLine.c_str(), -1);
    GtkTextIter from, to;
    // The X is at offset 16, after the 12 characters of the first line and the 4 of "at: ", so the
    // selection runs from 16 to 17 and covers just that letter.
    gtk_text_buffer_get_iter_at_offset(yamlBuffer(), &from, static_cast<int>(atLine.find('X')));
    gtk_text_buffer_get_iter_at_offset(yamlBuffer(), &to, static_cast<int>(atLine.find('X') + 1));
    gtk_text_buffer_select_range(yamlBuffer(), &from, &to);
    EventLoop::instance().runUntilIdle();
    gtk_button_clicked(GTK_BUTTON(shownButton("Start Time")));
    GtkWidget* startDialog = dialogNamed("pack-start-time-dialog");
    ASSERT_NE(startDialog, nullptr);
    editorScreenshots("pack-start-time-dialog-", startDialog);
    GtkWidget* value = test::findButton(startDialog, "Start Time");
    ASSERT_NE(value, nullptr);
    gtk_button_clicked(GTK_BUTTON(value));
    GtkWidget* clock = nullptr;
    // The time picker is recognised by its shape: a mapped dialog other than the first one that
    // holds exactly two spin buttons, the hour and the minute.
    ASSERT_TRUE(test::spinUntil([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next) {
            GtkWidget* w = GTK_WIDGET(t->data);
            if (w != startDialog && GTK_IS_DIALOG(w) && gtk_widget_get_mapped(w) && test::spinButtonsIn(w).size() == 2) clock = w;
        }
        g_list_free(tops);
        return clock != nullptr;
    }, 10s));
    const std::vector<GtkSpinButton*> spins = test::spinButtonsIn(clock);
    gtk_spin_button_set_value(spins[0], 7);
    gtk_spin_button_set_value(spins[1], 30);
    // The responses go from the inner dialog to the outer one, so the picked time has reached the
    // start time dialog before that one is confirmed.
    gtk_dialog_response(GTK_DIALOG(clock), GTK_RESPONSE_OK);
    EventLoop::instance().runUntilIdle();
    gtk_dialog_response(GTK_DIALOG(startDialog), GTK_RESPONSE_OK);
    AtSpec picked;
    CivilDateTime seven;
    seven.hour = 7;
    seven.minute = 30;
    picked.clock = seven;
    // The expected text comes from AtSpec itself, so the check doesn't depend on how 7:30 is
    // spelled. Only the X gives way; "at: " and the line break stay.
    const std::string expected = "desc: Write\nat: " + picked.toText().value() + "\n";
    EXPECT_TRUE(test::spinUntil([&] { return yamlShown() == expected; }, 10s)) << yamlShown();

    // Cancel inserts nothing.
    gtk_button_clicked(GTK_BUTTON(shownButton("Start Time")));
    startDialog = dialogNamed("pack-start-time-dialog");
    ASSERT_NE(startDialog, nullptr);
    gtk_dialog_response(GTK_DIALOG(startDialog), GTK_RESPONSE_CANCEL);
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(yamlShown(), expected);
}

// A default stored as text for an Integer variable, or a var_name with a leading blank accepted.
TEST_F(PackEditorsScreenTest, VariableRowOpensTheVariableEditor) {
    openEditorPack();
    gtk_button_clicked(GTK_BUTTON(shownButton("Add Variable")));
    ASSERT_TRUE(showsSoon("Variable Name")) << allTexts();
    gtk_button_clicked(GTK_BUTTON(shownButton("Variable Name")));
    ASSERT_TRUE(onRoute("packVariableEditor"));
    EXPECT_EQ(test::findButton(root, "Copy"), nullptr);
    GtkWidget* varName = test::findEntry(root, "Variable Name");
    GtkWidget* def = test::findEntry(root, "Default");
    ASSERT_TRUE(varName && def) << allTexts();
    gtk_entry_set_text(GTK_ENTRY(varName), " x");
    // The default is typed before the type is chosen, so the change to Integer has to convert text
    // that is already in the field.
    gtk_entry_set_text(GTK_ENTRY(def), "42");
    GtkWidget* type = test::findWidget(root, [](GtkWidget* w) { return GTK_IS_COMBO_BOX(w); });
    ASSERT_NE(type, nullptr);
    gtk_combo_box_set_active(GTK_COMBO_BOX(type), 1);
    EventLoop::instance().runUntilIdle();
    gtk_button_clicked(GTK_BUTTON(shownButton("Save")));
    ASSERT_TRUE(showsSoon("var_name must be a valid identifier")) << allTexts();
    EXPECT_TRUE(onRoute("packVariableEditor"));
    editorScreenshots("pack-variable-");

    // Only the name is corrected. The type and the default must have outlived the refused Save, as
    // the row's "Integer · Default: 42" shows at the end.
    gtk_entry_set_text(GTK_ENTRY(varName), "x");
    EventLoop::instance().runUntilIdle();
    gtk_button_clicked(GTK_BUTTON(shownButton("Save")));
    ASSERT_TRUE(onRoute("planPackDetail"));
    EXPECT_TRUE(showsSoon("Integer · Default: 42")) << allTexts();
}
