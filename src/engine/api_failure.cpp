#include "engine/api_failure.hpp"

#include "model/clipped_text.hpp"

namespace ksv {

namespace {
// A service's reason is outside text: long enough to read, short enough for a bar or a log line.
constexpr std::size_t kMaxDetailBytes = 500;

std::string textOf(const std::string& message, std::optional<int> status) {
    return "ApiFailure: " + message + " (status: " + (status ? std::to_string(*status) : "null") + ")";
}
}  // namespace

ApiFailure::ApiFailure(std::string message, std::optional<int> statusCode)
    : std::runtime_error(textOf(message, statusCode)), message_(std::move(message)), statusCode_(statusCode) {}

ApiFailure ApiFailure::fromHttpError(const HttpError& error) {
    std::string message;
    if (const nlohmann::json* body = error.json(); body && body->is_object()) {
        auto it = body->find("detail");
        if (it != body->end() && !it->is_null())
            message = clippedText(it->is_string() ? it->get_ref<const std::string&>() : it->dump(), kMaxDetailBytes);
    }
    if (message.empty()) message = error.what();
    if (message.empty()) message = kFallbackMessage;
    return ApiFailure(std::move(message), error.status());
}

}  // namespace ksv
