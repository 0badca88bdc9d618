// Cuts a server-sent event stream into events as its pieces arrive. Lines end with LF, CRLF or
// CR, also when a piece ends between CR and LF or inside a multi-byte character; "event:",
// "data:" and "id:" fields build an event, a blank line dispatches it, lines starting with ':' are
// comments, unknown fields are ignored. An event is dispatched when it has data or a name, so
// streams that signal with bare event names work.
//
// Outside input is bounded: a line over the line limit, an event over the event limit or text
// that is not UTF-8 is a FormatError, after which the stream is to be dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

struct SseEvent {
    std::string type = "message";  // the "event" field, "message" when none was given
    std::string data;              // "data" lines joined with line feeds
    std::string id;                // the last "id" seen in the stream so far
    bool operator==(const SseEvent&) const = default;
};

class SseParser {
public:
    struct Limits {
        std::size_t maxLineBytes = 64 * 1024;
        std::size_t maxEventBytes = 1024 * 1024;
    };
    SseParser() : SseParser(Limits{}) {}
    explicit SseParser(Limits limits) : limits_(limits) {}

    // The events completed by this piece, in order.
    std::vector<SseEvent> feed(std::string_view piece);
    // Ends the stream: an event not closed by a blank line is dropped, as the format says.
    void finish();
    const std::string& lastEventId() const { return lastId_; }

private:
    void takeLine(std::vector<SseEvent>& out);
    void fail(const std::string& message);

    Limits limits_;
    std::string line_;
    bool afterCr_ = false;     // the last byte was a CR: a following LF belongs to it
    bool atStart_ = true;      // a byte order mark may still come
    std::string type_;
    std::string data_;
    bool hasData_ = false;
    std::string lastId_;
};

}  // namespace ksv
