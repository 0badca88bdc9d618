// The small readers every parser of user text shares, so that "a number", "blank" and "the same
// word in another case" mean one thing across the program:
// - parseInteger: an optional "+" or "-" and ASCII digits, nothing else (no blanks, no other
//   scripts' digits, no hex); none when the value does not fit 64 bits;
// - parseDecimalReal: ASCII digits with at most one point ("1.5", ".5", "2."), read without the
//   process locale; a value too large for a double reads as infinity;
// - trimmed: strips Unicode white space (including no-break and ideographic spaces, which
//   input methods produce) from both ends;
// - ASCII case folding, since user words such as "about" or "after" are English keywords.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ksv {

std::optional<std::int64_t> parseInteger(std::string_view text);
std::optional<double> parseDecimalReal(std::string_view text);

std::string_view trimmed(std::string_view text);
// The code point that starts at byte i (< size) of the text and its length in bytes. A byte that
// starts no well-formed sequence (stray continuation byte, truncated, overlong or surrogate form,
// beyond U+10FFFF) reads as U+FFFD of length 1, so a walk over damaged text always advances.
std::pair<char32_t, std::size_t> decodeUtf8At(std::string_view text, std::size_t i);
std::string asciiLower(std::string_view text);
// Lower case by Unicode rules (GLib), for searches in user texts of any script; malformed bytes
// come out as U+FFFD.
std::string utf8Lower(std::string_view text);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// Splits at every occurrence of any of the separator bytes; n separators give n + 1 parts, so
// "" gives one empty part and "a:" gives "a" and "".
std::vector<std::string_view> splitAtAny(std::string_view text, std::string_view separators);

// True when any entry of the list is the empty text.
bool hasEmptyEntry(const std::vector<std::string>& list);

}  // namespace ksv
