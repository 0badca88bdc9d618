// The add-trigger menu's examples: each easy pattern labelled with two descriptions of example
// rules made for today, in the screen's language, so the user sees what a rule of that kind
// reads like before choosing it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/trigger_description.hpp"
#include "model/record.hpp"

namespace ksv {

struct TriggerExample {
    static constexpr std::string_view kRecordName = "TriggerExample";

    std::string daily;
    std::string daily2;
    std::string weekly;
    std::string weekly2;
    std::string monthly;
    std::string monthly2;
    std::string yearly;
    std::string yearly2;
    std::string whatIf;
    std::string whatIf2;

    static constexpr auto fields = std::make_tuple(
        field("daily", &TriggerExample::daily), field("daily2", &TriggerExample::daily2),
        field("weekly", &TriggerExample::weekly), field("weekly2", &TriggerExample::weekly2),
        field("monthly", &TriggerExample::monthly), field("monthly2", &TriggerExample::monthly2),
        field("yearly", &TriggerExample::yearly), field("yearly2", &TriggerExample::yearly2),
        field("whatIf", &TriggerExample::whatIf), field("whatIf2", &TriggerExample::whatIf2));
    friend bool operator==(const TriggerExample&, const TriggerExample&) = default;
};

// The ten texts: for daily, weekly, monthly, yearly and what-if, the description of the pattern's
// fresh rule for today (fromEasyPattern) and of its second example (secondExample). The first
// ones start today, so none carries a start suffix.
TriggerExample buildTriggerExamples(const AppLocalizations& texts, const TriggerDateNames& names,
                                    const CivilDate& today);

// One menu entry: "Daily — e.g., every day, every 3 days"; a label ending in CJK takes "——" and
// mostly-CJK examples are joined with "，". No examples: the label alone.
std::string formatTriggerMenuLabel(std::string_view label, std::string_view prefix,
                                   std::span<const std::string> examples);

}  // namespace ksv
