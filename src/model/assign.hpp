// To whom and through what the tasks of a plan go. Only `to` is acted on (generated tasks
// assigned to nobody are dropped); the channel, url, data and auth are stored and passed on
// unchanged. The default is myself via the app.
//
// JSON: {"to", "via", "url", "data", "auth"}, all written, null when unset. Reading: a missing
// or null "to"/"via" takes the default; another value must be one of the names, else the enum
// decoder's ArgumentError "`x` is not one of the supported values: myself, machine, nobody".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/enums.hpp"
#include "model/record.hpp"

namespace ksv {

struct Assign {
    static constexpr std::string_view kRecordName = "Assign";

    AssignTarget to = AssignTarget::myself;
    AssignChannel via = AssignChannel::app;
    std::optional<std::string> url;
    std::optional<nlohmann::ordered_json> data;  // an object, its key order kept
    std::optional<std::string> auth;

    static constexpr auto fields = std::make_tuple(field("to", &Assign::to), field("via", &Assign::via),
                                                   field("url", &Assign::url), field("data", &Assign::data),
                                                   field("auth", &Assign::auth));

    friend bool operator==(const Assign& a, const Assign& b) { return fieldsEqual(a, b); }

    static Assign fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }
};

}  // namespace ksv
