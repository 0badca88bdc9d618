/*
 * Reads a service answer as a stream of JSON bytes and keeps only a few facts: whether it
 * succeeded, its cursor, its message and whether a row holds a sealed column value.
 * readDocumentLook() cuts the stream's pieces into slices for feed(), which drives step() through
 * them; finish() turns the collected state into the result. Between bytes the scanner knows the
 * token it is in (lexeme_), what the grammar allows next (expect_) and the open containers
 * (stack_), so a piece may end anywhere, even inside an escape. The first fault ends the scan and
 * is the one reported.
 */
#include "sync/document_look.hpp"

#include <algorithm>
#include <charconv>

#include "database/encrypted_columns.hpp"
#include "platform/async.hpp"
#include "platform/http_stream.hpp"

namespace ksv {

namespace {

// Keys the look acts on are short; a longer one is none of them and is not kept.
constexpr std::size_t kLookKeyBytes = 32;
// What is kept of the service's message.
constexpr std::size_t kLookMessageBytes = 4096;
// The longest number worth reading as a cursor (an int64 has at most 20 characters).
constexpr std::size_t kLookNumberBytes = 24;
// The most scanned between two turns of the loop.
constexpr std::size_t kLookSliceBytes = 64 * 1024;

bool lookIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decides only where a number stops, not whether it is valid: in "1-2" the "-" still belongs to
// the number and lookNumberStep() refuses it, while in "1," the comma ends it.
bool lookIsNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

int lookHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One step of the JSON number grammar; -1 for a character the grammar does not allow there.
// States: 0 start, 1 after "-", 2 a leading 0, 3 integer digits, 4 after ".", 5 fraction digits,
// 6 after "e", 7 after the exponent's sign, 8 exponent digits.
int lookNumberStep(int state, char c) {
    const bool digit = c >= '0' && c <= '9';
    switch (state) {
        case 0: return c == '-' ? 1 : c == '0' ? 2 : digit ? 3 : -1;
        case 1: return c == '0' ? 2 : digit ? 3 : -1;
        // A leading 0 has its own state, which takes no further digit: "0.5" passes and "05"
        // fails.
        case 2: return c == '.' ? 4 : (c == 'e' || c == 'E') ? 6 : -1;
        case 3: return digit ? 3 : c == '.' ? 4 : (c == 'e' || c == 'E') ? 6 : -1;
        case 4: return digit ? 5 : -1;
        case 5: return digit ? 5 : (c == 'e' || c == 'E') ? 6 : -1;
        case 6: return (c == '+' || c == '-') ? 7 : digit ? 8 : -1;
        case 7:
        case 8: return digit ? 8 : -1;
        default: return -1;
    }
}

// The states a number may stop in; "-", "1." and "1e+" stand in states 1, 4 and 7 and are
// unfinished.
bool lookNumberEnds(int state) { return state == 2 || state == 3 || state == 5 || state == 8; }

}  // namespace

DocumentLook DocumentLook::failure(std::string msg) {
    DocumentLook look;
    look.msg = std::move(msg);
    return look;
}

DocumentScanner::DocumentScanner(JsonLimits limits) : limits_(limits) {}

// While step() runs, bytes_ does not yet count the byte at hand, so the position is that byte's
// offset from 0: "{x" fails at byte 1.
void DocumentScanner::fail(std::string why) {
    if (!fault_) fault_ = std::move(why) + " (at byte " + std::to_string(bytes_) + ")";
}

bool DocumentScanner::feed(std::string_view piece) {
    if (fault_) return false;
    // The min keeps the unsigned difference from wrapping. With a limit of 10 and 8 bytes read, 2
    // are left, so a piece of 3 is refused unscanned, though its size is still counted.
    if (piece.size() > limits_.maxBytes - std::min(bytes_, limits_.maxBytes)) {
        bytes_ += piece.size();
        fault_ = "The answer is longer than " + std::to_string(limits_.maxBytes) + " bytes";
        return false;
    }
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end) {
        // The bulk of a document is text nobody keeps: run through it without the full step.
        if (lexeme_ == Lexeme::string && capture_ == Capture::none && utf8Pending_ == 0 && !highSurrogate_) {
            // A quote, a backslash, a control character or a non-ASCII byte stops the run, since
            // each changes the state or needs a check in step().
            const char* q = p;
            while (q < end) {
                const auto b = static_cast<unsigned char>(*q);
                if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
                ++q;
            }
            bytes_ += static_cast<std::size_t>(q - p);
            p = q;
            if (p == end) break;
        }
        step(*p++);
        ++bytes_;
        if (fault_) return false;
    }
    return true;
}

void DocumentScanner::step(char c) {
    const auto b = static_cast<unsigned char>(c);
    switch (lexeme_) {
        case Lexeme::string:
            // Inside a multi-byte character even a quote goes to the check, which refuses it, so a
            // string cannot end in the middle of one.
            if (utf8Pending_ > 0) {
                checkUtf8(b);
                appendCaptured(std::string_view(&c, 1));
                return;
            }
            // Tested before the surrogate check, since this backslash may begin the second half of
            // a pair.
            if (c == '\\') {
                lexeme_ = Lexeme::escape;
                return;
            }
            if (highSurrogate_) return fail("A surrogate of a \\u escape has no partner");
            if (c == '"') return endString();
            if (b < 0x20) return fail("A control character in a string");
            if (b >= 0x80) checkUtf8(b);
            appendCaptured(std::string_view(&c, 1));
            return;
        case Lexeme::escape: {
            lexeme_ = Lexeme::string;
            if (c == 'u') {
                lexeme_ = Lexeme::unicode;
                unicode_ = 0;
                unicodeDigits_ = 0;
                return;
            }
            if (highSurrogate_) return fail("A surrogate of a \\u escape has no partner");
            char out = 0;
            switch (c) {
                case '"': out = '"'; break;
                case '\\': out = '\\'; break;
                case '/': out = '/'; break;
                case 'b': out = '\b'; break;
                case 'f': out = '\f'; break;
                case 'n': out = '\n'; break;
                case 'r': out = '\r'; break;
                case 't': out = '\t'; break;
                default: return fail("An unknown escape in a string");
            }
            appendCaptured(std::string_view(&out, 1));
            return;
        }
        case Lexeme::unicode: {
            const int v = lookHexValue(c);
            if (v < 0) return fail("A \\u escape that is not four hex digits");
            unicode_ = unicode_ * 16 + static_cast<std::uint32_t>(v);
            if (++unicodeDigits_ < 4) return;
            lexeme_ = Lexeme::string;
            const std::uint32_t cp = unicode_;
            if (highSurrogate_) {
                if (cp < 0xDC00 || cp > 0xDFFF) return fail("A surrogate of a \\u escape has no partner");
                appendCodePoint(0x10000 + ((*highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00));
                highSurrogate_.reset();
            } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                highSurrogate_ = cp;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return fail("A surrogate of a \\u escape has no partner");
            } else {
                appendCodePoint(cp);
            }
            return;
        }
        case Lexeme::number:
            if (lookIsNumberChar(c)) {
                numberState_ = lookNumberStep(numberState_, c);
                if (numberState_ < 0) return fail("A malformed number");
                if (current_ == Member::cursor) {
                    if (token_.size() >= kLookNumberBytes) return fail("The cursor is out of range");
                    token_ += c;
                }
                return;
            }
            // A number has no closing mark, so this character is the first one after it.
            // endNumber() resets the lexeme, and the character then goes through the grammar
            // below.
            endNumber();
            if (fault_) return;
            break;  // the character after the number is read below
        case Lexeme::literal: {
            token_ += c;
            // The first letter picks the word, and the text so far must be a beginning of it:
            // "tru" goes on, "trx" fails, and "true" ends at once without waiting for the next
            // character.
            const std::string_view target = token_[0] == 't' ? "true" : token_[0] == 'f' ? "false" : "null";
            if (!target.starts_with(token_)) return fail("A malformed literal");
            if (token_.size() == target.size()) endLiteral();
            return;
        }
        case Lexeme::none: break;
    }

    if (lookIsSpace(c)) return;
    switch (expect_) {
        case Expect::value: return beginValue(c);
        case Expect::valueOrEnd:
            if (c == ']') return closeContainer(false);
            return beginValue(c);
        case Expect::keyOrEnd:
            if (c == '}') return closeContainer(true);
            [[fallthrough]];
        case Expect::key:
            if (c != '"') return fail("A member name was expected");
            lexeme_ = Lexeme::string;
            capture_ = Capture::key;
            captured_.clear();
            keyTooLong_ = false;
            return;
        case Expect::colon:
            if (c != ':') return fail("A \":\" was expected");
            expect_ = Expect::value;
            return;
        case Expect::commaOrEnd:
            if (c == ',') {
                // A closing bracket is not allowed right after a comma, hence neither keyOrEnd nor
                // valueOrEnd: {"a":1,} and [1,] fail.
                expect_ = stack_.back().object ? Expect::key : Expect::value;
                return;
            }
            if (c == '}' || c == ']') return closeContainer(c == '}');
            return fail("A \",\" or the end of a container was expected");
        case Expect::done: return fail("Text after the answer's end");
    }
}

// Gives a name its meaning by the container it stands in: "cursor" counts only in the outermost
// object and a column name only directly in a row. An overlong key is incomplete in captured_ and
// must not be compared.
DocumentScanner::Member DocumentScanner::memberFor(const std::string& key) const {
    if (keyTooLong_ || stack_.empty()) return Member::other;
    switch (stack_.back().role) {
        case Role::top:
            if (key == "success") return Member::success;
            if (key == "cursor") return Member::cursor;
            if (key == "msg") return Member::msg;
            if (key == "detail") return Member::detail;
            if (key == "data") return Member::data;
            return Member::other;
        case Role::row:
            return std::find(kEncryptedColumnNames.begin(), kEncryptedColumnNames.end(), key) !=
                           kEncryptedColumnNames.end()
                       ? Member::sealedColumn
                       : Member::other;
        default: return Member::other;
    }
}

void DocumentScanner::beginValue(char c) {
    // Containers count as well as scalars; member names do not.
    if (++elements_ > limits_.maxElements)
        return fail("The answer has more than " + std::to_string(limits_.maxElements) + " elements");
    if (stack_.empty() && c != '{') return fail("The answer is not a JSON object");
    current_ = (!stack_.empty() && stack_.back().object) ? member_ : Member::other;
    // Each of these members must have its one type. The detail is not among them, so one that is
    // no string is passed over rather than refused.
    const bool typed = current_ == Member::success || current_ == Member::cursor || current_ == Member::msg ||
                       current_ == Member::data;
    switch (c) {
        case '{':
            if (typed && current_ != Member::data) return fail("A member of the answer has the wrong type");
            return openContainer(true);
        case '[':
            if (typed) return fail("A member of the answer has the wrong type");
            return openContainer(false);
        case '"':
            if (typed && current_ != Member::msg) return fail("A member of the answer has the wrong type");
            lexeme_ = Lexeme::string;
            capture_ = current_ == Member::msg            ? Capture::msg
                       : current_ == Member::detail       ? Capture::detail
                       : current_ == Member::sealedColumn ? Capture::sealedColumn
                                                          : Capture::none;
            captured_.clear();
            return;
        case 't':
        case 'f':
        case 'n':
            if (typed && current_ != Member::success) return fail("A member of the answer has the wrong type");
            lexeme_ = Lexeme::literal;
            token_.assign(1, c);
            return;
        default:
            if (c != '-' && (c < '0' || c > '9')) return fail("A value was expected");
            if (typed && current_ != Member::cursor) return fail("A member of the answer has the wrong type");
            lexeme_ = Lexeme::number;
            numberState_ = lookNumberStep(0, c);
            token_.assign(1, c);
            return;
    }
}

// Ends containers as well as scalars. An empty stack means that the outermost object has closed,
// and only blanks may follow.
void DocumentScanner::endValue() {
    lexeme_ = Lexeme::none;
    capture_ = Capture::none;
    expect_ = stack_.empty() ? Expect::done : Expect::commaOrEnd;
}

void DocumentScanner::endString() {
    // A key leads to a colon, not to the end of a value; its meaning waits in member_ until
    // beginValue() takes it over.
    if (capture_ == Capture::key) {
        lexeme_ = Lexeme::none;
        capture_ = Capture::none;
        member_ = memberFor(captured_);
        expect_ = Expect::colon;
        return;
    }
    // A repeated member overwrites the earlier one, while sealed_, once set, stays set.
    if (capture_ == Capture::msg) msg_ = captured_;
    if (capture_ == Capture::detail) detail_ = captured_;
    // The same judgement as for a row at hand: only the whole form says sealed.
    if (capture_ == Capture::sealedColumn && hasEnvelopeForm(captured_)) sealed_ = true;
    captured_.clear();
    endValue();
}

void DocumentScanner::endNumber() {
    if (!lookNumberEnds(numberState_)) return fail("A malformed number");
    if (current_ == Member::cursor) {
        std::int64_t value = 0;
        // States 2 and 3 have neither fraction nor exponent, so 5.0 and 1e3 are refused as a
        // cursor though they are valid JSON. A value beyond int64 shows in ec.
        const bool integer = numberState_ == 2 || numberState_ == 3;
        const auto [at, ec] = std::from_chars(token_.data(), token_.data() + token_.size(), value);
        if (!integer || ec != std::errc() || at != token_.data() + token_.size())
            return fail("The cursor is not a whole number in range");
        cursor_ = value;
    }
    endValue();
}

void DocumentScanner::endLiteral() {
    // beginValue() let a literal through for no other member of the answer's own.
    if (current_ == Member::success) {
        if (token_ == "null") return fail("A member of the answer has the wrong type");
        success_ = token_ == "true";
    }
    endValue();
}

void DocumentScanner::openContainer(bool object) {
    // One level is allowed whatever the limit, as the answer itself is an object. With a limit of
    // 2, a third nested container is refused.
    if (stack_.size() >= static_cast<std::size_t>(std::max(limits_.maxDepth, 1)))
        return fail("The answer is nested more than " + std::to_string(limits_.maxDepth) + " levels");
    // The role follows from the parent's role and the bracket. In {"data":{"x":[{"y":"z"}]}} the
    // containers are top, data, section and row in turn; one nested in a row is other, so its
    // members have no meaning here.
    Role role = Role::other;
    if (stack_.empty()) role = Role::top;
    else if (stack_.back().role == Role::top && current_ == Member::data) role = Role::data;
    else if (stack_.back().role == Role::data && !object) role = Role::section;
    else if (stack_.back().role == Role::section && object) role = Role::row;
    stack_.push_back(Frame{object, role});
    member_ = Member::other;
    expect_ = object ? Expect::keyOrEnd : Expect::valueOrEnd;
}

void DocumentScanner::closeContainer(bool object) {
    // Compared with the container opened last, so {"a":[1} fails.
    if (stack_.empty() || stack_.back().object != object) return fail("A container closes with the wrong bracket");
    stack_.pop_back();
    member_ = Member::other;
    endValue();
}

void DocumentScanner::appendCaptured(std::string_view bytes) {
    switch (capture_) {
        case Capture::none: return;
        case Capture::key:
            // An overlong key is flagged, since what is left of it could equal a known name.
            if (captured_.size() + bytes.size() > kLookKeyBytes) keyTooLong_ = true;
            else captured_ += bytes;
            return;
        case Capture::msg:
        case Capture::detail:
            // A longer message is no fault; what does not fit is left out.
            if (captured_.size() + bytes.size() <= kLookMessageBytes) captured_ += bytes;
            return;
        case Capture::sealedColumn:
            // The test below works at each length: a value shorter than the prefix must be a
            // beginning of it, a longer one must begin with all of it.
            captured_ += bytes;
            // Only a value that begins like an envelope is kept to its end.
            if (!std::string_view(kEnvelopePrefix).starts_with(std::string_view(captured_).substr(0, kEnvelopePrefix.size()))) {
                // With the capture off, feed() runs through the rest of the string in its quick
                // loop.
                capture_ = Capture::none;
                captured_.clear();
            }
            return;
    }
}

// Encodes as UTF-8, so an escaped text is kept just like the same text sent raw: U+20AC gives E2
// 82 AC. The bytes are appended together, so a message near its size limit keeps the character
// whole or drops it.
void DocumentScanner::appendCodePoint(std::uint32_t cp) {
    char out[4];
    std::size_t n = 0;
    if (cp < 0x80) {
        out[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (cp >> 6));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out[n++] = static_cast<char>(0xE0 | (cp >> 12));
        out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (cp >> 18));
        out[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    appendCaptured(std::string_view(out, n));
}

void DocumentScanner::checkUtf8(unsigned char b) {
    // Only the first continuation byte can have a narrowed range; after it the range goes back to
    // 80..BF.
    if (utf8Pending_ > 0) {
        if (b < utf8Low_ || b > utf8High_) return fail("A string that is not UTF-8");
        utf8Low_ = 0x80;
        utf8High_ = 0xBF;
        --utf8Pending_;
        return;
    }
    // The first continuation byte's range rules out overlong forms, surrogates and code points
    // beyond U+10FFFF.
    utf8Low_ = 0x80;
    utf8High_ = 0xBF;
    // The lead byte sets how many bytes must follow. After E0 the next one must be at least A0,
    // since E0 9F BF would spell U+07FF in three bytes where two do. C0, C1, F5 and above, and a
    // continuation byte without a lead reach the last branch.
    if (b >= 0xC2 && b <= 0xDF) utf8Pending_ = 1;
    else if (b == 0xE0) utf8Pending_ = 2, utf8Low_ = 0xA0;
    else if (b == 0xED) utf8Pending_ = 2, utf8High_ = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) utf8Pending_ = 2;
    else if (b == 0xF0) utf8Pending_ = 3, utf8Low_ = 0x90;
    else if (b == 0xF4) utf8Pending_ = 3, utf8High_ = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3) utf8Pending_ = 3;
    else fail("A string that is not UTF-8");
}

DocumentLook DocumentScanner::finish() {
    // Only here can an answer cut short be told from a piece that merely ended midway: an open
    // token or an unclosed container is now a fault.
    if (!fault_ && (lexeme_ != Lexeme::none || expect_ != Expect::done)) fail("The answer ended before its end");
    DocumentLook look;
    look.bytes = bytes_;
    look.sealed = sealed_;
    look.cursor = cursor_;
    // The fields above are filled first, so an unreadable look still carries what was found before
    // the fault.
    if (fault_) {
        look.unreadable = true;
        look.msg = *fault_;
        return look;
    }
    // An answer that reports failure is readable and needs no cursor. A missing "success" does not
    // equal false and falls through to the next check.
    if (success_ == false) {
        look.msg = !msg_.empty() ? msg_ : detail_;
        return look;
    }
    if (!success_ || !cursor_) {
        fault_ = "The answer has no success or no cursor";
        look.unreadable = true;
        look.msg = *fault_;
        return look;
    }
    look.complete = true;
    return look;
}

// Reads until the stream ends or the scanner fails. The stream is held by reference and must
// outlive the task.
Task<DocumentLook> readDocumentLook(HttpStream& stream, JsonLimits limits) {
    DocumentScanner scanner(limits);
    while (std::optional<std::string> piece = co_await stream.read()) {
        std::string_view rest = *piece;
        while (!rest.empty()) {
            // A piece of 150 KiB is scanned as 64, 64 and 22 KiB with two turns of the loop
            // between them, so a large piece does not hold up the loop's other work.
            const std::string_view slice = rest.substr(0, kLookSliceBytes);
            rest.remove_prefix(slice.size());
            if (!scanner.feed(slice)) {
                // The rest cannot make the answer readable; it is not fetched.
                stream.close();
                co_return scanner.finish();
            }
            if (!rest.empty()) co_await loopIdle();
        }
    }
    co_return scanner.finish();
}

}  // namespace ksv
