/*
 * Builds sample sentences by making two rules for each easy pattern and describing each through
 * the pattern it was made for, and joins such sentences to a menu label.
 */
#include "engine/trigger_examples.hpp"

#include "engine/trigger_patterns.hpp"
#include "model/cjk_text.hpp"

namespace ksv {

TriggerExample buildTriggerExamples(const AppLocalizations& texts, const TriggerDateNames& names,
                                    const CivilDate& today) {
    // The same pattern makes and reads the rule; reading it through another would describe that
    // pattern's default state instead.
    const auto both = [&](EasyTriggerPattern p) {
        return std::pair{describeAs(fromEasyPattern(p, today), p, texts, names, today),
                         describeAs(secondExample(p, today), p, texts, names, today)};
    };
    TriggerExample out;
    std::tie(out.daily, out.daily2) = both(EasyTriggerPattern::daily);
    std::tie(out.weekly, out.weekly2) = both(EasyTriggerPattern::weekly);
    std::tie(out.monthly, out.monthly2) = both(EasyTriggerPattern::monthly);
    std::tie(out.yearly, out.yearly2) = both(EasyTriggerPattern::yearly);
    std::tie(out.whatIf, out.whatIf2) = both(EasyTriggerPattern::whatIf);
    return out;
}

std::string formatTriggerMenuLabel(std::string_view label, std::string_view prefix,
                                   std::span<const std::string> examples) {
    if (examples.empty()) return std::string(label);
    const std::string_view dash = endsWithCjk(label) ? "——" : "—";
    std::string out(label);
    // The prefix is followed directly by the examples, so it must bring its own trailing space.
    out.append(" ").append(dash).append(" ").append(prefix);
    return out + joinItems(examples);
}

}  // namespace ksv
