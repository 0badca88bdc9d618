// The package screens in the main window's root on a fixture database: the packs list with its
// empty notice, tiles and "New Plan Pack" sheet; the pack page's bind notice, change mark, Add
// Plan, import over the edited content, Save and the missing Copy control; the category editor's
// package row, "Variables" and the warning while a required value is empty.
#include "progress/progress_screen_fixture.hpp"

#include "app/theme/app_theme.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "packs/plan_pack_text.hpp"
#include "plans/plan_category_dialog.hpp"
#include "plans/plans_page_state.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// Tests either store a package with storePack() and open its page, or begin at the list. What a
// page did is checked twice, on screen and by reading the database again through stored() or the
// DAO.
class PackPagesScreenTest : public test::ProgressScreenTest {
protected:
    Uuid storePack(const std::string& yaml, SyncStatus status = SyncStatus::pending) {
        PlanPack p;
        p.model = parsePlanPackText(yaml);
        p.seq = 1024;
        const Uuid id = runUntilComplete(db->planPackDao().insertPack(p));
        // Only the conflict status has an effect here; with another value the row keeps what the
        // insert gave it. The statement has no WHERE clause, so it marks each package in the table
        // and suits a test that stores a single one.
        if (status == SyncStatus::conflict)
            runUntilComplete(db->run([](Tx& tx) { tx.execute("UPDATE plan_packages SET sync_status = 'conflict'"); }));
        return id;
    }
    // Reads the row anew at each call, which lets a test poll it until a Save has arrived. The
    // result is dereferenced at once, so the id must belong to a stored package.
    PlanPack stored(const Uuid& id) { return *runUntilComplete(db->planPackDao().getPlanPackByUuid(id)); }
    void openPack(const Uuid& id) { open("/plan-packs/" + id.toBase64Url()); }
    GtkWidget* frameMenu() {
        GtkWidget* more = shownButton("More actions");
        return more ? GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(more))) : nullptr;
    }
    // Looks only at the menu's direct children, so an item of a submenu is not found. Null means
    // that no label matched exactly.
    static GtkWidget* menuItemIn(GtkWidget* menu, const std::string& label) {
        GtkWidget* chosen = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* i = items; i; i = i->next)
            if (GTK_IS_MENU_ITEM(i->data) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)))
                chosen = GTK_WIDGET(i->data);
        g_list_free(items);
        return chosen;
    }
    // A menu item of any pop-up menu the page made.
    static GtkWidget* anyMenuItem(const std::string& label) {
        // A GTK pop-up menu lives in a toplevel window of its own, outside the main window's
        // widget tree, so the search goes through all toplevels.
        GtkWidget* found = nullptr;
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t && !found; t = t->next)
            found = test::findWidget(GTK_WIDGET(t->data), [&](GtkWidget* w) {
                return GTK_IS_MENU_ITEM(w) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            });
        g_list_free(tops);
        return found;
    }
    // Setting the text makes the entry emit its change signal; draining the loop lets the page
    // react before the next check.
    void typeInto(GtkWidget* entry, const std::string& text) {
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        EventLoop::instance().runUntilIdle();
    }
    void saveScreenshots(const std::string& name) {
        for (bool dark : {false, true}) {
            applyAppTheme(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
            EventLoop::instance().runUntilIdle();
            test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", name + (dark ? "dark" : "light"));
        }
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }
};

// The entries are chosen for the checks they feed. "book" is required and has no default, so a
// category starts with an empty required value; "minutes" is optional and brings 30m. The second
// plan is off, which contradicts "idempotent: true" and shows whether the flag is recomputed. No
// description is a list, so the package can be bound to a category.
constexpr const char* kBindablePack = R"(name: Study
description: "  Daily study  "
package_version: "1.0.0"
idempotent: true
variables:
  - {var_name: book, name: Book, required: true}
  - {var_name: minutes, name: Minutes, type: duration, default: 30m, required: false}
plans:
  - {id: 1, desc: "Read {{ book }}", trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
  - {id: 2, desc: "Write", trigger: [{pattern: DateRP, every: [day]}], tag: [study], off: true}
)";

}  // namespace

// The empty notice missing, a blank name stored, a name stored with its spaces, or a new package
// that does not show up in the list.
TEST_F(PackPagesScreenTest, PacksListAndNewPlanPackSheet) {
    open("/plan-packs");
    ASSERT_TRUE(showsSoon("No plan packs yet. Use the top-right menu to create one.")) << allTexts();
    gtk_button_clicked(GTK_BUTTON(shownButton("More")));
    GtkWidget* item = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (item = anyMenuItem("New Plan Pack")) != nullptr; }, 10s));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    GtkWidget* sheet = dialogNamed("new-plan-pack-sheet");
    ASSERT_NE(sheet, nullptr);
    GtkWidget* name = test::findEntry(sheet, "Name");
    ASSERT_NE(name, nullptr);
    GtkWidget* caption = test::shownCaptionOf(sheet, name);
    ASSERT_NE(caption, nullptr) << "the focused Name field shows no label";
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "Name");
    // Three blanks are a name only before trimming. The sheet has to stay open, and the database
    // is asked as well, since a sheet that stays open could still have stored something.
    typeInto(name, "   ");
    gtk_button_clicked(GTK_BUTTON(shownButton("Add", sheet)));
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(gtk_widget_get_mapped(sheet));
    EXPECT_TRUE(runUntilComplete(db->planPackDao().packs(true)).empty());

    typeInto(name, "  Study  ");
    gtk_button_clicked(GTK_BUTTON(shownButton("Add", sheet)));
    ASSERT_TRUE(test::spinUntil([&] { return openDialogs().empty(); }, 10s));
    ASSERT_TRUE(showsSoon("Study")) << allTexts();
    const auto packs = runUntilComplete(db->planPackDao().packs(true));
    ASSERT_EQ(packs.size(), 1u);
    // The name is stored trimmed: "  Study  " becomes "Study". The first package of an empty list
    // gets the sequence number 1024.
    EXPECT_EQ(packs[0].model.name, "Study");
    EXPECT_EQ(packs[0].seq, 1024);
    EXPECT_NE(test::findWidget(root, [](GtkWidget* w) { return test::accessibleNameOf(w) == "Idempotent"; }), nullptr)
        << "the stored flag's mark is named";
    saveScreenshots("plan-packs-");

    gtk_button_clicked(GTK_BUTTON(shownButton("Study")));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().route && router->current().route->name == "planPackDetail"; }, 10s));
    // Decoding the route parameter must give the stored uuid, so the tile led to this package and
    // not merely to some package page.
    EXPECT_EQ(decodeRouteId(router->current().params.at("packId")), packs[0].uuid);
}

// A page that shows a Copy control, misses the bind notice or the change mark, an import that does
// not replace the fields, or a Save that stores nothing.
TEST_F(PackPagesScreenTest, PackPageEditsImportsAndSaves) {
    // The description is the list [a, b], and that alone is enough for the notice that the package
    // can't be bound to a category.
    const Uuid id = storePack(R"(name: Lists
package_version: "1.0.0"
plans:
  - {id: 3, desc: [a, b], trigger: [], tag: []}
)");
    openPack(id);
    ASSERT_TRUE(showsSoon("Uses a \"one time on\" or a description list; cannot be bound to a plan category")) << allTexts();
    EXPECT_TRUE(shows("Edit Plan Pack")) << allTexts();
    EXPECT_TRUE(shows("Metadata") && shows("Variables") && shows("Plans") && shows("Public Tags")) << allTexts();
    EXPECT_EQ(test::findButton(root, "Copy"), nullptr) << "no copy of a package is made from its page";
    // storePack() left the status at its default, pending, so there is no conflict to resolve.
    EXPECT_EQ(test::findButton(root, "Resolve Conflict"), nullptr);

    gtk_button_clicked(GTK_BUTTON(shownButton("Add Plan")));
    ASSERT_TRUE(showsSoon("Plan is empty")) << allTexts();
    // Adding a plan changes only the page's own copy, and the asterisk in the title says so;
    // nothing has been saved yet.
    EXPECT_TRUE(shows("Edit Plan Pack *")) << allTexts();

    GtkWidget* menu = frameMenu();
    ASSERT_NE(menu, nullptr);
    GtkWidget* import = menuItemIn(menu, "Import Plan Pack");
    ASSERT_NE(import, nullptr);
    ASSERT_NE(menuItemIn(menu, "Export Plan Pack"), nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(import));
    GtkWidget* dialog = dialogTitled("Import Plan Pack");
    ASSERT_NE(dialog, nullptr);
    GtkWidget* text = test::findWidget(dialog, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
    ASSERT_NE(text, nullptr);
    // Used twice on the same dialog, which works because a refused import leaves the dialog and
    // its text view in place.
    const auto importText = [&](const char* body) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), body, -1);
        gtk_button_clicked(GTK_BUTTON(shownButton("Import", dialog)));
        EventLoop::instance().runUntilIdle();
    };
    importText("format_version: 2\nname: x");
    EXPECT_TRUE(test::spinUntil([&] { return shows("Unsupported format_version: 2", dialog); }, 10s)) << allTexts(dialog);
    // The import replaces the edited content instead of adding to it. The page held plan 3 and the
    // new empty plan; afterwards it has the two plans of the imported text, which the count after
    // Save confirms.
    importText(kBindablePack);
    ASSERT_TRUE(test::spinUntil([&] { return openDialogs().empty(); }, 10s));
    GtkWidget* name = test::findEntry(root, "Name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(name)), "Study");
    EXPECT_TRUE(showsSoon("Write")) << allTexts();
    // The row of plan 2 joins its tag with the reason it counts as not idempotent, here its "off:
    // true".
    EXPECT_TRUE(shows("study · Not idempotent: off")) << allTexts();
    EXPECT_TRUE(shows("Book · String")) << allTexts();
    // The list description went away with the old content, so the notice must go too, before any
    // Save.
    EXPECT_FALSE(shows("Uses a \"one time on\" or a description list; cannot be bound to a plan category"));
    saveScreenshots("plan-pack-page-");

    gtk_button_clicked(GTK_BUTTON(shownButton("Save")));
    // Save writes to the database on its own time, so the row is read again until the new name is
    // there. The other fields are compared only after that.
    ASSERT_TRUE(test::spinUntil([&] { return stored(id).model.name == "Study"; }, 10s));
    EXPECT_EQ(stored(id).model.plans.size(), 2u);
    EXPECT_FALSE(stored(id).model.idempotent) << "recomputed at save: one plan is off";
}

// The public tags' add control drawn another way than the two above it (the toolkit's image
// button puts its icon closer to the text), so its text stands out of line with theirs.
TEST_F(PackPagesScreenTest, TheThreeAddControlsLineUp) {
    openPack(storePack("name: Lists\npackage_version: \"1.0.0\""));
    ASSERT_TRUE(showsSoon("Add Public Tag")) << allTexts();
    // Gives the left edge of a label's text in the root's coordinates, which makes controls in
    // different containers comparable. It returns -1 when there is no such label.
    const auto leftOf = [&](const char* text) {
        GtkWidget* label = test::findWidget(root, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && text == std::string(gtk_label_get_text(GTK_LABEL(w))); });
        EXPECT_NE(label, nullptr) << text;
        int x = -1, y = -1;
        if (label) gtk_widget_translate_coordinates(label, root, 0, 0, &x, &y);
        return x;
    };
    const int variable = leftOf("Add Variable");
    // Without this check three labels that were not found would agree at -1, and the comparisons
    // below would pass.
    EXPECT_GT(variable, 0);
    EXPECT_EQ(leftOf("Add Plan"), variable);
    EXPECT_EQ(leftOf("Add Public Tag"), variable);
}

// A conflict the page does not offer to resolve.
TEST_F(PackPagesScreenTest, AConflictedPackOffersResolveConflict) {
    const Uuid id = storePack("name: Synced", SyncStatus::conflict);
    openPack(id);
    EXPECT_NE(shownButton("Resolve Conflict"), nullptr) << allTexts();
}

// The category editor without the package row or "Variables", an optional variable outside its
// section, or the warning not following the values.
TEST_F(PackPagesScreenTest, CategoryDialogShowsThePackageAndItsVariables) {
    const Uuid pack = storePack(kBindablePack);
    const Uuid category = runUntilComplete(createPlanCategory(*db, "Books", stored(pack), true));
    open("/plans");
    std::unique_ptr<PlanCategoryDialog> editor;
    // Set by the editor's close callback, which holds a reference to it, so it has to outlive the
    // editor.
    bool closed = false;
    editor = std::make_unique<PlanCategoryDialog>(*container, *db, category, [&](FrameOutcome) { closed = true; });
    // The editor gets a window of its own, and the lookups below are given that window so they
    // don't search the main one.
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(w), 700, 900);
    gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(editor->widget().gobj()));
    gtk_widget_show(w);
    ASSERT_TRUE(test::spinUntil([&] { return shows("Cannot be changed once set", w); }, 10s)) << allTexts(w);
    EXPECT_TRUE(shows("Variables", w));
    EXPECT_TRUE(shows("Study", w));
    // The asterisk belongs to a required variable. "book" has no default, so its value is empty
    // and the warning has to show from the start.
    EXPECT_TRUE(shows("Book *", w)) << allTexts(w);
    const auto warning = "Some required options are empty. This plan pack will not participate in task generation.";
    EXPECT_TRUE(shows(warning, w)) << allTexts(w);
    GtkWidget* optional = test::findWidget(w, [](GtkWidget* x) { return GTK_IS_EXPANDER(x); });
    ASSERT_NE(optional, nullptr);
    // The count covers "minutes" alone, the one variable with "required: false". Its default 30m
    // is shown as "30min" once the section is opened.
    EXPECT_STREQ(gtk_expander_get_label(GTK_EXPANDER(optional)), "Optional variables (1)");
    EXPECT_FALSE(gtk_expander_get_expanded(GTK_EXPANDER(optional)));
    gtk_expander_set_expanded(GTK_EXPANDER(optional), TRUE);
    ASSERT_TRUE(test::spinUntil([&] { return shows("30min", w); }, 5s)) << allTexts(w);

    GtkWidget* book = test::findEntry(w, "Book *");
    ASSERT_NE(book, nullptr);
    typeInto(book, "Dune");
    // The warning follows the field as it is typed into; no Save has happened at this point.
    EXPECT_FALSE(shows(warning, w));
    for (bool dark : {false, true}) {
        applyAppTheme(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(w, "KSV_THEME_SCREENSHOT_DIR", std::string("category-pack-") + (dark ? "dark" : "light"));
    }
    applyAppTheme(ThemeMode::light, 0xFF2196F3);
    gtk_button_clicked(GTK_BUTTON(test::findButton(w, "Save")));
    ASSERT_TRUE(test::spinUntil([&] {
        return runUntilComplete(db->planCategoryDao().getByUuid(category))->variables.at("book") == "Dune";
    }, 10s));
    EXPECT_TRUE(test::spinUntil([&] { return closed; }, 10s)) << "the editor closes after its save";
    // The order matters: the widget leaves the window while the editor that provides it still
    // exists, then the editor goes, and the window is destroyed last, when it no longer holds
    // anything of the editor's.
    gtk_container_remove(GTK_CONTAINER(w), GTK_WIDGET(editor->widget().gobj()));
    editor.reset();
    gtk_widget_destroy(w);
}
