// A plan's `at` text taken apart for the plan editor: a clock time, an order form (after or
// before a tag) or a word with an offset, each exact or approximate ("about "). Parsing never
// refuses a text: what fits no other form (a broken offset such as "sunset+1.2.3h" included) is
// a word with no offset. The offset of a word form is whole hours and minutes, rounded from the
// duration and capped at one day.
//
// toText writes the normalised text the editor reports ("07:30:00", "about sunset - 30min",
// "after standup"), which parse reads back into the same value; errors holds what the start-time
// editors refuse to confirm.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    static AtSpec parse(std::optional<std::string_view> text);

    // None when the form holds nothing to write: an order without a (non-blank) tag, a word form
    // without a word, a clock form without a time. "about " goes before clock and word texts of
    // an approximate value, never before an order.
    std::optional<std::string> toText() const;

    // The English messages that make the value unfit to confirm; empty when it is fine. An order
    // needs a tag that is not blank; a word's offset may be at most 24 hours (exactly 24 passes).
    std::vector<std::string> errors() const;

    // The next form of the editor's swap button: clock, word with offset, order, clock again.
    static AtForm nextForm(AtForm form);
};

}  // namespace ksv
