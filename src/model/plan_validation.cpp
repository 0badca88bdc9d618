/*
 * Checks a plan field by field and collects a message for each rule it breaks, so one call can
 * report several problems. The start time is tested by running the time resolvers against sample
 * data, and each trigger goes through its own validate overload. The order of the checks is the
 * order of the messages.
 */
#include "model/plan_validation.hpp"

#include <algorithm>

#include "model/time_expression.hpp"
#include "model/trigger_validation.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// Built once, on the first call, and shared afterwards. The resolved time is discarded by
// isValidAt, so these values only have to let the words resolve.
const DayTable& sampleDayTable() {
    static const DayTable t = {{"dawn", "06:44"},           {"sunrise", "07:10"},         {"sunset", "18:08"},
                               {"dusk", "18:35"},           {"tomorrow_dawn", "06:44"},   {"tomorrow_sunrise", "07:10"},
                               {"tomorrow_sunset", "18:08"}, {"tomorrow_dusk", "18:35"}};
    return t;
}

// The order form is tried first and needs no day table. Otherwise the text passes if either
// resolver yields a result; a FormatError or ArgumentError from them means invalid, while other
// exceptions would escape.
bool isValidAt(const std::string& at) {
    if (parseAtOrder(at)) return true;
    const CivilDate sampleDay{0, 1, 1};
    try {
        return resolveTimeExpr(sampleDay, at, &sampleDayTable(), {}) ||
               resolveAboutTime(sampleDay, at, &sampleDayTable(), {});
    } catch (const FormatError&) {
        // A broken duration number ("sunset+1..5m") is an invalid start time, not a failure.
        return false;
    } catch (const ArgumentError&) {
        return false;
    }
}

// An empty list passes, since all_of is true when there is nothing to test.
bool isTextList(const nlohmann::ordered_json& v) {
    return v.is_array() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_string(); });
}

}  // namespace

std::vector<std::string> validate(const PlanModel& plan) {
    std::vector<std::string> out;
    const auto& desc = plan.desc;
    if (!desc.is_string() && !isTextList(desc) && !DescSource::tryParse(desc))
        out.push_back("desc must be String, List<String> or an external source map");
    if (desc.is_string() && plan.index) out.push_back("index must be null when desc is String");
    if (desc.is_array() && plan.index) {
        // The index counts from 1: with three texts, 1 to 3 pass and 4 is too large. Testing for
        // values below 1 first means the unsigned cast only sees positive numbers. For an empty
        // list every index of 1 or more is reported.
        if (*plan.index < 1)
            out.push_back("index must be a positive number");
        else if (static_cast<std::uint64_t>(*plan.index) > desc.size())
            out.push_back("index must not exceed desc length");
    }
    if (const auto format = plan.descFormat(); format && !containsContentPlaceholder(*format))
        out.push_back("format must contain {{ content }}");
    if (plan.match && *plan.match != "all" && *plan.match != "any") out.push_back("match must be \"all\" or \"any\"");
    if (hasEmptyEntry(plan.tag)) out.push_back("tag elements cannot be empty");
    // Pointers avoid copying the lists. An absent list is skipped, and the order here sets the
    // order of the messages.
    const std::pair<const char*, const std::optional<TextList>*> lists[] = {{"except", &plan.except},
                                                                             {"delay_if", &plan.delayIf},
                                                                             {"start_if", &plan.startIf},
                                                                             {"stop_if", &plan.stopIf},
                                                                             {"del_if", &plan.delIf}};
    for (const auto& [key, list] : lists)
        if (*list && hasEmptyEntry(**list)) out.push_back(std::string(key) + " elements cannot be empty");
    if (plan.sleep && *plan.sleep < 1) out.push_back("sleep must be a positive number");
    if (plan.maxCount && *plan.maxCount < 1) out.push_back("maxCount must be a positive number");
    if (plan.at && !isValidAt(*plan.at))
        out.push_back("at must be a valid time value or start with \"after\" / \"before\"");
    for (std::size_t n = 0; n < plan.trigger.size(); ++n)
        for (const auto& m : validate(plan.trigger[n])) out.push_back("trigger[" + std::to_string(n + 1) + "]: " + m);
    return out;
}

}  // namespace ksv
