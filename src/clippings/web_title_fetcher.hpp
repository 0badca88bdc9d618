// Downloads a web page just far enough to read its title. Only public addresses are reached
// (every hop's address is checked before the program connects to it), redirects are followed
// here, at most kMaxRedirects of them and only to http or https; the whole fetch has one
// deadline, the body is capped and reading stops once the title has ended; only HTML is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace ksv {

class HttpClient;
class HttpError;

// Why a page gave no title; statusCode is the answer's status where there was one.
class WebTitleFetchException : public std::runtime_error {
public:
    WebTitleFetchException(std::string message, std::optional<int> statusCode = std::nullopt)
        : std::runtime_error(message), message_(std::move(message)), statusCode_(statusCode) {}
    const std::string& message() const { return message_; }
    std::optional<int> statusCode() const { return statusCode_; }
    // "WebTitleFetchException(<message>, <status or null>)".
    std::string toString() const;

private:
    std::string message_;
    std::optional<int> statusCode_;
};

struct WebTitleFetcherOptions {
    static constexpr int kMaxRedirects = 5;

    // Also accept peers on the machine itself (127.0.0.0/8, ::1). Only tests set it: the program
    // never does, so a link can never reach a service on the user's machine.
    // Only the host and port of the URL given to fetchTitle are let through: a redirect to any
    // other local address or port is refused as in the program.
    bool allowLoopback = false;
    // Connecting, and each silence while sending or receiving.
    Duration stepTimeout = std::chrono::seconds(10);
    // The whole fetch, redirects included.
    Duration deadline = std::chrono::seconds(30);
    // What is read of a page at most; its title must begin and end within it.
    std::size_t maxBodyBytes = 1024 * 1024;
    int maxRedirects = kMaxRedirects;
};

class WebTitleFetcher {
public:
    explicit WebTitleFetcher(WebTitleFetcherOptions options = {});
    ~WebTitleFetcher();
    WebTitleFetcher(const WebTitleFetcher&) = delete;
    WebTitleFetcher& operator=(const WebTitleFetcher&) = delete;

    // The page's title, possibly empty. Throws WebTitleFetchException for every failure.
    Task<std::string> fetchTitle(std::string url);

    static std::string decodeBody(std::string_view bytes, std::optional<std::string_view> contentType);
    static WebTitleFetchException mapClientError(const HttpError& error);

    const WebTitleFetcherOptions& options() const { return options_; }

private:
    WebTitleFetcherOptions options_;
    std::shared_ptr<HttpClient> client_;
};

}  // namespace ksv
