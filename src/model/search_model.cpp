/*
 * Tells whether a task filter asks for anything and rebuilds one from parsed JSON. The reader
 * fills an empty filter key by key, and a value of the wrong type throws before any filter is
 * returned.
 */
#include "model/search_model.hpp"

#include "model/task_model.hpp"

namespace ksv {

bool SearchModel::hasFilter() const {
    // Text and tags must be non-empty to count; a uuid counts by being present.
    return (keyword && !keyword->empty()) || (tags && !tags->empty()) || planPk || pgrId;
}

bool SearchModel::hasCriterion() const { return hasFilter() || includeChildren || includeDeleted; }

SearchModel SearchModel::fromJson(const nlohmann::ordered_json& value) {
    using Json = nlohmann::ordered_json;
    jsonRequireObject(value, kRecordName);
    SearchModel m;
    if (const Json* k = jsonMember(value, "keyword")) m.keyword = jsonToString(*k, "keyword");
    // An empty list yields a present but empty set, unlike null.
    if (const Json* t = jsonMember(value, "tags")) {
        if (!t->is_array()) throwJsonType("tags", "a list", *t);
        OrderedSet<std::string> set;
        for (const auto& e : *t) set.insert(jsonToString(e, "tags"));
        m.tags = std::move(set);
    }
    m.planPk = optionalUuidFromJson(jsonMember(value, "planPk"));
    m.pgrId = optionalUuidFromJson(jsonMember(value, "pgrId"));
    const auto flag = [&](std::string_view key) {
        const Json* f = jsonMember(value, key);
        return f ? jsonToBool(*f, key) : false;
    };
    m.includeDeleted = flag("includeDeleted");
    m.includeChildren = flag("includeChildren");
    m.showHidden = flag("showHidden");
    return m;
}

}  // namespace ksv
