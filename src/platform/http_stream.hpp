// An answer whose body is read as it arrives (server-sent events, long downloads). The reader
// yields pieces or lines; destroying the stream, or close(), stops the exchange and fails a read
// that is waiting with a cancelled HttpError. A silence longer than the request's idle time-out
// fails the waiting read with a receive time-out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/http_headers.hpp"
#include "platform/task.hpp"

namespace ksv {

class HttpExchange;

class HttpStream {
public:
    static constexpr std::size_t kDefaultMaxLineBytes = 64 * 1024;

    HttpStream() = default;
    explicit HttpStream(std::shared_ptr<HttpExchange> exchange);
    HttpStream(HttpStream&& o) noexcept = default;
    HttpStream& operator=(HttpStream&& o) noexcept;
    ~HttpStream();

    int status() const;
    const HttpHeaders& headers() const;

    // The next piece of the body as the server sent it; none once the body has ended. One read
    // at a time (StateError otherwise).
    Task<std::optional<std::string>> read();
    // The next line without its line feed (and carriage return); none at the end. A last line
    // without a line feed is given as it is. A line longer than `maxLineBytes` is a FormatError.
    Task<std::optional<std::string>> readLine(std::size_t maxLineBytes = kDefaultMaxLineBytes);
    void close();

private:
    struct State;
    static Task<std::optional<std::string>> readFrom(std::shared_ptr<State> s);
    static Task<std::optional<std::string>> readLineFrom(std::shared_ptr<State> s, std::size_t maxLineBytes);
    std::shared_ptr<State> s_;
};

}  // namespace ksv
