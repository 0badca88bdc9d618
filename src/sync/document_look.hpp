// A look at the account's whole document (the answer of GET /v1/sync/full) that never holds it:
// the answer is scanned piece by piece as it arrives, and only what the look needs is kept (the
// answer's "success", "cursor" and "msg" or "detail", and whether any value of a sealed column in
// a row of "data" has the whole envelope's form). Memory stays at one piece plus the longest value
// that begins like an envelope, whatever the size of the account.
//
// Members may come in any order. An answer that is cut short, malformed, over the limits or
// without success and cursor is a look that is not complete: it tells nothing, never "clear".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_read.hpp"
#include "platform/task.hpp"

namespace ksv {

class HttpStream;

struct DocumentLook {
    // The whole answer was read, well formed, with "success" true and its "cursor".
    bool complete = false;
    // A row of "data" holds a sealed column whose value has the whole envelope's form.
    bool sealed = false;
    // The service's cursor of the document, once read.
    std::optional<std::int64_t> cursor;
    // The answer was cut short, malformed, over a limit or without success and cursor; msg says
    // where.
    bool unreadable = false;
    // The answer's bytes read.
    std::size_t bytes = 0;
    // Why the look is not complete: the service's "msg" (else its "detail") for an answer with
    // success false, the HTTP layer's text, or the fault in the answer.
    std::string msg;

    static DocumentLook failure(std::string msg);
};

// The incremental scanner behind the look: feed it the answer's pieces in order, then finish().
// Every byte is looked at once (no backtracking); the caps are those of a JSON reader.
class DocumentScanner {
public:
    explicit DocumentScanner(JsonLimits limits = {});

    // False once the text is known to be malformed or over a limit; later pieces are ignored.
    bool feed(std::string_view piece);
    // The text has ended: the look it gives.
    DocumentLook finish();
    // What made the answer unreadable, if anything did (a fault of the text, not success false).
    const std::optional<std::string>& fault() const { return fault_; }

private:
    enum class Role : std::uint8_t { other, top, data, section, row };
    enum class Expect : std::uint8_t { value, keyOrEnd, key, colon, commaOrEnd, valueOrEnd, done };
    enum class Lexeme : std::uint8_t { none, string, escape, unicode, number, literal };
    enum class Capture : std::uint8_t { none, key, msg, detail, sealedColumn };
    enum class Member : std::uint8_t { other, success, cursor, msg, detail, data, sealedColumn };
    struct Frame {
        bool object = false;
        Role role = Role::other;
    };

    void fail(std::string why);
    void step(char c);
    void beginValue(char c);
    void endValue();
    void endString();
    void endNumber();
    void endLiteral();
    void openContainer(bool object);
    void closeContainer(bool object);
    void appendCaptured(std::string_view bytes);
    void appendCodePoint(std::uint32_t cp);
    void checkUtf8(unsigned char b);
    Member memberFor(const std::string& key) const;

    JsonLimits limits_;
    std::optional<std::string> fault_;
    std::size_t bytes_ = 0;
    std::size_t elements_ = 0;
    std::vector<Frame> stack_;
    Expect expect_ = Expect::value;
    Lexeme lexeme_ = Lexeme::none;

    // The member whose value comes next in the innermost object, and what its value is to the look.
    std::string key_;
    bool keyTooLong_ = false;
    Member member_ = Member::other;
    // What the value being read is to the look.
    Member current_ = Member::other;

    // The string being read.
    Capture capture_ = Capture::none;
    std::string captured_;
    std::uint32_t unicode_ = 0;
    int unicodeDigits_ = 0;
    std::optional<std::uint32_t> highSurrogate_;
    int utf8Pending_ = 0;
    unsigned char utf8Low_ = 0x80, utf8High_ = 0xBF;

    // The number or literal being read.
    std::string token_;
    int numberState_ = 0;

    std::optional<bool> success_;
    std::optional<std::int64_t> cursor_;
    std::string msg_;
    std::string detail_;
    bool sealed_ = false;
};

// Reads the stream to its end through a scanner, giving the loop back between pieces; stops
// reading (and closes the stream) once the answer is known to be unreadable. HTTP failures of
// the reads reach the caller.
Task<DocumentLook> readDocumentLook(HttpStream& stream, JsonLimits limits);

}  // namespace ksv
