// The plural rule of the interface language, by ICU: which form a count takes ("1 Task",
// "3 Tasks"; Chinese and Japanese have one form for every count). Texts keep their four forms at
// the place of use and pick the singular or the plural form here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/texts.hpp"

namespace ksv {

// ICU's plural category of the count in the language: "one", "other", "many", ...
std::string pluralCategory(Language language, std::int64_t count);

// `one` when the current language's rule puts the count in the category "one", else `other`.
std::string_view pluralPick(std::int64_t count, std::string_view one, std::string_view other);

}  // namespace ksv
