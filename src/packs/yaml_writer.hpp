// The YAML text of a JSON-like value, as the pack plan editor shows a plan entry: block style,
// one "key: value" or "- item" per line, two more spaces per level, [] and {} for empty
// containers. Deterministic, and it reads back (parseYamlOrJsonMap / readYamlValue) to an equal
// value of equal types: texts that would read as another type are quoted, reals keep their
// shortest round-trip digits (whole reals keep ".0"), multi-line texts are literal blocks.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ksv {

std::string toYamlText(const nlohmann::ordered_json& value);

}  // namespace ksv
