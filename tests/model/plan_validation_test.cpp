// Plan validation: each rule's message, their fixed order, start times checked against the
// sample sun table, and trigger messages with their position.
#include <gtest/gtest.h>

#include "model/plan_validation.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {

using Messages = std::vector<std::string>;
// Well-formed id for the source-map rows, so that a row using it can fail only through its format.
// The "nope" row shows that a malformed id gives the general desc message.
const char* const kUuid = "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f";
const char* const kDescMessage = "desc must be String, List<String> or an external source map";
const char* const kAtMessage = "at must be a valid time value or start with \"after\" / \"before\"";

// Baseline that passes every rule, as the "valid" row checks, so whatever messages a test gets
// come from its own change. It holds exactly one trigger, which the position numbers in the
// trigger messages depend on.
PlanModel validPlan() {
    PlanModel p;
    p.desc = "Water the plants";
    p.tag = {"garden"};
    DateRP t;
    t.every = TextList{"day"};
    p.trigger = {t};
    return p;
}

}  // namespace

// Each rule on its own: the message it gives, or none for the values it must let through.
TEST(PlanValidationTest, Rules) {
    // The change is a plain function pointer, so its lambda cannot capture anything. The whole
    // message list is compared, which means an extra, missing or reordered message fails the row
    // as well.
    struct Case {
        const char* what;
        void (*change)(PlanModel&);
        Messages messages;
    } cases[] = {
        {"valid", [](PlanModel&) {}, {}},
        {"list index too large", [](PlanModel& p) { p.desc = ordered_json::array({"a", "b"}); p.index = 3; },
         {"index must not exceed desc length"}},
        {"list index last", [](PlanModel& p) { p.desc = ordered_json::array({"a", "b"}); p.index = 2; }, {}},
        {"list index zero", [](PlanModel& p) { p.desc = ordered_json::array({"a", "b"}); p.index = 0; },
         {"index must be a positive number"}},
        {"empty list", [](PlanModel& p) { p.desc = ordered_json::array(); }, {}},
        {"text with index", [](PlanModel& p) { p.index = 1; }, {"index must be null when desc is String"}},
        {"list with a number", [](PlanModel& p) { p.desc = ordered_json::array({"a", 1}); }, {kDescMessage}},
        {"list with a number and index 0", [](PlanModel& p) { p.desc = ordered_json::array({"a", 1}); p.index = 0; },
         {kDescMessage, "index must be a positive number"}},
        {"no desc", [](PlanModel& p) { p.desc = nullptr; }, {kDescMessage}},
        {"number desc", [](PlanModel& p) { p.desc = 5; }, {kDescMessage}},
        {"source with a bad id",
         [](PlanModel& p) { p.desc = ordered_json{{"source", "clipping"}, {"name", "Quotes"}, {"id", "nope"}}; },
         {kDescMessage}},
        {"source with format",
         [](PlanModel& p) {
             // The placeholder is written here without inner spaces and must pass, although the
             // message for a missing one spells it with spaces.
             p.desc = ordered_json{{"source", "clipping"}, {"name", "Quotes"}, {"id", kUuid}, {"format", "Read: {{content}}"}};
         },
         {}},
        {"format without placeholder",
         [](PlanModel& p) {
             // Single braces around the word do not count as the placeholder, so this row gets the
             // format message while the id and the rest of the map stay valid.
             p.desc = ordered_json{{"source", "clipping"}, {"name", "Quotes"}, {"id", kUuid}, {"format", "Read: {content}"}};
         },
         {"format must contain {{ content }}"}},
        {"match", [](PlanModel& p) { p.match = "some"; }, {"match must be \"all\" or \"any\""}},
        {"match any", [](PlanModel& p) { p.match = "any"; }, {}},
        {"empty tag", [](PlanModel& p) { p.tag = {"a", ""}; }, {"tag elements cannot be empty"}},
        {"blank tag", [](PlanModel& p) { p.tag = {" "}; }, {}},
        {"empty condition", [](PlanModel& p) { p.except = TextList{""}; }, {"except elements cannot be empty"}},
        {"empty condition list", [](PlanModel& p) { p.delIf = TextList{}; }, {}},
        {"sleep", [](PlanModel& p) { p.sleep = 0; }, {"sleep must be a positive number"}},
        {"max count", [](PlanModel& p) { p.maxCount = -1; }, {"maxCount must be a positive number"}},
        {"limits of one", [](PlanModel& p) { p.sleep = 1; p.maxCount = 1; }, {}},
    };
    for (const auto& c : cases) {
        PlanModel p = validPlan();
        c.change(p);
        EXPECT_EQ(validate(p), c.messages) << c.what;
    }
}

// Start times: order forms, clock times, "about", "once" and words of the sample sun table pass;
// other words, broken offsets and offsets beyond any date give the message, never an exception.
TEST(PlanValidationTest, StartTimes) {
    // The check is looser than a strict clock: "7:75" passes with a one-digit hour and 75 minutes.
    // Order words may start with a capital and be joined by a space or an underscore, and an
    // offset may contain spaces and several units.
    for (const char* ok : {"after breakfast", "Before_sleep", "07:30", "7:75", "about 07:30", "sunset", "once",
                           "about tomorrow_dusk+1h", "dawn-15m", "sunrise + 1h 30m"}) {
        PlanModel p = validPlan();
        p.at = ok;
        EXPECT_EQ(validate(p), Messages{}) << ok;
    }
    // Near misses of the accepted forms: "afterlunch" lacks the separator that "after breakfast"
    // has, "sunrise+1h-5m" changes sign midway where "sunrise + 1h 30m" does not, and "about" has
    // no time after it. The offset of 99999999999w is well formed but far too large, so it has to
    // end in the message rather than in an overflow or an exception.
    for (const char* bad : {"soon", "yesterday_sunset", "sunset+1..5m", "sunset+1.2.3h", "about 1..5m", "sunset-99999999999w",
                            "sunrise+1h-5m", "afterlunch", "", "about"}) {
        PlanModel p = validPlan();
        p.at = bad;
        EXPECT_EQ(validate(p), Messages{kAtMessage}) << bad;
    }
}

// Trigger messages come last, each prefixed with the trigger's position counted from 1.
TEST(PlanValidationTest, TriggerMessagesAndOrder) {
    // The valid trigger from the baseline stays at position 1 and gives no message, so the
    // appended one is reported as 2. Its condition is left at the default, which gives the "if"
    // message; "Monday" gives the "after" message behind it.
    PlanModel p = validPlan();
    DependP bad;
    bad.after = "Monday";
    p.trigger.push_back(bad);
    EXPECT_EQ(validate(p), (Messages{"trigger[2]: \"if\" must not be an empty string",
                                     "trigger[2]: \"after\" must be a valid time/day value"}));

    // Starts from the plan that already has the bad trigger, then breaks the other rules together,
    // because their relative order shows only when several fail at once.
    PlanModel all = p;
    all.desc = ordered_json::array({"a", 1});
    // The list has two elements, so 5 is too large. The length rule still runs although the number
    // in the list already makes desc invalid, and both messages are expected.
    all.index = 5;
    all.match = "x";
    all.tag = {""};
    all.except = TextList{""};
    // One empty element among good ones is enough, and the list still gives a single message.
    all.delayIf = TextList{"", "a"};
    all.startIf = TextList{""};
    all.stopIf = TextList{""};
    all.delIf = TextList{""};
    all.sleep = 0;
    all.maxCount = 0;
    all.at = "soon";
    // A date trigger with neither "every" nor "on" set. Inserting it at the front moves the valid
    // trigger to 2 and the bad one from 2 to 3, so the expected positions jump from 1 to 3: silent
    // triggers are counted too.
    DateRP empty;
    all.trigger.insert(all.trigger.begin(), empty);
    EXPECT_EQ(validate(all), (Messages{kDescMessage, "index must not exceed desc length", "match must be \"all\" or \"any\"",
                                       "tag elements cannot be empty", "except elements cannot be empty",
                                       "delay_if elements cannot be empty", "start_if elements cannot be empty",
                                       "stop_if elements cannot be empty", "del_if elements cannot be empty",
                                       "sleep must be a positive number", "maxCount must be a positive number", kAtMessage,
                                       "trigger[1]: either \"every\" or \"on\" must be specified",
                                       "trigger[3]: \"if\" must not be an empty string",
                                       "trigger[3]: \"after\" must be a valid time/day value"}));
}
