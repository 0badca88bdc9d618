// The failure of a request to the inference service: the service's own reason when its answer
// gives one ("detail"), else the HTTP layer's message, and the answer's status when there was an
// answer. Its text is "ApiFailure: <message> (status: <code or null>)".
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/http_error.hpp"

namespace ksv {

class ApiFailure : public std::runtime_error {
public:
    static constexpr const char* kFallbackMessage = "API request failed";

    ApiFailure(std::string message, std::optional<int> statusCode);
    // The failure an HTTP error stands for.
    static ApiFailure fromHttpError(const HttpError& error);

    const std::string& message() const { return message_; }
    std::optional<int> statusCode() const { return statusCode_; }

private:
    std::string message_;
    std::optional<int> statusCode_;
};

}  // namespace ksv
