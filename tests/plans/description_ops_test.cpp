// The description operations and the description source dialog's Apply over a plan form: what
// each form of `desc` reads as, what each operation writes (and leaves alone), and what the
// dialog's choices make of the plan.
#include <gtest/gtest.h>

#include "plans/description_ops.hpp"
#include "plans/description_source_state.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

using Json = nlohmann::ordered_json;

// Two distinct ids let a case tell "the same category chosen again" from "another category", which
// the source operations treat differently.
const Uuid kDescCatA = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
const Uuid kDescCatB = Uuid::parse("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Fields other than desc and index keep their defaults, so comparing whole plans afterwards also
// shows a write to a field the operation had no business changing.
PlanModel planWith(Json desc, std::optional<std::int64_t> index = std::nullopt) {
    PlanModel p;
    p.desc = std::move(desc);
    p.index = index;
    return p;
}

// Without a format the key is absent, not empty, which is how the "format cleared" case tells
// removal from storing "". Keys go in as source, id, name, format, and that order matters because
// ordered_json compares objects entry by entry in sequence.
Json clippingDesc(const Uuid& id, const std::string& name, std::optional<std::string> format = std::nullopt) {
    Json map = Json::object();
    map["source"] = "clipping";
    map["id"] = id.toString();
    map["name"] = name;
    if (format) map["format"] = *format;
    return map;
}

// The language is process-wide state, and the expected placeholder and count texts are English, so
// it is pinned before each test. The destructor hands it back to the system setting even after a
// failed assertion, which also undoes the switch to Spanish in the plural test.
class DescriptionOpsTest : public ::testing::Test {
protected:
    DescriptionOpsTest() { AppLocalizations::setCurrent(Language::en); }
    ~DescriptionOpsTest() override { AppLocalizations::followSystem(); }
};

}  // namespace

// Catches a reader that takes a mixed list for a list of texts, or a map for a source without
// checking it.
TEST_F(DescriptionOpsTest, ReadsEachFormOfTheDescription) {
    struct Case {
        const char* name;
        Json desc;
        std::string asText;
        // A form that has no text of its own is expected to give the placeholder here, and a list
        // counts as such a form even when asText can join it.
        std::string textOrPlaceholder;
        std::vector<std::string> lines;
        bool textList;
        bool source;
    };
    // The text and line readers are not mirror images. A plain text gives the placeholder as its
    // lines, not itself as one line. An empty list is still a text list, so it reads as "" and no
    // lines. The list [1, "x"] has no joined text, yet its lines are still "1" and "x".
    const Case cases[] = {
        {"text", "Read", "Read", "Read", {"error behavior"}, false, false},
        {"list", Json::array({"a", "b"}), "a\nb", "error behavior", {"a", "b"}, true, false},
        {"empty list", Json::array(), "", "error behavior", {}, true, false},
        {"number first", Json::array({1, "x"}), "error behavior", "error behavior", {"1", "x"}, false, false},
        {"source", clippingDesc(kDescCatA, "Quotes"), "error behavior", "error behavior", {"error behavior"}, false, true},
        {"map without id", Json{{"source", "clipping"}, {"name", "Q"}}, "error behavior", "error behavior",
         {"error behavior"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanModel p = planWith(c.desc);
        EXPECT_EQ(descAsText(p), c.asText);
        EXPECT_EQ(descTextOrPlaceholder(p), c.textOrPlaceholder);
        EXPECT_EQ(descLinesOrPlaceholder(p), c.lines);
        EXPECT_EQ(isTextListDesc(p), c.textList);
        EXPECT_EQ(hasDescSource(p), c.source);
    }
}

// Catches an operation that writes another form than its own, touches the index while changing
// desc, or notifies without a change.
TEST_F(DescriptionOpsTest, OperationsChangeOnlyWhatTheyName) {
    struct Case {
        const char* name;
        PlanModel before;
        // The returned flag says whether the plan changed, and it is checked against the plan
        // itself below.
        std::function<bool(PlanForm&)> op;
        PlanModel after;
    };
    // setDescIndex takes a step, not a position: 3 with -1 gives 2, and a missing index with 1
    // gives 1, so none counts as 0. Passing nullopt removes the index. setDescLines splits at line
    // breaks: "a\n\n  b  \n" becomes "a", "", "  b  ", "", then trimming and dropping empties
    // leaves ["a", "b"]. Only joining into a single text clears the index, while the opposite
    // conversion and clearing a source keep it.
    const Case cases[] = {
        {"text typed", planWith("a"), [](PlanForm& f) { return setDescText(f, "ab"); }, planWith("ab")},
        {"typing into a list is ignored", planWith(Json::array({"a"})), [](PlanForm& f) { return setDescText(f, "x"); },
         planWith(Json::array({"a"}))},
        {"typing into a mixed list is ignored", planWith(Json::array({1, "x"})),
         [](PlanForm& f) { return setDescText(f, "y"); }, planWith(Json::array({1, "x"}))},
        {"lines trimmed, empty dropped, index kept", planWith(Json::array({"old"}), 2),
         [](PlanForm& f) { return setDescLines(f, "a\n\n  b  \n"); }, planWith(Json::array({"a", "b"}), 2)},
        {"no lines", planWith(Json::array({"old"})), [](PlanForm& f) { return setDescLines(f, ""); }, planWith(Json::array())},
        {"format typed", planWith(clippingDesc(kDescCatA, "Q")), [](PlanForm& f) { return setDescFormat(f, "x {{ content }}"); },
         planWith(clippingDesc(kDescCatA, "Q", "x {{ content }}"))},
        {"format cleared", planWith(clippingDesc(kDescCatA, "Q", "x")), [](PlanForm& f) { return setDescFormat(f, ""); },
         planWith(clippingDesc(kDescCatA, "Q"))},
        {"format on a text is ignored", planWith("a"), [](PlanForm& f) { return setDescFormat(f, "x"); }, planWith("a")},
        {"increase from none", planWith(Json::array({"a"})), [](PlanForm& f) { return setDescIndex(f, 1); },
         planWith(Json::array({"a"}), 1)},
        {"decrease", planWith(Json::array({"a"}), 3), [](PlanForm& f) { return setDescIndex(f, -1); },
         planWith(Json::array({"a"}), 2)},
        {"reset", planWith(Json::array({"a"}), 3), [](PlanForm& f) { return setDescIndex(f, std::nullopt); },
         planWith(Json::array({"a"}))},
        {"single line joins and clears the index", planWith(Json::array({"a", "b"}), 2),
         [](PlanForm& f) { return setDescSingleLine(f); }, planWith("a\nb")},
        {"multi-line wraps the text, index kept", planWith("Read", 1), [](PlanForm& f) { return setDescMultiLine(f); },
         planWith(Json::array({"Read"}), 1)},
        {"multi-line of a list does nothing", planWith(Json::array({"a"})), [](PlanForm& f) { return setDescMultiLine(f); },
         planWith(Json::array({"a"}))},
        {"clear source", planWith(clippingDesc(kDescCatA, "Q"), 2), [](PlanForm& f) { return clearDescSource(f); },
         planWith("", 2)},
        {"clipping source drops the format", planWith(clippingDesc(kDescCatA, "Q", "x")),
         [](PlanForm& f) { return setClippingDescSource(f, kDescCatB, "B"); }, planWith(clippingDesc(kDescCatB, "B"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanForm form(c.before);
        int heard = 0;
        // The listener is added after the form has its starting plan, so the count covers the
        // operation alone.
        form.addListener([&] { ++heard; });
        const bool changed = c.op(form);
        EXPECT_EQ(form.current(), c.after);
        // Rows whose before and after are equal expect false here, which is how the ignored
        // operations are checked.
        EXPECT_EQ(changed, !(c.before == c.after));
        // One operation gives one notification even when it writes both desc and index, as the
        // single-line case does.
        EXPECT_EQ(heard, changed ? 1 : 0);
    }
}

// Catches a count that ignores the plural rule or the language.
TEST_F(DescriptionOpsTest, CountFollowsThePluralRule) {
    // Zero takes the plural form in English, so only a count of 1 gives "item".
    EXPECT_EQ(descCountText(0), "Total 0 items");
    EXPECT_EQ(descCountText(1), "Total 1 item");
    EXPECT_EQ(descCountText(6), "Total 6 items");
    AppLocalizations::setCurrent(Language::es);
    EXPECT_EQ(descCountText(1), "Total 1 elemento");
    EXPECT_EQ(descCountText(2), "Total 2 elementos");
}

// Catches a dialog that opens on the wrong source, a Confirm allowed without a category, a
// category lost by switching to Internal and back, and Apply writing the wrong form.
TEST_F(DescriptionOpsTest, SourceDialogAppliesTheChoice) {
    // These names differ from the "Q" and "Old" stored in the plans below, so a result shows which
    // of the two Apply wrote.
    const std::vector<DescSourceOption> offered = {{kDescCatA, "Quotes"}, {kDescCatB, "Words"}};
    {
        // A source other than "clipping" still opens the dialog on clippings, with the category
        // taken from the map's id.
        DescriptionSourceState s(planWith(Json{{"source", "web"}, {"name", "Feed"}, {"id", kDescCatB.toString()}}));
        EXPECT_TRUE(s.clipping());
        EXPECT_EQ(s.category(), kDescCatB);
    }
    {
        DescriptionSourceState s(planWith("Read"));
        EXPECT_FALSE(s.clipping());
        EXPECT_FALSE(s.multiLine());
        s.chooseClippings();
        EXPECT_FALSE(s.canConfirm());
        // The state keeps the choices and the form is passed in only at Apply, so a refused Apply
        // must return false and leave the form as it was.
        PlanForm form(planWith("Read"));
        EXPECT_FALSE(s.apply(form, offered));
        EXPECT_EQ(form.current(), planWith("Read"));
        s.chooseCategory(kDescCatA);
        s.chooseInternal();
        s.chooseClippings();
        EXPECT_EQ(s.category(), kDescCatA);
        EXPECT_TRUE(s.apply(form, offered));
        EXPECT_EQ(form.current(), planWith(clippingDesc(kDescCatA, "Quotes")));
    }

    struct Case {
        const char* name;
        PlanModel before;
        std::function<void(DescriptionSourceState&)> choose;
        // Apply looks up the category's name in this list, so each row can vary it.
        std::vector<DescSourceOption> offered;
        PlanModel after;
    };
    // Choosing the stored category again keeps the format but refreshes the name, "Old" becoming
    // "Quotes". If the category is not offered, the plan's own name stays.
    const Case cases[] = {
        {"text to multi-line", planWith("Read", 1), [](auto& s) { s.chooseMultiLine(true); }, offered,
         planWith(Json::array({"Read"}), 1)},
        {"list to single line clears the index", planWith(Json::array({"a", "b"}), 2),
         [](auto& s) { s.chooseMultiLine(false); }, offered, planWith("a\nb")},
        {"source to internal multi-line", planWith(clippingDesc(kDescCatA, "Q")),
         [](auto& s) {
             // Leaving a source starts from the text "", so multi-line gives a list with one empty
             // item, [""], not an empty list.
             s.chooseInternal();
             s.chooseMultiLine(true);
         },
         offered, planWith(Json::array({""}))},
        {"source to internal single line", planWith(clippingDesc(kDescCatA, "Q")),
         [](auto& s) {
             s.chooseInternal();
             s.chooseMultiLine(false);
         },
         offered, planWith("")},
        {"the same source again keeps its format", planWith(clippingDesc(kDescCatA, "Old", "x {{content}}")),
         [](auto&) {}, offered, planWith(clippingDesc(kDescCatA, "Quotes", "x {{content}}"))},
        {"another source drops the format", planWith(clippingDesc(kDescCatA, "Q", "x")),
         [](auto& s) { s.chooseCategory(kDescCatB); }, offered, planWith(clippingDesc(kDescCatB, "Words"))},
        {"a category no longer offered keeps the plan's name", planWith(clippingDesc(kDescCatA, "Mine")),
         [](auto& s) { s.chooseCategory(kDescCatA); }, std::vector<DescSourceOption>{},
         planWith(clippingDesc(kDescCatA, "Mine"))},
        {"a mixed list is left alone", planWith(Json::array({1, "x"})), [](auto& s) { s.chooseMultiLine(false); }, offered,
         planWith(Json::array({1, "x"}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptionSourceState s(c.before);
        c.choose(s);
        PlanForm form(c.before);
        // True means the choice was accepted, not that the plan changed: the mixed list row
        // expects true with its plan untouched.
        EXPECT_TRUE(s.apply(form, c.offered));
        EXPECT_EQ(form.current(), c.after);
    }

    // The first category never gets a uuid, and a source refers to its category by id, so it must
    // not be offered.
    std::vector<ClippingCatg> catgs(2);
    catgs[0].name = "no uuid";
    catgs[1].uuid = kDescCatA;
    catgs[1].name = "Quotes";
    EXPECT_EQ(descSourceOptions(catgs), (std::vector<DescSourceOption>{{kDescCatA, "Quotes"}}));
}
