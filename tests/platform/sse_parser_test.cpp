// The server-sent event parser, fed whole, byte by byte and split at every position, so no piece
// boundary (inside CRLF, inside a character) changes what comes out.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/sse_parser.hpp"

using namespace ksv;
using namespace std::string_literals;

namespace {

std::vector<SseEvent> parseInPieces(const std::string& text, const std::vector<std::size_t>& cuts,
                                    SseParser::Limits limits = {}) {
    SseParser parser(limits);
    std::vector<SseEvent> out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        for (auto& e : parser.feed(std::string_view(text).substr(from, cut - from))) out.push_back(e);
        from = cut;
    }
    for (auto& e : parser.feed(std::string_view(text).substr(from))) out.push_back(e);
    parser.finish();
    return out;
}

struct Case {
    std::string name;
    std::string text;
    std::vector<SseEvent> events;
};

const Case kCases[] = {
    {"one data event", "data: hello\n\n", {{"message", "hello", ""}}},
    {"CRLF and bare CR line ends", "event: a\r\ndata: 1\r\n\r\nevent: b\rdata: 2\r\r", {{"a", "1", ""}, {"b", "2", ""}}},
    {"data lines joined, field without colon, no space", "data:x\ndata\ndata: y\n\n", {{"message", "x\n\ny", ""}}},
    {"only one leading space is dropped", "data:  two\n\n", {{"message", " two", ""}}},
    {"comments and unknown fields ignored", ": ping\nretry: 5\nfoo: bar\ndata: z\n\n", {{"message", "z", ""}}},
    {"id persists until changed, empty id clears it", "id: 1\ndata: a\n\ndata: b\n\nid\ndata: c\n\n",
     {{"message", "a", "1"}, {"message", "b", "1"}, {"message", "c", ""}}},
    {"byte order mark at the start", "\xEF\xBB\xBF" "data: bom\n\n", {{"message", "bom", ""}}},
    {"a bare event name is dispatched", "event: sync_required\n\n\n\nevent: force_full_download\n\n",
     {{"sync_required", "", ""}, {"force_full_download", "", ""}}},
    {"multi-byte text", "event: 変更\ndata: 日本語 ñ\n\n", {{"変更", "日本語 ñ", ""}}},
    {"an unterminated last event is dropped", "data: kept\n\ndata: never", {{"message", "kept", ""}}},
};

}  // namespace

// Whatever the piece boundaries, the same events must come out in the same order.
TEST(SseParserTest, EventsDoNotDependOnPieceBoundaries) {
    for (const auto& c : kCases) {
        EXPECT_EQ(parseInPieces(c.text, {}), c.events) << c.name << " (whole)";
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < c.text.size(); ++i) everyByte.push_back(i);
        EXPECT_EQ(parseInPieces(c.text, everyByte), c.events) << c.name << " (byte by byte)";
        for (std::size_t i = 1; i < c.text.size(); ++i)
            EXPECT_EQ(parseInPieces(c.text, {i}), c.events) << c.name << " (cut at " << i << ")";
    }
}

// Outside input must be bounded and well formed: an over-long line (even arriving in small
// pieces), an oversized event or broken UTF-8 is a FormatError, not unbounded memory or garbage.
TEST(SseParserTest, LimitsAndBadTextFail) {
    SseParser::Limits small{.maxLineBytes = 64, .maxEventBytes = 200};
    std::string longLine = "data: " + std::string(100, 'a');
    std::vector<std::size_t> tenByTen;
    for (std::size_t i = 10; i < longLine.size(); i += 10) tenByTen.push_back(i);
    EXPECT_THROW(parseInPieces(longLine, tenByTen, small), FormatError);
    EXPECT_NO_THROW(parseInPieces("data: " + std::string(58, 'a') + "\n\n", {}, small));

    std::string bigEvent;
    for (int i = 0; i < 10; ++i) bigEvent += "data: " + std::string(40, 'b') + "\n";
    EXPECT_THROW(parseInPieces(bigEvent + "\n", {}, small), FormatError);

    EXPECT_THROW(parseInPieces("data: \xC3\x28\n\n", {}), FormatError);
    EXPECT_THROW(parseInPieces("event: a\0b\n\n"s, {}), FormatError);
}
