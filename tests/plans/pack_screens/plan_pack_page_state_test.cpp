// What the package screens show and what their actions do to the form: the tile, variable rows,
// plan cards, chips and "More"; import over the edited content with its three kinds of message;
// export of the cleaned edits; the public tag dialog's answer.
#include <gtest/gtest.h>

#include <fstream>

#include "packs/plan_pack_text.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_page_state.hpp"
#include "platform/clipboard.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

// The new uuid makes the package look stored, which is what gives its tile a route. Parsing errors
// aren't caught here, so malformed yaml ends the test with an exception instead of yielding a
// half-filled package.
PlanPack pageStatePack(const char* yaml) {
    PlanPack p;
    p.uuid = Uuid::generate();
    p.model = parsePlanPackText(yaml);
    return p;
}

class RecordingPackClipboard final : public Clipboard {
public:
    void setText(std::string_view text) override { copied = std::string(text); }
    // Optional, so that "nothing was copied" stays distinct from "an empty text was copied". The
    // export test resets it between two exports.
    std::optional<std::string> copied;
};

}  // namespace

// A tile that shows a blank description, names an unnamed package wrongly, or opens a package
// without uuid.
TEST(PlanPackPageStateTest, TileRowsCardsAndChips) {
    // The description is quoted so that YAML keeps its three blanks. A plain run of blanks would
    // be read as no value, and the trimming would go untested.
    PlanPack p = pageStatePack("name: ''\ndescription: '   '\nidempotent: false");
    PlanPackTileView tile = planPackTileView(p);
    EXPECT_EQ(tile.title, "New Plan Pack");
    EXPECT_FALSE(tile.subtitle.has_value());
    EXPECT_EQ(tile.idempotenceLabel, "Not idempotent");
    EXPECT_EQ(tile.route, "/plan-packs/" + p.uuid->toBase64Url());
    // The tile is a value built from the package at the time of the call, so it has to be built
    // again after these changes. Without a uuid there is nothing for a route to address, and the
    // tile must offer none.
    p.uuid.reset();
    p.model.description = " d ";
    tile = planPackTileView(p);
    EXPECT_FALSE(tile.route.has_value());
    EXPECT_EQ(tile.subtitle, "d");

    struct VariableCase {
        const char* yaml;
        const char* title;
        const char* subtitle;
    };
    for (const VariableCase& c : {VariableCase{"{var_name: ' b ', name: Book, default: Dune}", "b", "Book · String · Default: Dune"},
                                  VariableCase{"{var_name: '', type: duration}", "Variable Name", "Duration"},
                                  VariableCase{"{var_name: n, type: integer, default: 3}", "n", "Integer · Default: 3"}}) {
        SCOPED_TRACE(c.yaml);
        // The case text is a single flow mapping, so wrapping it in a list gives exactly one
        // variable and index 0 is valid.
        const PlanPackModel m = parsePlanPackText(std::string("variables: [") + c.yaml + "]");
        const PackRowView row = packVariableRowView(m.variables[0]);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.subtitle, c.subtitle);
    }

    // One plan per kind of card: everything filled in, a description that cannot render, keys that
    // break idempotence, and an empty description.
    const PlanPack plans = pageStatePack(R"(plans:
  - {id: 1, desc: ' Read ', trigger: [], tag: [a, b], comment: ' c ', style: {time_taken: 1800}}
  - {id: 2, desc: '{{ missing }} x', trigger: [], tag: []}
  - {id: 3, desc: [a, b], trigger: [], tag: [], off: true, max_count: 3}
  - {id: 4, desc: '', trigger: [], tag: []}
)");
    const PlanPackEditController form(plans);
    const PackPageView view = packPageView(form);
    ASSERT_EQ(view.plans.size(), 4u);
    EXPECT_EQ(view.plans[0].title, "Read");
    // 1800 seconds become 30min, followed by the trimmed comment and then the tags in their own
    // order.
    EXPECT_EQ(view.plans[0].subtitle, "30min · c · a · b");
    EXPECT_EQ(view.plans[1].title, "{{ missing }} x") << "a failed render shows the raw description";
    EXPECT_EQ(view.plans[1].subtitle, "");
    // The keys don't follow the yaml, where desc comes before off and max_count. A list as desc
    // counts against idempotence just as the two control keys do.
    EXPECT_EQ(view.plans[2].subtitle, "Not idempotent: off, max_count, desc");
    EXPECT_EQ(view.plans[3].title, "Plan is empty");
    EXPECT_TRUE(view.showBindNotice);
    EXPECT_EQ(view.title, "Edit Plan Pack");

    PlanPackPublicTag blank{"  ", ""};
    EXPECT_EQ(publicTagChipLabel(blank), "Tag Name");
    EXPECT_EQ(publicTagChipLabel(PlanPackPublicTag{" work ", ""}), "work");
}

// "More" that calls a package with an off plan idempotent, or names the keys wrongly.
TEST(PlanPackPageStateTest, MoreRows) {
    // Both plans use off but only the second uses sleep, so the sentence checked below also shows
    // that a key shared by several plans is named once.
    PlanPackEditController form(pageStatePack(R"(package_version: 1.2.0
plans:
  - {id: 1, desc: a, trigger: [], tag: [], off: true}
  - {id: 2, desc: b, trigger: [], tag: [], sleep: 1, off: true}
)"));
    std::vector<RecordInfoRow> rows = packMoreRows(form);
    // Asserted, not merely expected, because the lines below index up to rows[3]. Further rows may
    // follow without breaking the test.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].value, "1");
    EXPECT_EQ(rows[1].value, "1.2.0");
    // The yaml names no author, so the row falls back to "You" until one is set below.
    EXPECT_EQ(rows[2].value, "You");
    EXPECT_EQ(rows[3].caption, "Not idempotent");
    EXPECT_EQ(rows[3].value, "Not idempotent, because off, sleep is used.");
    // Edits go through a copy that is handed back with setValue. The rows are a snapshot as well,
    // so they are built again afterwards. With the plans gone no key is in use, and the package
    // counts as idempotent.
    PlanPackModel m = form.current();
    m.plans.clear();
    m.author = "Ana";
    form.setValue(m);
    rows = packMoreRows(form);
    EXPECT_EQ(rows[2].value, "Ana");
    EXPECT_EQ(rows[3].caption, "Idempotent");
}

// An import that answers with the wrong message, changes the form when it fails, or keeps the
// old content beside the new.
TEST(PlanPackPageStateTest, ImportMessages) {
    const PlanPack original = pageStatePack("name: Old\nplans: [{id: 1, desc: a, trigger: [], tag: []}]");
    struct Case {
        const char* text;
        const char* answer;
    };
    // Blank text is answered with an empty message, not an error. "[1, 2]" is valid YAML, but its
    // top level is a list, so it gets the same answer as broken syntax. An unsupported version has
    // its own message, while a wrong value inside a readable package is reported with its reason.
    const std::vector<Case> cases = {
        {"", ""},
        {"  \n ", ""},
        {"[1, 2]", "Invalid YAML/JSON"},
        {"{\"a\": ", "Invalid YAML/JSON"},
        {"format_version: 2\nname: x", "Unsupported format_version: 2"},
        {"name: [x]", "Import failed: \"name\" must be a text, got a list"},
        {"variables: [{var_name: x, type: number}]",
         "Import failed: `number` is not one of the supported values: string, integer, boolean, duration, time, date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own form, so a change leaked by one failed import cannot affect the
        // next.
        PlanPackEditController form(original);
        EXPECT_EQ(importPlanPackText(form, c.text), c.answer);
        // Comparing the whole model catches a partial import too, such as a name taken over before
        // a later field was refused.
        EXPECT_EQ(form.current(), original.model);
    }
    PlanPackEditController form(original);
    // The text has no plans on purpose: the old plan would still be there if the import merged
    // into the form instead of replacing its content.
    EXPECT_EQ(importPlanPackText(form, "name: New\ndescription: d\npackage_version: 1.1.0\n"), "success");
    EXPECT_EQ(form.current().name, "New");
    EXPECT_TRUE(form.current().plans.empty());
    EXPECT_EQ(form.storedPack().uuid, original.uuid) << "the stored identity stays";
    // Import changes only the edited content, so the form now differs from its stored package and
    // still has to be saved.
    EXPECT_TRUE(form.isDirty());
}

// An export of the stored content instead of the edits, one that keeps blank entries, or a long
// one put on the clipboard.
TEST(PlanPackPageStateTest, ExportGoesToTheClipboardOrAFile) {
    // The variable is blank in both var_name and name, so cleanedModel() drops it and the exported
    // text must not contain it.
    PlanPackEditController form(pageStatePack("name: Short\nvariables: [{var_name: '', name: ''}]"));
    form.setDescription("edited");
    RecordingPackClipboard clipboard;
    const std::filesystem::path downloads = test::freshDir("pack-export");
    FullDataTarget target;
    // The target holds a bare pointer, so the clipboard has to outlive each export that uses it.
    target.clipboard = &clipboard;
    target.downloadsPath = [downloads] { return downloads; };
    std::vector<std::string> lines = runUntilComplete(exportPlanPack(form.cleanedModel(), target));
    ASSERT_TRUE(clipboard.copied.has_value());
    EXPECT_EQ(lines, (std::vector<std::string>{"Copied to clipboard"}));
    // Reading the copied text back checks its content without tying the test to the exact YAML
    // layout.
    const PlanPackModel back = parsePlanPackText(*clipboard.copied);
    EXPECT_EQ(back.description, "edited");
    EXPECT_TRUE(back.variables.empty());

    // Cleared so that the check after the second export cannot be met by the text of the first.
    clipboard.copied.reset();
    PlanPackModel big = form.cleanedModel();
    // Long enough to be sent to a file instead of the clipboard.
    big.description = std::string(110'000, 'x');
    lines = runUntilComplete(exportPlanPack(big, target));
    EXPECT_FALSE(clipboard.copied.has_value());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Export saved to file");
    // Drops the six characters of "File: " to leave the bare path.
    const std::string path = lines[1].substr(std::string("File: ").size());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), downloads);
    // rfind with start position 0 returns 0 only if the name begins with this prefix; what follows
    // is left open. The version is 0.0.0 because the yaml sets none.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("ksv-Short-0.0.0-", 0), 0u);

    // The long model is used again because only the file route asks for the folder. The exception
    // must come back as an output line and not escape from the export.
    target.downloadsPath = []() -> std::filesystem::path { throw std::runtime_error("Cannot get downloads directory"); };
    lines = runUntilComplete(exportPlanPack(big, target));
    EXPECT_EQ(lines, (std::vector<std::string>{"Error: Cannot get downloads directory"}));
}

// Tags the dialog offers that start with "_" or are blank, or answers applied to the wrong tag.
TEST(PlanPackPageStateTest, PublicTagAnswers) {
    PlanPackEditController form(pageStatePack(R"(plans:
  - {id: 1, desc: a, trigger: [], tag: [' work ', _internal, ' ', b]}
  - {id: 2, desc: b, trigger: [], tag: [a, b]}
public_tags: [{name: a}, {name: b}]
)"));
    // " work " is trimmed, "_internal" and the blank tag are left out, and b, used by both plans,
    // appears once. The result is sorted: in order of first use it would be work, b, a.
    EXPECT_EQ(collectUsedTags(form.current()), (std::vector<std::string>{"a", "b", "work"}));
    struct Case {
        const char* what;
        // The public tag the dialog was opened for, or nullopt when a new one is being added.
        std::optional<std::size_t> index;
        // nullopt means the dialog was dismissed, which must differ from an answer with a blank
        // name.
        std::optional<PublicTagEditResult> answer;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"dismissed", 0, std::nullopt, {"a", "b"}},
        {"delete at an index", 0, PublicTagEditResult{"", "", true}, {"b"}},
        {"delete without an index", std::nullopt, PublicTagEditResult{"", "", true}, {"a", "b"}},
        {"a blank name", 1, PublicTagEditResult{"  ", "d", false}, {"a", "b"}},
        {"renamed, trimmed", 1, PublicTagEditResult{" work ", "d", false}, {"a", "work"}},
        {"added", std::nullopt, PublicTagEditResult{"work", "", false}, {"a", "b", "work"}},
        {"nothing added for a blank name", std::nullopt, PublicTagEditResult{" ", "", false}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the stored package gives each case the tags a and b again.
        PlanPackEditController f(form.storedPack());
        applyPublicTagResult(f, c.index, c.answer);
        std::vector<std::string> names;
        for (const PlanPackPublicTag& t : f.current().publicTags) names.push_back(t.name);
        EXPECT_EQ(names, c.names);
    }
}

// A dragged row takes the place of the row it is dropped on, the order Alt+Up / Alt+Down gives by
// steps; a drag of the other section, of a row gone since, or onto itself moves nothing.
TEST(PlanPackPageStateTest, ADroppedRowTakesThePlaceOfTheRowUnderIt) {
    // One-letter names and one-digit ids let the helpers below show a whole order as a short
    // string such as "cab" or "213".
    const char* yaml = R"(variables:
  - {var_name: a, name: A}
  - {var_name: b, name: B}
  - {var_name: c, name: C}
plans:
  - {id: 1, desc: one, trigger: []}
  - {id: 2, desc: two, trigger: []}
  - {id: 3, desc: three, trigger: []}
)";
    auto variableNames = [](const PlanPackEditController& f) {
        std::string names;
        for (const PlanPackVariable& v : f.current().variables) names += v.varName;
        return names;
    };
    auto planIds = [](const PlanPackEditController& f) {
        std::string ids;
        for (const PlanTemplate& t : f.plans()) ids += std::to_string(t.id().value);
        return ids;
    };
    struct Case {
        const char* what;
        // The section of the row dropped on. The dragged row's section travels inside data, so the
        // two can disagree.
        PackRowSection section;
        std::string data;
        std::size_t onto;
        // Expected both as the return value of dropPackRow and as the form's dirty state.
        bool moves;
        std::string variables;
        std::string plans;
    };
    // The dragged row ends at the index of the row it is dropped on, in either direction: moving 0
    // to 2 turns abc into bca, behind c, and moving 2 to 0 gives cab, before a. Index 3 is one
    // past the last of three rows. The malformed texts would show if they were half read:
    // "plan:1x" taken as 1 and dropped on 0 would give 213.
    const std::vector<Case> cases = {
        {"the last variable onto the first", PackRowSection::variables, packRowDragData(PackRowSection::variables, 2),
         0, true, "cab", "123"},
        {"the first variable onto the last", PackRowSection::variables, packRowDragData(PackRowSection::variables, 0),
         2, true, "bca", "123"},
        {"a plan onto its neighbour", PackRowSection::plans, packRowDragData(PackRowSection::plans, 0), 1, true, "abc",
         "213"},
        {"onto itself", PackRowSection::plans, packRowDragData(PackRowSection::plans, 1), 1, false, "abc", "123"},
        {"a plan onto a variable", PackRowSection::variables, packRowDragData(PackRowSection::plans, 0), 2, false, "abc",
         "123"},
        {"a variable onto a plan", PackRowSection::plans, packRowDragData(PackRowSection::variables, 2), 0, false, "abc",
         "123"},
        {"a row no longer there", PackRowSection::plans, packRowDragData(PackRowSection::plans, 3), 0, false, "abc",
         "123"},
        {"onto a row no longer there", PackRowSection::plans, packRowDragData(PackRowSection::plans, 0), 3, false,
         "abc", "123"},
        {"no index", PackRowSection::plans, "plan:", 0, false, "abc", "123"},
        {"an index with more after it", PackRowSection::plans, "plan:1x", 0, false, "abc", "123"},
        {"a negative index", PackRowSection::plans, "plan:-1", 0, false, "abc", "123"},
        {"no section", PackRowSection::plans, "2", 0, false, "abc", "123"},
        {"text dragged in from elsewhere", PackRowSection::variables, "variables:1", 0, false, "abc", "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanPackEditController form(pageStatePack(yaml));
        EXPECT_EQ(dropPackRow(form, c.section, c.data, c.onto), c.moves);
        // Both lists are checked in each case, so a drop that reorders the other section is
        // noticed.
        EXPECT_EQ(variableNames(form), c.variables);
        EXPECT_EQ(planIds(form), c.plans);
        // A refused drop must not leave the form asking to be saved.
        EXPECT_EQ(form.isDirty(), c.moves);
    }

    // The same order as Alt+Up twice on the last plan.
    PlanPackEditController keys(pageStatePack(yaml));
    // Each step starts where the one before left the plan: 123 becomes 132, then 312.
    keys.movePlan(2, 1);
    keys.movePlan(1, 0);
    PlanPackEditController dragged(pageStatePack(yaml));
    ASSERT_TRUE(dropPackRow(dragged, PackRowSection::plans, packRowDragData(PackRowSection::plans, 2), 0));
    EXPECT_EQ(planIds(dragged), planIds(keys));
    EXPECT_EQ(planIds(dragged), "312");
}
