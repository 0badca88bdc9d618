/*
 * Gathers bytes into lines and lines into events, keeping the unfinished line and event in members
 * between calls to feed. feed hands each ended line to takeLine, which adds to the pending event
 * or, on a blank line, moves it to the output. Broken limits and invalid text go through fail,
 * which clears the pending state and throws.
 */
#include "platform/sse_parser.hpp"

#include <glib.h>

#include "platform/errors.hpp"

namespace ksv {

std::vector<SseEvent> SseParser::feed(std::string_view piece) {
    std::vector<SseEvent> out;
    std::size_t i = 0;
    while (i < piece.size()) {
        // For "a\r" followed by "\nb", the CR has already ended the line; without this skip the LF
        // would count as a blank line and dispatch the event early.
        if (afterCr_) {
            afterCr_ = false;
            if (piece[i] == '\n') {
                ++i;
                continue;
            }
        }
        auto end = piece.find_first_of("\r\n", i);
        std::size_t stop = end == std::string_view::npos ? piece.size() : end;
        // Checked before appending, so line_ never outgrows the limit: with 65,536, a buffered
        // 65,000 bytes accept 536 more but not 537.
        if (line_.size() + (stop - i) > limits_.maxLineBytes)
            fail("A server event line is longer than " + std::to_string(limits_.maxLineBytes) + " bytes");
        line_.append(piece.substr(i, stop - i));
        if (end == std::string_view::npos) break;
        afterCr_ = piece[end] == '\r';
        i = end + 1;
        takeLine(out);
    }
    return out;
}

// lastId_ is kept, so lastEventId still answers after the end or a failure.
void SseParser::finish() {
    line_.clear();
    type_.clear();
    data_.clear();
    hasData_ = false;
    afterCr_ = false;
}

void SseParser::fail(const std::string& message) {
    finish();
    throw FormatError(message);
}

void SseParser::takeLine(std::vector<SseEvent>& out) {
    std::string line = std::move(line_);
    line_.clear();
    if (atStart_) {
        atStart_ = false;
        if (std::string_view(line).starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    }
    // Complete lines only: a character cut between two pieces is whole again here.
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr))
        fail("A server event line is not valid UTF-8");

    if (line.empty()) {
        if (hasData_ || !type_.empty()) {
            SseEvent e;
            if (!type_.empty()) e.type = std::move(type_);
            e.data = std::move(data_);
            e.id = lastId_;
            out.push_back(std::move(e));
        }
        type_.clear();
        data_.clear();
        hasData_ = false;
        return;
    }
    if (line[0] == ':') return;

    std::string_view field = line, value;
    if (auto colon = line.find(':'); colon != std::string::npos) {
        field = std::string_view(line).substr(0, colon);
        value = std::string_view(line).substr(colon + 1);
        // Only one space goes: "data:  x" gives " x".
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
    }
    if (field == "event") {
        type_ = value;
    } else if (field == "data") {
        // Tests hasData_, not whether data_ is empty, so "data:" then "data:x" gives "\nx".
        if (hasData_) data_ += '\n';
        data_ += value;
        hasData_ = true;
    } else if (field == "id") {
        lastId_ = value;  // NUL cannot occur: the line passed UTF-8 validation
    }
    if (type_.size() + data_.size() > limits_.maxEventBytes)
        fail("A server event is larger than " + std::to_string(limits_.maxEventBytes) + " bytes");
}

}  // namespace ksv
