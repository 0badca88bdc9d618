// An external source of a plan's descriptions, such as a clipping category whose entries become
// the generated tasks' texts. It is not stored on its own: a plan's `desc` that is a map with a
// non-empty "source", a non-empty "name" and an "id" holding a UUID text is read as one whenever
// it is needed. Such a map may also carry "format", the template the content is placed into.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/record.hpp"

namespace ksv {

struct DescSource {
    static constexpr std::string_view kRecordName = "DescSource";

    std::string source;  // the kind of source, "clipping" for a clipping category
    std::string name;    // shown for the plan
    Uuid id;

    static constexpr auto fields = std::make_tuple(field("source", &DescSource::source),
                                                   field("name", &DescSource::name), field("id", &DescSource::id));
    friend bool operator==(const DescSource&, const DescSource&) = default;

    // none for anything that is not such a map; never fails.
    static std::optional<DescSource> tryParse(const nlohmann::ordered_json& value);
};

// A non-empty text that Uuid::parse reads; none for any other value, never a failure.
std::optional<Uuid> uuidTryParse(const nlohmann::ordered_json& value);

}  // namespace ksv
