// The text side of page titles: the first web link of a clipping, the bytes of a page read as
// text in the character set it declares, and the page's title as one clean line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// The first http or https link of a text (any letter case), without the punctuation that closes
// the sentence around it (a full stop, a closing bracket, their full-width forms); none when the
// text holds no such link. A link ends at the first white space.
std::optional<std::string> extractFirstUrl(std::string_view text);

// A page's bytes as UTF-8 text. The charset comes from the Content-Type value, else from the
// page's own <meta charset> or <meta http-equiv="Content-Type">; UTF-8, US-ASCII and Latin-1 are
// decoded strictly, any other set ICU knows (GBK, Shift_JIS, windows-1252, ...) through ICU.
// Without a charset, with one nobody knows, or when strict decoding fails, the bytes are read as
// UTF-8 with U+FFFD for what is malformed.
std::string decodePageBody(std::string_view bytes, std::optional<std::string_view> contentType);

// The title of an HTML text: the first <title> element's content with its markup removed,
// character references decoded and white space folded to single spaces; empty without one.
// At most kMaxPageTitleChars characters are kept.
inline constexpr std::size_t kMaxPageTitleChars = 1000;
std::string pageTitleOf(std::string_view html);

// "&amp;", "&#233;", "&#x4E2D;" and the common named references as the characters they stand
// for; references nobody knows stay as written, code points that are no characters become U+FFFD.
std::string decodeCharacterReferences(std::string_view text);

}  // namespace ksv
