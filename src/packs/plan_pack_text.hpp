// Package texts: reading a pasted or loaded YAML or JSON document into a package, writing one as
// JSON or YAML, and the name of an exported package file.
#pragma once

#include <string>
#include <string_view>

#include "model/date_time.hpp"
#include "model/plan_pack_model.hpp"

namespace ksv {

// The import reading of a package text: the document, the model, a check that every plan id is
// a number (JsonTypeError "plans[n]: ..."; FormatError when beyond 64 bits), the missing ids
// given out, then the format version checked. FormatError for a text that does not read or whose
// root is not a mapping.
PlanPackModel parsePlanPackText(std::string_view text);
// The same from the document's root mapping once read (parseYamlOrJsonMap), for callers that tell
// a text that does not read from a document that does not hold a package.
PlanPackModel planPackFromDocument(const nlohmann::ordered_json& root);

// toJson without any whitespace: the content of an exported package file.
std::string planPackToJsonText(const PlanPackModel& model);
// The package as YAML in the layout of toYamlText; it reads back to an equal package.
std::string planPackToYamlText(const PlanPackModel& model);

// "ksv-" + name + "-" + package version + "-" + yyyyMMddHHmmss of `time` as it reads (no zone
// conversion) + "-pack.json", name and version passed through sanitizeFileNamePart.
std::string planPackExportFileName(const PlanPackModel& model, const DateTime& time);
// Trimmed, then every run of blanks and of the characters \ / : * ? " < > | becomes one "-".
// Control characters (NUL included) are dropped.
std::string sanitizeFileNamePart(std::string_view text);

}  // namespace ksv
