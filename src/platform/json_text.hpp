// Reading JSON text that comes from outside (server answers, files, pasted text) with a bound on
// its nesting, so a hostile document cannot exhaust the stack of the code that walks it later.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace ksv {

inline constexpr int kMaxJsonDepth = 128;

// Parses `text`; throws FormatError when it is not JSON or nests deeper than `maxDepth`.
nlohmann::json parseJsonText(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace ksv
