/*
 * Builds requests and, as a separate step, checks them. The factories fill a default HttpRequest,
 * and those with a JSON body pass it through setJson and setBody, which keep the body and its
 * Content-Type in step. None of them checks its input; validate() does that in one pass and throws
 * at the first problem it meets.
 */
#include "platform/http_request.hpp"

#include "platform/errors.hpp"

namespace ksv {

namespace {

// The characters of an HTTP token (method and header names).
bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61), so one range test covers both cases; '['
    // (0x5b) becomes 0x7b, just past 'z'.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

bool isToken(std::string_view s) {
    // The loop alone would accept an empty name.
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

bool isFieldValue(std::string_view s) {
    for (unsigned char c : s)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

}  // namespace

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::post(std::string url, const nlohmann::json& body) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.setJson(body);
    return r;
}

HttpRequest HttpRequest::put(std::string url, const nlohmann::json& body) {
    // post() sets the body and Content-Type; only the method differs.
    HttpRequest r = post(std::move(url), body);
    r.method = "PUT";
    return r;
}

HttpRequest HttpRequest::del(std::string url) {
    HttpRequest r;
    r.method = "DELETE";
    r.url = std::move(url);
    return r;
}

HttpRequest& HttpRequest::setJson(const nlohmann::json& value) {
    return setBody(value.dump(), "application/json");
}

HttpRequest& HttpRequest::setBody(std::string bytes, std::string contentType) {
    body = std::move(bytes);
    // set() replaces an earlier Content-Type, so a second call leaves one field, matching the new
    // body.
    headers.set("Content-Type", std::move(contentType));
    return *this;
}

void HttpRequest::validate() const {
    if (!isToken(method)) throw ArgumentError("Invalid HTTP method \"" + method + "\"");
    for (const auto& [name, value] : headers.fields()) {
        if (!isToken(name)) throw ArgumentError("Invalid HTTP header name \"" + name + "\"");
        if (!isFieldValue(value)) throw ArgumentError("The value of HTTP header \"" + name + "\" contains a line break");
    }
    // Zero is refused too; it does not mean "no limit".
    if (connectTimeout <= Duration::zero() || totalTimeout <= Duration::zero() || idleTimeout <= Duration::zero())
        throw ArgumentError("HTTP time-outs must be positive");
    if (maxBodyBytes == 0) throw ArgumentError("The HTTP answer size limit must be positive");
}

}  // namespace ksv
