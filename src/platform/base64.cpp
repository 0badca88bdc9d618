/*
 * Converts bytes to base64 text and back, three bytes to four characters at a time, each group
 * packed into one 24-bit number. Both directions take the alphabet as a parameter; the two
 * alphabets differ just in the characters for 62 and 63. Encoding can leave the padding out, but
 * decoding insists on whole groups of four.
 */
#include "platform/base64.hpp"

#include "platform/errors.hpp"

namespace ksv::base64 {

namespace {
const char* table(Alphabet a) {
    return a == Alphabet::standard ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                   : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}
int valueOf(char c, Alphabet a) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (a == Alphabet::standard) {
        if (c == '+') return 62;
        if (c == '/') return 63;
    } else {
        if (c == '-') return 62;
        if (c == '_') return 63;
    }
    return -1;
}
}  // namespace

std::string encode(const std::uint8_t* data, std::size_t size, Alphabet alphabet, bool pad) {
    const char* t = table(alphabet);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < size; i += 3) {
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += t[v & 63];
    }
    if (std::size_t rest = size - i; rest > 0) {
        // The missing bytes count as zero. One byte 0x4D splits into 010011 and 010000, 19 and 16,
        // and gives "TQ==".
        std::uint32_t v = data[i] << 16;
        if (rest == 2) v |= data[i + 1] << 8;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        if (rest == 2) out += t[(v >> 6) & 63];
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

std::vector<std::uint8_t> decode(std::string_view text, Alphabet alphabet) {
    // Text encoded without padding is refused here unless its byte count was a multiple of three.
    if (text.size() % 4 != 0) throw FormatError("Invalid base64 length: " + std::to_string(text.size()));
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // "=" may only close the final group, in its last one or two places.
                if (!last || k < 2) throw FormatError("Invalid base64: misplaced padding");
                ++padding;
                // The zero only keeps the shifts below valid; the padding count decides which
                // bytes are real. "TQ==" has two, so just the first byte, 0x4D, is written.
                v[k] = 0;
                continue;
            }
            if (padding > 0) throw FormatError("Invalid base64: data after padding");
            v[k] = valueOf(c, alphabet);
            if (v[k] < 0) throw FormatError(std::string("Invalid base64 character: '") + c + "'");
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back((n >> 16) & 0xff);
        if (padding < 2) out.push_back((n >> 8) & 0xff);
        if (padding < 1) out.push_back(n & 0xff);
    }
    return out;
}

}  // namespace ksv::base64
