/*
 * Turns template text into a flat token list in one forward pass. The text is first copied with
 * its line endings unified; then a loop finds the next tag, emits the text before it as data, and
 * hands the tag to the comment, raw block or expression handling. Each of these moves the shared
 * position past its tag and tells the loop whether to strip the start of the text that follows. A
 * running line counter stamps tokens and syntax errors, so every newline passed over has to be
 * counted exactly once. The list ends with an eof token.
 */
#include "jinja/lexer.hpp"

#include <cstdlib>
#include <limits>

#include "jinja/errors.hpp"
#include "jinja/text_util.hpp"

namespace ksv::jinja {

namespace {

// Python's \s, which is what the reference lexer strips: ASCII and Unicode white space.
std::size_t spaceLength(std::string_view s, std::size_t i) {
    // The result is the byte length of the white space character at i, or 0 when there is none.
    // The end of the text also gives 0, which is what stops the callers' skip loops there.
    if (i >= s.size()) return 0;
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return text::isSpace(b) ? 1 : 0;
    // The lead byte tells how long the UTF-8 sequence is: 0xE3 masked with 0xF0 is 0xE0, so three
    // bytes are decoded. A sequence cut off by the end of the text does not count as white space.
    std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > s.size()) return 0;
    std::u32string u = text::decode(s.substr(i, n));
    return u.size() == 1 && text::isSpace(u[0]) ? n : 0;
}

std::string lstripSpace(std::string_view s) {
    // Steps by whole characters and decodes one at a time, so the cost depends on the leading
    // white space and not on the length of the text.
    std::size_t i = 0;
    while (std::size_t n = spaceLength(s, i)) i += n;
    return std::string(s.substr(i));
}

std::string rstripSpace(std::string_view s) {
    // Going backwards over UTF-8 bytes would mean searching for where each character starts, so
    // the text is decoded, trimmed by code point and encoded again.
    std::u32string u = text::decode(s);
    std::size_t e = u.size();
    while (e > 0 && text::isSpace(u[e - 1])) --e;
    return text::encode(std::u32string_view(u).substr(0, e));
}

int countLines(std::string_view s) {
    // Counting '\n' alone is enough because the Scanner constructor has already turned "\r\n" and
    // a lone '\r' into '\n'.
    int n = 0;
    for (char c : s)
        if (c == '\n') ++n;
    return n;
}

// Holds the state of one pass over one template. An instance is good for a single run(), which
// advances the position and line and gives the token list away.
class Scanner {
public:
    Scanner(std::string_view source, std::size_t maxTokens) : maxTokens_(maxTokens) {
        // The normalized copy can't be longer than the source, so one reservation covers it.
        src_.reserve(source.size());
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '\r') {
                src_.push_back('\n');
                // Skips the second half of a "\r\n" pair, which would otherwise give two newlines
                // and put later line numbers off by one.
                if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
            } else {
                src_.push_back(source[i]);
            }
        }
        // Runs after normalization, so a final "\r\n" counts as one newline: "a\r\n" becomes "a",
        // while "a\n\n" keeps its first newline.
        if (!src_.empty() && src_.back() == '\n') src_.pop_back();
    }

    std::vector<Token> run() {
        bool lstripNext = false;
        // The position may equal the size: an empty template, or one that ends with a tag, takes
        // one more pass that finds no tag and leaves through the break.
        while (pos_ <= src_.size()) {
            std::size_t start = findTagStart(pos_);
            std::string_view raw = std::string_view(src_).substr(pos_, (start == npos ? src_.size() : start) - pos_);
            std::string data(raw);
            // Applies the "-" that closed the previous tag. The flag is cleared right after, so it
            // affects just the text directly behind that tag, even when that text is empty.
            if (lstripNext) data = lstripSpace(data);
            lstripNext = false;
            // Looks at the character behind the two that open the tag, for all three kinds of tag:
            // in "a {%- if" the tag starts at 2 and the "-" is at 4.
            bool stripBefore = start != npos && start + 2 < src_.size() && src_[start + 2] == '-';
            if (stripBefore) data = rstripSpace(data);
            int dataLine = line_;
            // Counts newlines in the raw text and not in the stripped data, as newlines removed by
            // a "-" marker still move later tags down. The data token keeps the line where its raw
            // text began.
            line_ += countLines(raw);
            if (!data.empty()) push(TokenType::data, std::move(data), dataLine);
            if (start == npos) break;
            char kind = src_[start + 1];
            if (kind == '#') {
                lstripNext = comment(start);
            } else if (kind == '%' && rawBlock(start, lstripNext)) {
                // the raw block's text was pushed as data
            } else {
                lstripNext = tag(start, kind == '%');
            }
        }
        push(TokenType::eof, "", line_);
        // Moving the member out avoids copying the list and leaves the scanner without its tokens.
        return std::move(tokens_);
    }

private:
    static constexpr std::size_t npos = std::string::npos;

    // Errors carry the line the scan has reached, so callers that want the line of an opening tag
    // must fail before they add its newlines.
    [[noreturn]] void fail(const std::string& message) const { throw TemplateSyntaxError(message, line_); }

    void push(TokenType type, std::string value, int line) {
        // The check comes before the append, so the list can't grow past the limit. The eof token
        // counts too: plain text without tags needs a limit of at least 2.
        if (tokens_.size() >= maxTokens_) fail("template has more than " + std::to_string(maxTokens_) + " tokens");
        tokens_.push_back(Token{type, std::move(value), line});
    }

    std::size_t findTagStart(std::size_t from) const {
        // A "{" opens a tag only if "{", "%" or "#" comes next. Other braces stay in the data, as
        // does a "{" that is the last character.
        std::size_t i = src_.find('{', from);
        while (i != npos && i + 1 < src_.size()) {
            char c = src_[i + 1];
            if (c == '{' || c == '%' || c == '#') return i;
            i = src_.find('{', i + 1);
        }
        return npos;
    }

    bool comment(std::size_t start) {
        // The search starts behind "{#", so the "#" of the opening can't serve as part of the
        // closing: "{#}" is still an open comment.
        std::size_t end = src_.find("#}", start + 2);
        if (end == npos) fail("Missing end of comment tag");
        line_ += countLines(std::string_view(src_).substr(start, end - start));
        // In "{#-#}" the closing is found at 3 and the character at 2 is "-", so the following
        // text is stripped. The first test keeps the look back inside the comment.
        bool strip = end > start + 2 && src_[end - 1] == '-';
        pos_ = end + 2;
        return strip;
    }

    // "{%" [-+] ws* word ws* [-+] "%}" at i; returns the position after it, npos when absent.
    std::size_t matchWordTag(std::size_t i, std::string_view word, bool* openStrip, bool* closeStrip) const {
        // Reads without changing the scanner, and writes the two flags only on a full match, so a
        // caller can try it on a tag that turns out to be something else.
        if (src_.compare(i, 2, "{%") != 0) return npos;
        std::size_t j = i + 2;
        bool open = false;
        if (j < src_.size() && (src_[j] == '-' || src_[j] == '+')) {
            open = src_[j] == '-';
            ++j;
        }
        while (std::size_t n = spaceLength(src_, j)) j += n;
        if (src_.compare(j, word.size(), word) != 0) return npos;
        j += word.size();
        std::size_t afterWord = j;
        while (std::size_t n = spaceLength(src_, j)) j += n;
        // Requires the word to end here, so "rawdata" is not taken for "raw", while "raw%}" and
        // "raw-%}" pass without a space.
        if (j == afterWord && j < src_.size() && src_[j] != '-' && src_[j] != '+' && src_[j] != '%') return npos;
        bool close = false;
        if (j < src_.size() && (src_[j] == '-' || src_[j] == '+')) {
            close = src_[j] == '-';
            ++j;
        }
        if (src_.compare(j, 2, "%}") != 0) return npos;
        if (openStrip) *openStrip = open;
        if (closeStrip) *closeStrip = close;
        return j + 2;
    }

    bool rawBlock(std::size_t start, bool& lstripNext) {
        bool openStrip = false, closeStrip = false;
        std::size_t bodyStart = matchWordTag(start, "raw", &openStrip, &closeStrip);
        // Nothing has been changed at this point, so run() can pass the same start on to tag().
        if (bodyStart == npos) return false;
        std::size_t search = bodyStart;
        while (true) {
            std::size_t candidate = src_.find("{%", search);
            if (candidate == npos) fail("Missing end of raw directive");
            bool endOpen = false, endClose = false;
            std::size_t after = matchWordTag(candidate, "endraw", &endOpen, &endClose);
            if (after == npos) {
                // Other tags inside the block are plain text. The search resumes just behind their
                // "{%", so in "{% raw %}{% if %}{% endraw %}" the body is "{% if %}".
                search = candidate + 2;
                continue;
            }
            std::string body = src_.substr(bodyStart, candidate - bodyStart);
            // The inner markers trim the body: "{% raw -%} x {%- endraw %}" yields "x". The outer
            // ones concern the neighbouring text: run() has already handled the first, and the
            // last is passed on through lstripNext.
            if (closeStrip) body = lstripSpace(body);
            if (endOpen) body = rstripSpace(body);
            int bodyLine = line_ + countLines(std::string_view(src_).substr(start, bodyStart - start));
            line_ += countLines(std::string_view(src_).substr(start, after - start));
            if (!body.empty()) push(TokenType::data, std::move(body), bodyLine);
            pos_ = after;
            lstripNext = endClose;
            return true;
        }
    }

    // Lexes one "{{ }}" or "{% %}" tag; returns whether its end asks to strip what follows.
    bool tag(std::size_t start, bool block) {
        std::size_t i = start + 2;
        // A "-" directly behind the opening is a strip marker and not a sign, so "{{-1}}" holds
        // the integer 1. A "+" is skipped in block tags alone; in "{{+1}}" it remains an operator.
        if (i < src_.size() && (src_[i] == '-' || (block && src_[i] == '+'))) ++i;
        push(block ? TokenType::blockBegin : TokenType::variableBegin, "", line_);
        // The brackets still open, innermost last. They are used to check that closers match and
        // to tell "}}" as a tag end from two closing braces.
        std::vector<char> brackets;
        while (true) {
            while (std::size_t n = spaceLength(src_, i)) {
                if (src_[i] == '\n') ++line_;
                i += n;
            }
            if (i >= src_.size()) fail(block ? "Unexpected end of template inside a block tag" : "unexpected end of template, expected '}}'");
            // Inside open brackets "}}" is not the end of a print tag: in "{{ {'a': {'b': 1}} }}"
            // the first pair closes the two dicts. For block tags the bracket state plays no part.
            if (block || brackets.empty()) {
                std::string_view endTag = block ? "%}" : "}}";
                if (src_.compare(i, 2, endTag) == 0 ||
                    ((src_[i] == '-' || (block && src_[i] == '+')) && src_.compare(i + 1, 2, endTag) == 0)) {
                    bool strip = src_[i] == '-';
                    // Two characters for a plain end, three when a "-" or "+" stands before it.
                    i += src_[i] == endTag[0] ? 2 : 3;
                    push(block ? TokenType::blockEnd : TokenType::variableEnd, "", line_);
                    pos_ = i;
                    return strip;
                }
            }
            char c = src_[i];
            if (c == '\'' || c == '"') {
                i = stringLiteral(i);
            } else if (c >= '0' && c <= '9') {
                i = number(i);
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
                std::size_t b = i;
                while (i < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[i])) || src_[i] == '_')) ++i;
                push(TokenType::name, src_.substr(b, i - b), line_);
            } else {
                // The first match wins, so the two-character operators must stay ahead of their
                // one-character prefixes; otherwise "//" would be read as two divisions.
                static const char* const ops[] = {"//", "**", "==", "!=", "<=", ">=", "+", "-", "/", "*", "%", "~",
                                                  "[", "]", "(", ")", "{", "}", "<", ">", "=", ".", ":", "|", ",", ";"};
                std::string op;
                for (const char* candidate : ops) {
                    if (src_.compare(i, std::char_traits<char>::length(candidate), candidate) == 0) {
                        op = candidate;
                        break;
                    }
                }
                if (op.empty()) fail(std::string("unexpected char '") + c + "'");
                if (op == "(" || op == "[" || op == "{") {
                    brackets.push_back(op[0]);
                } else if (op == ")" || op == "]" || op == "}") {
                    char expected = op == ")" ? '(' : op == "]" ? '[' : '{';
                    if (brackets.empty() || brackets.back() != expected) fail("unexpected '" + op + "'");
                    brackets.pop_back();
                }
                push(TokenType::op, op, line_);
                i += op.size();
            }
        }
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::size_t stringLiteral(std::size_t i) {
        char quote = src_[i];
        // A literal may span lines. Its token gets the line of the opening quote, while line_ goes
        // on counting for what follows.
        int startLine = line_;
        std::string value;
        std::size_t j = i + 1;
        while (true) {
            if (j >= src_.size()) fail(std::string("unexpected char '") + quote + "'");
            char c = src_[j];
            if (c == quote) break;
            if (c == '\n') ++line_;
            if (c != '\\') {
                value.push_back(c);
                ++j;
                continue;
            }
            if (j + 1 >= src_.size()) fail(std::string("unexpected char '") + quote + "'");
            char e = src_[j + 1];
            j += 2;
            switch (e) {
                // A backslash before a newline adds nothing to the value and so joins the two
                // lines, but the newline still counts.
                case '\n': ++line_; break;
                case '\\': value.push_back('\\'); break;
                case '\'': value.push_back('\''); break;
                case '"': value.push_back('"'); break;
                case 'a': value.push_back('\a'); break;
                case 'b': value.push_back('\b'); break;
                case 'f': value.push_back('\f'); break;
                case 'n': value.push_back('\n'); break;
                case 'r': value.push_back('\r'); break;
                case 't': value.push_back('\t'); break;
                case 'v': value.push_back('\v'); break;
                case 'x':
                case 'u':
                case 'U': {
                    // The digit count is fixed, so "\x414" is the character 0x41 followed by a
                    // plain "4". Eight digits are the most, and they just fit the 32 bits of cp.
                    int digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
                    char32_t cp = 0;
                    for (int k = 0; k < digits; ++k) {
                        int h = j + k < src_.size() ? hexValue(src_[j + k]) : -1;
                        if (h < 0) fail("truncated \\" + std::string(1, e) + " escape in a string");
                        cp = cp * 16 + static_cast<char32_t>(h);
                    }
                    if (cp > 0x10FFFF) fail("illegal Unicode character in a string");
                    j += static_cast<std::size_t>(digits);
                    text::append(value, cp);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // Octal escapes take one to three digits: "\101" gives 1, then 8, then 65,
                        // which is "A".
                        char32_t cp = static_cast<char32_t>(e - '0');
                        for (int k = 0; k < 2 && j < src_.size() && src_[j] >= '0' && src_[j] <= '7'; ++k, ++j)
                            cp = cp * 8 + static_cast<char32_t>(src_[j] - '0');
                        text::append(value, cp);
                    } else {
                        // An unknown escape keeps its backslash, so "\d" stays two characters, as
                        // in Python.
                        value.push_back('\\');
                        value.push_back(e);
                    }
            }
        }
        push(TokenType::string, std::move(value), startLine);
        return j + 1;
    }

    std::size_t number(std::size_t i) {
        auto isDigitOf = [](char c, int base) {
            if (base == 16) return hexValue(c) >= 0;
            return c >= '0' && c < static_cast<char>('0' + base);
        };
        auto digitsRun = [&](std::size_t j, int base) {
            // digits with single underscores between them
            std::size_t k = j;
            // An underscore needs a digit on both sides: "1_000" is read whole, while "1__0" stops
            // after the 1. With no digit at j the result is j itself, which the prefix case below
            // uses to detect an empty number.
            while (k < src_.size()) {
                if (isDigitOf(src_[k], base)) ++k;
                else if (src_[k] == '_' && k > j && k + 1 < src_.size() && isDigitOf(src_[k + 1], base)) ++k;
                else break;
            }
            return k;
        };
        auto clean = [](std::string_view s) {
            std::string out;
            for (char c : s)
                if (c != '_') out.push_back(c);
            return out;
        };
        if (src_[i] == '0' && i + 1 < src_.size() &&
            (src_[i + 1] == 'x' || src_[i + 1] == 'X' || src_[i + 1] == 'o' || src_[i + 1] == 'O' ||
             src_[i + 1] == 'b' || src_[i + 1] == 'B')) {
            char p = static_cast<char>(std::tolower(static_cast<unsigned char>(src_[i + 1])));
            int base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
            std::size_t j = i + 2;
            // One underscore may directly follow the prefix, as in "0x_ff", which digitsRun()
            // would refuse at its start.
            if (j < src_.size() && src_[j] == '_') ++j;
            std::size_t e = digitsRun(j, base);
            if (e == j) fail("invalid number literal");
            pushInteger(clean(std::string_view(src_).substr(j, e - j)), base);
            return e;
        }
        std::size_t e = digitsRun(i, 10);
        bool isReal = false;
        // after a dot ("rows.1.1") a number is an index, never the start of a real
        bool afterDot = i > 0 && src_[i - 1] == '.';
        // A digit must follow the dot, so "1.name" remains an integer, a dot and a name.
        if (!afterDot && e + 1 < src_.size() && src_[e] == '.' && std::isdigit(static_cast<unsigned char>(src_[e + 1]))) {
            e = digitsRun(e + 1, 10);
            isReal = true;
        }
        if (!afterDot && e < src_.size() && (src_[e] == 'e' || src_[e] == 'E')) {
            std::size_t k = e + 1;
            if (k < src_.size() && (src_[k] == '+' || src_[k] == '-')) ++k;
            // The "e" belongs to the number only if digits follow, after an optional sign.
            // "2.5e-3" is one real, while "1em" is the integer 1 and the name "em".
            if (k < src_.size() && std::isdigit(static_cast<unsigned char>(src_[k]))) {
                e = digitsRun(k, 10);
                isReal = true;
            }
        }
        std::string digits = clean(std::string_view(src_).substr(i, e - i));
        if (isReal) push(TokenType::real, digits, line_);
        else pushInteger(digits, 10);
        return e;
    }

    void pushInteger(const std::string& digits, int base) {
        unsigned __int128 v = 0;
        for (char c : digits) {
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(hexValue(c));
            // Checked after each digit, so v is at most the 64-bit maximum before it is multiplied
            // by 16 or less, and the 128-bit value can't wrap.
            if (v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
                fail("integer literal " + digits + " is out of range");
        }
        // The token text is plain decimal whatever the source base: "0x1F" becomes 1, then 31, and
        // is stored as "31". The parser relies on this when it converts with base 10.
        push(TokenType::integer, std::to_string(static_cast<std::int64_t>(v)), line_);
    }

    std::string src_;
    // Where the next piece of data starts. The tag handlers set it to just behind the tag they
    // consumed.
    std::size_t pos_ = 0;
    int line_ = 1;
    std::size_t maxTokens_;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> Lexer::tokenize(std::string_view source, std::size_t maxTokens) {
    return Scanner(source, maxTokens).run();
}

std::string describeToken(const Token& token) {
    switch (token.type) {
        case TokenType::data: return "template data";
        case TokenType::variableBegin: return "begin of print statement";
        case TokenType::variableEnd: return "end of print statement";
        case TokenType::blockBegin: return "begin of statement block";
        case TokenType::blockEnd: return "end of statement block";
        case TokenType::eof: return "end of template";
        // Delimiters and eof are pushed with an empty value and need fixed words above; names,
        // literals and operators are shown by their own text.
        default: return token.value;
    }
}

}  // namespace ksv::jinja
