/*
 * Lets the JSON shape of the description decide what an operation may do. A read that meets a
 * shape it cannot show answers with a placeholder or an empty text, and a write that needs a
 * certain shape returns false before it touches the form. Otherwise a write returns what setValue
 * returns. The conversions between text and list use the same checks as the reads, so a
 * placeholder shown to the user is not written back as a description.
 */
#include "plans/description_ops.hpp"

#include "platform/plural_text.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

bool descOpsWithDesc(PlanForm& form, nlohmann::ordered_json desc) {
    PlanModel next = form.current();
    next.desc = std::move(desc);
    return form.setValue(std::move(next));
}

}  // namespace

// An empty array passes too, so descAsText gives an empty text for it and setDescSingleLine may
// convert it.
bool isTextListDesc(const PlanModel& plan) {
    if (!plan.desc.is_array()) return false;
    for (const auto& entry : plan.desc)
        if (!entry.is_string()) return false;
    return true;
}

bool hasDescSource(const PlanModel& plan) { return plan.hasDescSource(); }

std::string descAsText(const PlanModel& plan) {
    if (plan.desc.is_string()) return plan.desc.get<std::string>();
    if (!isTextListDesc(plan)) return std::string(kDescPlaceholder);
    std::string out;
    for (std::size_t i = 0; i < plan.desc.size(); ++i) {
        if (i) out += '\n';
        out += plan.desc[i].get<std::string>();
    }
    return out;
}

std::string descTextOrPlaceholder(const PlanModel& plan) {
    if (plan.desc.is_string()) return plan.desc.get<std::string>();
    return std::string(kDescPlaceholder);
}

std::vector<std::string> descLinesOrPlaceholder(const PlanModel& plan) {
    if (!plan.desc.is_array()) return {std::string(kDescPlaceholder)};
    std::vector<std::string> lines;
    // Entries that are not strings appear as their JSON: ["a", 5] gives the lines a and 5. An
    // empty array gives no lines rather than the placeholder.
    for (const auto& entry : plan.desc)
        lines.push_back(entry.is_string() ? entry.get<std::string>() : entry.dump());
    return lines;
}

std::string descFormatText(const PlanModel& plan) {
    if (!plan.desc.is_object()) return "";
    const auto it = plan.desc.find("format");
    if (it == plan.desc.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

// Refuses a list or a source map, which a plain text would otherwise overwrite.
bool setDescText(PlanForm& form, const std::string& text) {
    if (!form.current().desc.is_string()) return false;
    return descOpsWithDesc(form, text);
}

bool setDescLines(PlanForm& form, std::string_view text) {
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    // Lines are trimmed and blank ones dropped, so " a \n\nb" is stored as ["a", "b"] and an
    // all-blank text as an empty list.
    for (const std::string_view part : splitAtAny(text, "\n")) {
        const std::string_view line = trimmed(part);
        if (!line.empty()) lines.push_back(std::string(line));
    }
    return descOpsWithDesc(form, std::move(lines));
}

bool setDescFormat(PlanForm& form, const std::string& format) {
    if (!form.current().desc.is_object()) return false;
    nlohmann::ordered_json map = form.current().desc;
    // An empty format removes the key instead of storing an empty text; the map's other keys stay.
    if (format.empty()) map.erase("format");
    else map["format"] = format;
    return descOpsWithDesc(form, std::move(map));
}

bool setDescIndex(PlanForm& form, std::optional<int> step) {
    PlanModel next = form.current();
    if (!step) next.index.reset();
    else next.index = next.index.value_or(0) + *step;
    return form.setValue(std::move(next));
}

bool setDescSingleLine(PlanForm& form) {
    // A mixed array has to stop here, because descAsText would return the placeholder and that
    // would replace the real entries.
    if (!isTextListDesc(form.current())) return false;
    PlanModel next = form.current();
    next.desc = descAsText(form.current());
    next.index.reset();
    return form.setValue(std::move(next));
}

bool setDescMultiLine(PlanForm& form) {
    if (!form.current().desc.is_string()) return false;
    // The whole text becomes one entry, so "a\nb" turns into a list of one and is not split at the
    // line break.
    return descOpsWithDesc(form, nlohmann::ordered_json::array({form.current().desc}));
}

bool clearDescSource(PlanForm& form) { return descOpsWithDesc(form, ""); }

bool setClippingDescSource(PlanForm& form, const Uuid& id, const std::string& name, bool keepFormat) {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["source"] = "clipping";
    map["id"] = id.toString();
    map["name"] = name;
    if (keepFormat) {
        // The format has to be read before the new map goes into the form, since that replaces the
        // map holding it.
        const std::string format = descFormatText(form.current());
        if (!format.empty()) map["format"] = format;
    }
    return descOpsWithDesc(form, std::move(map));
}

std::string descCountText(std::size_t count) {
    const auto n = static_cast<std::int64_t>(count);
    const std::string digits = std::to_string(count);
    switch (AppLocalizations::current().language()) {
        case Language::zh: return "共 " + digits + " 项";
        case Language::ja: return "合計 " + digits + " 件";
        case Language::es: return "Total " + std::string(pluralPick(n, "1 elemento", digits + " elementos"));
        case Language::en: break;
    }
    return "Total " + std::string(pluralPick(n, "1 item", digits + " items"));
}

}  // namespace ksv
