// A complete HTTP answer: status, headers and the body, read whole (within the request's size
// limit).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/http_headers.hpp"

namespace ksv {

struct HttpResponse {
    int status = 0;
    std::string reason;
    HttpHeaders headers;
    std::string body;
    // The URL that answered, after any redirects.
    std::string url;

    bool ok() const { return status >= 200 && status <= 299; }
    std::string_view text() const { return body; }
    // The body read as JSON; FormatError when it is not JSON (or nests too deep).
    nlohmann::json json() const;
    // Whether the Content-Type names JSON ("application/json", "application/problem+json", ...).
    bool isJson() const;
};

}  // namespace ksv
