/*
 * Reads an answer's body as JSON and tells from its Content-Type whether it is JSON.
 */
#include "platform/http_response.hpp"

#include <cctype>

#include "platform/json_text.hpp"

namespace ksv {

nlohmann::json HttpResponse::json() const { return parseJsonText(body); }

bool HttpResponse::isJson() const {
    auto type = headers.get("Content-Type");
    if (!type) return false;
    // "Application/Problem+JSON; charset=utf-8" ends up as "application/problem+json", which the
    // suffix test accepts.
    std::string t = type->substr(0, type->find(';'));
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t == "application/json" || (t.size() > 5 && t.compare(t.size() - 5, 5, "+json") == 0);
}

}  // namespace ksv
