// Reading package documents: JSON through the counting parse of model/json_read and YAML through
// yaml-cpp's event parser, both bounded while they parse (size, nesting, number of nodes, alias expansion), with
// plain YAML scalars typed by the YAML 1.2 core schema. A text that looks like JSON is read as
// JSON, so numbers keep their kind, and as YAML when the JSON reader refuses it ({a: 1}).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/errors.hpp"

namespace ksv {

struct DocumentLimits {
    std::size_t maxBytes = 8u << 20;
    std::size_t maxNodes = 200'000;  // alias expansions included
    int maxDepth = 64;
};

// A document beyond one of the bounds; never retried with the other reader.
class DocumentLimitError : public FormatError {
public:
    using FormatError::FormatError;
};

// Each raises FormatError with the reader's message for a text it cannot read.
nlohmann::ordered_json readJsonValue(std::string_view text, const DocumentLimits& limits = {});
nlohmann::ordered_json readYamlValue(std::string_view text, const DocumentLimits& limits = {});
nlohmann::ordered_json readYamlOrJsonValue(std::string_view text, const DocumentLimits& limits = {});

// The root mapping of a YAML or JSON document, keys as texts in document order; raises
// FormatError "YAML/JSON root must be a mapping" for any other root, the empty text included.
nlohmann::ordered_json parseYamlOrJsonMap(std::string_view text, const DocumentLimits& limits = {});

// The value of a plain (unquoted) YAML scalar under the YAML 1.2 core schema: null, true and
// false in their three spellings, decimal, 0o and 0x integers, reals with .inf and .nan, and
// otherwise the text. "yes", "on" and "08:30" stay texts.
nlohmann::ordered_json resolvePlainScalar(const std::string& text);

}  // namespace ksv
