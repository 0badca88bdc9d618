// A plan's `at` text taken apart for the plan editor: a clock time, an order form (after or
// before a tag) or a word with an offset, each exact or approximate ("about "). Parsing never
// refuses a text: what fits no other form is a word with no offset. The offset of a word form is
// whole hours and minutes, rounded from the duration and capped at one day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "model/enums.hpp"

namespace ksv {

struct AtSpec {
    AtForm form = AtForm::clock;
    AtPrecision precision = AtPrecision::exact;
    std::optional<CivilDateTime> clock;  // a time of day on 0000-01-01
    std::string word;
    bool plus = false;  // the offset is added (true) or subtracted
    std::int64_t offsetHours = 0;
    int offsetMinutes = 0;  // 0..59
    AtOrder order = AtOrder::after;
    std::string orderTag;

    friend bool operator==(const AtSpec&, const AtSpec&) = default;

    // FormatError "Invalid double" for an offset with a broken number ("sunset+1.2.3h").
    static AtSpec parse(std::optional<std::string_view> text);
};

}  // namespace ksv
