// How lists of short texts are joined for display: texts that are mostly Chinese, Japanese or
// Korean are joined with full-width punctuation and no blanks ("旅行准备：订机票，收拾行李"), all
// others with ": " and ", " ("Trip: book, pack"). The day lists' entries with their sub-entries and
// the plan screens' descriptions use these rules, so one language reads the same everywhere.
// Everything walks code points once and builds no intermediate strings.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ksv {

// Ideographs (with extensions A to E), CJK symbols and punctuation, Hiragana, Katakana and Hangul
// syllables.
bool isCjkCodePoint(char32_t c);
// Whether the last code point of the text is CJK; false for an empty text.
bool endsWithCjk(std::string_view text);
// More than 30 % of the code points of all the texts are CJK; ASCII digits are not counted, blanks
// and punctuation are. False when nothing is counted.
bool isMostlyCjk(std::span<const std::string> texts);
// The items joined with "，" when mostly CJK, else with ", "; empty for no items.
std::string joinItems(std::span<const std::string> items);
// The label alone for no items; else label, "：" (a label ending in CJK) or ": ", and the joined
// items.
std::string formatLabeledList(std::string_view label, std::span<const std::string> items);

}  // namespace ksv
