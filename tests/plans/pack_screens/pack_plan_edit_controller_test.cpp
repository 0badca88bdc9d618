// The pack plan editor without its widgets: the two clean-up commands, snippets going into the
// text, the duration chip's text, the switch between text and form with form edits reaching the
// text, and Save and Delete putting entries back into the package; the variable editor's form.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/trigger_patterns.hpp"
#include "model/duration_json.hpp"
#include "packs/pack_plan_editor_state.hpp"
#include "packs/plan_pack_text.hpp"
#include "packs/yaml_json_reader.hpp"
#include "plans/description_ops.hpp"
#include "plans/pack_screens/pack_plan_edit_controller.hpp"
#include "plans/pack_screens/pack_variable_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {

// The keys come in the order they stand in, because ordered_json keeps insertion order; comparing
// the result therefore checks the order as well as the set. Nested keys are not included.
std::vector<std::string> editorKeysOf(const ordered_json& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items()) keys.push_back(key);
    return keys;
}

// Three entries around a templated one, so Save and Delete show they touch only their index.
class PackPlanEditorFixture : public ::testing::Test {
protected:
    // The middle entry is the interesting one: its description is a template that renders to
    // "Hello" through the default of "title", while its tag and comment are plain values.
    static PlanPack editorPack() {
        PlanPack p;
        p.uuid = Uuid::generate();
        p.model = parsePlanPackText(
            "variables: [{var_name: title, type: string, default: Hello}]\n"
            "plans:\n"
            "  - {id: 1, desc: first}\n"
            "  - {id: 2, desc: '{{title}}', tag: [a], comment: c}\n"
            "  - {id: 3, desc: third}\n");
        return p;
    }
    // The package that the editors under test work on. Each editor is built on it with an index,
    // and what it saves or deletes is read back through current(). The framework makes a new
    // fixture for each test, so changes don't carry over.
    PlanPackEditController pack{editorPack()};
};

}  // namespace

TEST(PackPlanCleanupTest, FillThenRemoveNullKeys) {
    const PlanTemplate entry{ordered_json::parse(R"({"desc":"x","id":7})")};
    const PlanTemplate filled = fillMissingPlanKeys(entry);
    // The order is part of the result: the filled entry follows the order of the defaults, with
    // "id" at the very end.
    const std::vector<std::string> expected = {"desc",   "index",   "trigger", "match",     "tag",   "at",     "except",
                                               "delay_if", "active", "off",     "start_if",  "stop_if", "sleep", "del_if",
                                               "max_count", "style", "assign",  "comment",   "id"};
    EXPECT_EQ(editorKeysOf(filled.map), expected);
    EXPECT_EQ(filled.map["desc"], "x");
    // An absent map is filled in with its own inner defaults, of which only "to" and "via" have a
    // value; the three null ones are what the second command takes out again.
    EXPECT_EQ(filled.map["assign"], ordered_json::parse(R"({"to":"myself","via":"app","url":null,"data":null,"auth":null})"));

    const PlanTemplate stripped = removeNullPlanKeys(filled);
    // Of the 19 filled keys, the 12 that are null disappear. Removing nulls is therefore no exact
    // inverse of filling: "trigger", "tag", "off", "assign" and "comment" were not in the entry at
    // first and stay with their default values.
    EXPECT_EQ(editorKeysOf(stripped.map),
              (std::vector<std::string>{"desc", "trigger", "tag", "off", "assign", "comment", "id"}));
    EXPECT_EQ(editorKeysOf(stripped.map["assign"]), (std::vector<std::string>{"to", "via"}));
}

TEST(PackPlanCleanupTest, NestedValuesTable) {
    struct Case {
        const char* what;
        const char* value;
        const char* fallback;  // null: stripNullEntries instead of the merge
        const char* expected;
    };
    // One table serves two functions: rows with a fallback go through mergeMissingKeys, rows
    // without one through stripNullEntries. In the merge the fallback sets the order and the value
    // wins, so {"z":1,"b":2} over {"a":0,"b":0} gives a from the fallback, b = 2 in second place,
    // then z.
    for (const Case& c : {
             Case{"null list items stay, maps in lists lose null keys", R"({"a":[null,{"b":null,"c":1}],"d":null})", nullptr,
                  R"({"a":[null,{"c":1}]})"},
             Case{"nested maps lose null keys at every depth", R"({"s":{"t":{"u":null,"v":2}}})", nullptr, R"({"s":{"t":{"v":2}}})"},
             Case{"fallback order first, then the value's own keys", R"({"z":1,"b":2})", R"({"a":0,"b":0})",
                  R"({"a":0,"b":2,"z":1})"},
             Case{"a map beside a non-map fallback stays as it is", R"({"style":{"color":5}})", R"({"style":null})",
                  R"({"style":{"color":5}})"},
             Case{"nested maps are completed", R"({"assign":{"via":"x"}})", R"({"assign":{"to":"me","via":"app"}})",
                  R"({"assign":{"to":"me","via":"x"}})"},
             Case{"a list is not merged with a list", R"({"tag":["a"]})", R"({"tag":["b","c"]})", R"({"tag":["a"]})"},
         }) {
        SCOPED_TRACE(c.what);
        const ordered_json value = ordered_json::parse(c.value);
        const ordered_json got = c.fallback ? mergeMissingKeys(value, ordered_json::parse(c.fallback)) : stripNullEntries(value);
        // Comparing the printed text makes the order of the keys count, at nested levels too.
        EXPECT_EQ(got.dump(), ordered_json::parse(c.expected).dump());
    }
    // A value that is no map has no keys to complete, so it comes back unchanged whatever the
    // fallback is.
    EXPECT_EQ(mergeMissingKeys(ordered_json("text"), planDefaultsMap()), ordered_json("text"));
}

TEST(PackPlanSnippetTest, InsertAtCaretOrAppend) {
    struct Case {
        const char* what;
        const char* text;
        bool placed;
        std::size_t start, end;
        const char* snippet;
        const char* expected;
        std::size_t caret;
    };
    // The caret has to end up behind the inserted text: replacing characters 6 to 9 with the five
    // of "{{t}}" puts it at 11. In "é: ü" the offsets 3 and 4 enclose the last letter although the
    // string is six bytes long. In "ab" the offsets 5 and 9 both become 2, so the snippet is
    // appended and the caret is at 3.
    for (const Case& c : {
             Case{"caret never placed appends", "desc: a", false, 0, 0, "{{}}", "desc: a{{}}", 11},
             Case{"caret at the start", "desc: a", true, 0, 0, "X", "Xdesc: a", 1},
             Case{"selection replaced", "desc: abc", true, 6, 9, "{{t}}", "desc: {{t}}", 11},
             Case{"selection made backwards", "desc: abc", true, 9, 6, "Z", "desc: Z", 7},
             Case{"offsets count characters, not bytes", "é: ü", true, 3, 4, "x", "é: x", 4},
             Case{"offsets past the end are clamped", "ab", true, 5, 9, "c", "abc", 3},
         }) {
        SCOPED_TRACE(c.what);
        const SnippetEdit edit = insertSnippet(c.text, c.placed, c.start, c.end, c.snippet);
        EXPECT_EQ(edit.text, c.expected);
        EXPECT_EQ(edit.caret, c.caret);
    }
    // Each line with text moves two columns to the right, which keeps the lines' relation to one
    // another, so "  at" becomes four columns deep. The blank line stays empty and gets no
    // trailing blanks.
    EXPECT_EQ(indentLines("- daily\n\n  at: x\n"), "  - daily\n\n    at: x\n");
    EXPECT_EQ(indentLines(""), "");
}

// A trigger chip text that loses its indent (a line left at the margin ends the "trigger:" list
// or breaks the entry), or one that reads back as a different trigger.
TEST(PackPlanSnippetTest, TriggerChipTextStandsUnderTheTriggerKey) {
    // A fixed date makes the triggers built from it the same on each run.
    const CivilDate thursday{2026, 12, 17};
    for (EasyTriggerPattern pattern : {EasyTriggerPattern::daily, EasyTriggerPattern::weekly}) {
        SCOPED_TRACE(static_cast<int>(pattern));
        const TriggerModel trigger = fromEasyPattern(pattern, thursday);
        const std::string snippet = triggerSnippetText(trigger);
        ASSERT_TRUE(snippet.starts_with("  - ")) << snippet;
        std::size_t pos = 0;
        // Walks the text line by line. A last line without a line break has no nl, so it is taken
        // up to the end and pos is set to the size, which ends the loop.
        while (pos < snippet.size()) {
            const std::size_t nl = snippet.find('\n', pos);
            const std::string line = snippet.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            EXPECT_TRUE(line.empty() || line.starts_with("  ")) << line;
            pos = nl == std::string::npos ? snippet.size() : nl + 1;
        }
        // Where the chip lands in practice: under the key, with the entry going on after it.
        PackPlanEditorState state{"desc: x\ntrigger:\n" + snippet + "tag: [a]\n", std::nullopt};
        // The "tag" line behind the snippet matters: it stays a key of its own only if the snippet
        // ends its last line and doesn't draw the next one into the list.
        const std::optional<PlanTemplate> read = parsePlanTemplate(state);
        ASSERT_TRUE(read) << state.parseError.value_or("") << "\n" << state.text;
        ASSERT_TRUE(read->map["trigger"].is_array());
        ASSERT_EQ(read->map["trigger"].size(), 1u);
        EXPECT_EQ(triggerModelFromJson(read->map["trigger"][0]), trigger) << state.text;
        EXPECT_EQ(read->map["tag"], ordered_json::array({"a"}));
    }
}

// The chip's text must read back as the picked duration, or the plan silently loses time.
TEST(PackPlanSnippetTest, DurationChipTextReadsBackExactly) {
    using namespace std::chrono;
    EXPECT_EQ(durationSnippetText(minutes(90)), "1h30m");
    // Leaving out the 30 seconds would still give a readable duration, only a shorter one, so this
    // loss is checked by itself.
    EXPECT_NE(durationSnippetText(hours(2) + seconds(30)), "2h");
    // The values cover seconds alone, a gap between hours and seconds, the last second of a day, a
    // full day, and more than a day, where the hours go past 24.
    for (Duration d : {Duration(seconds(45)), Duration(minutes(30)), Duration(hours(2) + seconds(30)),
                       Duration(hours(23) + minutes(59) + seconds(59)), Duration(hours(24)), Duration(hours(30) + seconds(1))}) {
        SCOPED_TRACE(d.count());
        // The text is put behind its key without quotes, as a snippet in the editor would stand,
        // so the YAML reader's own idea of the value's type is part of the round trip.
        const std::string text = durationSnippetText(d);
        // The text as the YAML reader hands it to the plan reader.
        const ordered_json read = parseYamlOrJsonMap("time_taken: " + text)["time_taken"];
        EXPECT_EQ(durationFromJson(read), d) << text;
    }
}

TEST_F(PackPlanEditorFixture, OpensAsTextAndMarksChangesOfTheText) {
    PackPlanEditController c(pack, 1);
    EXPECT_TRUE(c.yamlMode());
    // The entry was written in flow style and is shown in block style. The quotes round the
    // template are needed: in YAML a plain value can't begin with a brace, which would open a map.
    EXPECT_EQ(c.yamlText(), "id: 2\ndesc: '{{title}}'\ntag:\n  - a\ncomment: c\n");
    EXPECT_FALSE(c.isDirty());
    EXPECT_EQ(c.resolvedDesc(), "Hello");
    int notified = 0;
    c.addListener([&] { ++notified; });
    const std::string opened = c.yamlText();
    c.setYamlText(opened + ifSnippetText().data());
    EXPECT_TRUE(c.isDirty());
    c.setYamlText(opened);
    EXPECT_FALSE(c.isDirty());
    // One notice for each of the two text changes, including the one that returns to the opening
    // text; the listener was added after the controller was built, so opening is not counted.
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(c.canCopy());
}

TEST_F(PackPlanEditorFixture, FormEditsReachTheTextExceptTemplatedKeys) {
    PackPlanEditController c(pack, 1);
    // An empty string means that the switch succeeded; otherwise the message is returned.
    // Switching alone changes nothing, so the editor is not dirty yet.
    ASSERT_EQ(c.switchToForm(), "");
    EXPECT_FALSE(c.yamlMode());
    EXPECT_FALSE(c.isDirty());
    c.addTag("b");
    EXPECT_TRUE(c.isDirty());
    // The tag is in the text while the form is still showing, so the text doesn't wait for the
    // switch back.
    EXPECT_NE(c.yamlText().find("  - b"), std::string::npos);
    // The form shows the rendered desc; the entry's template must survive.
    EXPECT_TRUE(c.isTemplatedKey("desc"));
    EXPECT_FALSE(c.isTemplatedKey("tag"));
    c.switchToYaml();
    EXPECT_TRUE(c.yamlMode());
    const ordered_json map = parseYamlOrJsonMap(c.yamlText());
    // The form worked with the rendered "Hello". Had the whole form been written back, the
    // template would have been lost here.
    EXPECT_EQ(map["desc"], "{{title}}");
    EXPECT_EQ(map["tag"], ordered_json::parse(R"(["a","b"])"));
    EXPECT_EQ(map["comment"], "c");

    ASSERT_EQ(c.switchToForm(), "");
    c.setTimeTaken(std::chrono::minutes(5));
    // Saving works straight from the form, with no switch to the text first. The duration ends up
    // under "style", a key this entry didn't have before.
    EXPECT_TRUE(c.replacePlan());
    const ordered_json saved = pack.current().plans[1].map;
    EXPECT_EQ(durationFromJson(saved["style"]["time_taken"]), Duration(std::chrono::minutes(5)));
    EXPECT_EQ(pack.current().plans[0].map["desc"], "first");
    EXPECT_EQ(pack.current().plans[2].map["desc"], "third");
}

TEST_F(PackPlanEditorFixture, FailuresKeepTheTextAndTheMode) {
    PackPlanEditController c(pack, 0);
    // The text is valid YAML, but a list instead of a map, so it fails when its root is checked
    // and doesn't get as far as rendering.
    c.setYamlText("- not a map");
    EXPECT_EQ(c.switchToForm(), "YAML/JSON root must be a mapping");
    EXPECT_TRUE(c.yamlMode());
    // A clean-up command that can't read the text reports the same message and leaves the text as
    // typed, so the user's work is kept.
    EXPECT_EQ(c.applyTemplateTransform(fillMissingPlanKeys), "YAML/JSON root must be a mapping");
    EXPECT_EQ(c.yamlText(), "- not a map");
    EXPECT_FALSE(c.errors().empty());
    EXPECT_FALSE(c.replacePlan());

    // This time the text parses as a map and the failure comes later, from a variable the package
    // doesn't define. The editor must remain in text mode then as well.
    c.setYamlText("desc: '{{missing}}'");
    const std::string message = c.switchToForm();
    EXPECT_NE(message.find("render"), std::string::npos) << message;
    EXPECT_TRUE(c.yamlMode());
}

TEST_F(PackPlanEditorFixture, CleanupFromTheFormEndsInTheText) {
    PackPlanEditController c(pack, 2);
    ASSERT_EQ(c.switchToForm(), "");
    c.addTag("t");
    // The command takes in the tag just added in the form and then leaves the editor in text mode,
    // where the filled entry can be seen.
    EXPECT_EQ(c.applyTemplateTransform(fillMissingPlanKeys), "");
    EXPECT_TRUE(c.yamlMode());
    const ordered_json map = parseYamlOrJsonMap(c.yamlText());
    EXPECT_EQ(editorKeysOf(map).back(), "id");
    EXPECT_EQ(map["tag"], ordered_json::parse(R"(["t"])"));
}

TEST_F(PackPlanEditorFixture, SaveAndDeleteTouchOnlyTheirIndex) {
    PackPlanEditController c(pack, 1);
    c.setYamlText("id: 2\ndesc: changed\n");
    ASSERT_TRUE(c.replacePlan());
    ASSERT_EQ(pack.current().plans.size(), 3u);
    // The saved entry is exactly what the text says. The old "tag" and "comment" are gone, so Save
    // replaces the entry and doesn't merge into it.
    EXPECT_EQ(pack.current().plans[1].map, ordered_json::parse(R"({"id":2,"desc":"changed"})"));
    EXPECT_EQ(pack.current().plans[2].map["id"], 3);

    PackPlanEditController d(pack, 0);
    d.removePlan();
    ASSERT_EQ(pack.current().plans.size(), 2u);
    // Removing the first entry moves the others down by one: the changed entry goes from 1 to 0
    // and "third" from 2 to 1.
    EXPECT_EQ(pack.current().plans[0].map["desc"], "changed");
    EXPECT_EQ(pack.current().plans[1].map["desc"], "third");
}

TEST_F(PackPlanEditorFixture, VariableEditorTypesTheDefaultAndChecksTheName) {
    // The package already holds "title" at index 0, so the new variable is at index 1.
    const std::size_t index = pack.addVariable();
    PackVariableEditController v(pack, index);
    v.setVarName("n");
    v.setDefaultText("42");
    // A new variable keeps its default as text, so 42 is a string until the type says otherwise.
    // Each change of type then converts the value in both directions, while the text in the field
    // stays "42".
    EXPECT_EQ(v.current().defaultValue, ordered_json("42"));
    v.setType(PlanPackVarType::integer);
    EXPECT_EQ(v.current().defaultValue, ordered_json(42));
    EXPECT_EQ(v.defaultText(), "42");
    v.setType(PlanPackVarType::string);
    EXPECT_EQ(v.current().defaultValue, ordered_json("42"));
    v.setType(PlanPackVarType::boolean);
    v.setDefaultText("true");
    EXPECT_EQ(v.current().defaultValue, ordered_json(true));
    v.setDefaultText("");
    // An empty field means no default at all, which is different from a default that is an empty
    // string.
    EXPECT_FALSE(v.current().defaultValue.has_value());
    EXPECT_TRUE(v.errors().empty());
    v.setVarName(" x");
    EXPECT_EQ(v.errors(), std::vector<std::string>{"var_name must be a valid identifier"});

    v.setVarName("n");
    v.setType(PlanPackVarType::integer);
    v.setDefaultText("42");
    v.replaceVariable();
    ASSERT_EQ(pack.current().variables.size(), 2u);
    EXPECT_EQ(pack.current().variables[0].varName, "title");
    EXPECT_EQ(pack.current().variables[1].defaultValue, ordered_json(42));

    PackVariableEditController first(pack, 0);
    // Removing index 0 moves "n" into its place, so the name tells whether the right variable was
    // removed.
    first.removeVariable();
    ASSERT_EQ(pack.current().variables.size(), 1u);
    EXPECT_EQ(pack.current().variables[0].varName, "n");
}

// A list description with an index switched to a single line in the form: the index goes from
// the text too, so the entry still validates (a kept index on a single text fails validation).
TEST_F(PackPlanEditorFixture, SingleLineDescriptionFromTheFormDropsTheIndex) {
    PackPlanEditController c(pack, 0);
    c.setYamlText("id: 1\ndesc:\n  - one\n  - two\nindex: 1\ntrigger:\n  - pattern: DateRP\n    every: [day]\n");
    ASSERT_EQ(c.switchToForm(), "");
    // The list with its index must be valid at the start; only then does the same check at the end
    // say something about the change. front() in the message is evaluated only if the check fails,
    // which is when the list has an entry.
    ASSERT_TRUE(c.errors().empty()) << c.errors().front();
    // Called while the form is showing: the helper changes the description through the controller,
    // and the text read below has to have followed.
    ASSERT_TRUE(setDescSingleLine(c));
    const ordered_json map = parseYamlOrJsonMap(c.yamlText());
    EXPECT_TRUE(map["desc"].is_string()) << c.yamlText();
    EXPECT_FALSE(map.contains("index")) << c.yamlText();
    EXPECT_TRUE(c.errors().empty()) << c.errors().front();
}
