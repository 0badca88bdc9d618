/*
 * Hands out an answer's body in pieces or lines on top of HttpExchange::readChunk. The stream and
 * a running read share one State, so the read can still finish or fail after the stream object is
 * gone. readLine leaves the rest of a chunk in pending, and both kinds of read take from there
 * first, so they can be mixed without losing bytes.
 */
#include "platform/http_stream.hpp"

#include "platform/errors.hpp"
#include "platform/http_exchange.hpp"

namespace ksv {

struct HttpStream::State {
    std::shared_ptr<HttpExchange> exchange;
    int status = 0;
    HttpHeaders headers;
    std::string pending;  // read but not yet handed out (the rest after a line)
    bool reading = false;
    bool ended = false;
};

HttpStream::HttpStream(std::shared_ptr<HttpExchange> exchange) : s_(std::make_shared<State>()) {
    HttpResponse head = exchange->head();
    s_->status = head.status;
    s_->headers = std::move(head.headers);
    s_->exchange = std::move(exchange);
}

HttpStream& HttpStream::operator=(HttpStream&& o) noexcept {
    // Without this test a self-assignment would abort its own exchange.
    if (this != &o) {
        close();
        s_ = std::move(o.s_);
    }
    return *this;
}

HttpStream::~HttpStream() { close(); }

int HttpStream::status() const { return s_ ? s_->status : 0; }

const HttpHeaders& HttpStream::headers() const {
    // Shared empty headers for a closed or moved-from stream, since a reference must be returned.
    static const HttpHeaders none;
    return s_ ? s_->headers : none;
}

void HttpStream::close() {
    if (!s_) return;
    // A read waiting now holds the state; it wakes with a cancelled failure.
    s_->exchange->abort(HttpError::Kind::cancelled);
    s_.reset();
}

Task<std::optional<std::string>> HttpStream::read() {
    if (!s_) throw StateError("The HTTP stream is closed");
    // The coroutine gets its own shared_ptr, so State outlives a close() during the wait.
    return readFrom(s_);
}

Task<std::optional<std::string>> HttpStream::readLine(std::size_t maxLineBytes) {
    if (!s_) throw StateError("The HTTP stream is closed");
    return readLineFrom(s_, maxLineBytes);
}

namespace {
struct ReadingFlag {
    bool& flag;
    explicit ReadingFlag(bool& f) : flag(f) {
        // A throw here skips the destructor, so a refused second read leaves the first reader's
        // flag set.
        if (flag) throw StateError("An HTTP stream is read by one reader at a time");
        flag = true;
    }
    ~ReadingFlag() { flag = false; }
};
}  // namespace

Task<std::optional<std::string>> HttpStream::readFrom(std::shared_ptr<State> s) {
    ReadingFlag guard(s->reading);
    if (!s->pending.empty()) co_return std::exchange(s->pending, {});
    if (s->ended) co_return std::nullopt;
    auto chunk = co_await HttpExchange::readChunk(s->exchange, s->exchange->idleTimeout());
    if (!chunk) s->ended = true;
    co_return chunk;
}

Task<std::optional<std::string>> HttpStream::readLineFrom(std::shared_ptr<State> s, std::size_t maxLineBytes) {
    ReadingFlag guard(s->reading);
    std::size_t searched = 0;
    for (;;) {
        auto lf = s->pending.find('\n', searched);
        // lf equals the line's length, a carriage return included: with a limit of 4, "abcd\n"
        // passes and "abcd\r\n" fails.
        if (lf != std::string::npos && lf <= maxLineBytes) {
            std::string line = s->pending.substr(0, lf);
            s->pending.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            co_return line;
        }
        if (s->pending.size() > maxLineBytes)
            throw FormatError("A line of the answer is longer than " + std::to_string(maxLineBytes) + " bytes");
        // No line feed lies before this point, so the next search skips it: after "data" and then
        // "x\n" it starts at 4.
        searched = s->pending.size();
        if (s->ended) break;
        auto chunk = co_await HttpExchange::readChunk(s->exchange, s->exchange->idleTimeout());
        if (!chunk) {
            s->ended = true;
            break;
        }
        s->pending += *chunk;
    }
    if (s->pending.empty()) co_return std::nullopt;
    co_return std::exchange(s->pending, {});
}

}  // namespace ksv
