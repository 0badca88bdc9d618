/*
 * Takes its starting choice from the plan once, then in apply looks at the form's plan at that
 * moment to decide which name and format survive and which description operations run.
 */
#include "plans/description_source_state.hpp"

namespace ksv {

std::vector<DescSourceOption> descSourceOptions(const std::vector<ClippingCatg>& categories) {
    std::vector<DescSourceOption> out;
    for (const ClippingCatg& c : categories)
        if (c.uuid) out.push_back({*c.uuid, c.name});
    return out;
}

DescriptionSourceState::DescriptionSourceState(const PlanModel& plan) : multiLine_(isTextListDesc(plan)) {
    if (const auto source = plan.descSource()) {
        clipping_ = true;
        category_ = source->id;
    }
}

bool DescriptionSourceState::apply(PlanForm& form, const std::vector<DescSourceOption>& offered) const {
    if (!canConfirm()) return false;
    if (clipping_) {
        const std::optional<DescSource> current = form.current().descSource();
        std::string name;
        bool found = false;
        for (const DescSourceOption& option : offered) {
            if (option.id == *category_) {
                name = option.name;
                found = true;
                break;
            }
        }
        if (!found && current) name = current->name;
        const bool same = current && current->source == "clipping" && current->id == *category_;
        setClippingDescSource(form, *category_, name, same);
        return true;
    }
    // Clearing comes first because both conversions refuse a source map. It leaves an empty text,
    // which the list choice then turns into a list with one empty entry.
    if (hasDescSource(form.current())) clearDescSource(form);
    // A description already in the chosen shape makes the conversion return false and stays
    // untouched.
    if (multiLine_) setDescMultiLine(form);
    else setDescSingleLine(form);
    return true;
}

}  // namespace ksv
