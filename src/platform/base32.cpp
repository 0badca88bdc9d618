/*
 * Converts bytes to base32 text and back by passing bits through a small accumulator: encoding
 * takes in eight bits and gives out five at a time, decoding does the reverse. Both mask off the
 * bits already given out, so at most twelve are held at once and the 32-bit buffer cannot overflow
 * on long input. The alphabet string and the value lookup serve opposite directions and must
 * agree.
 */
#include "platform/base32.hpp"

#include "platform/errors.hpp"

namespace ksv {

namespace {

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int base32Value(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

// The whole character that starts at `at` (a UTF-8 sequence, so the message shows "é", not a
// broken byte).
std::string_view base32CharacterAt(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    if (static_cast<unsigned char>(text[at]) >= 0xC0) {
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 && end - at < 4) ++end;
    }
    return text.substr(at, end - at);
}

}  // namespace

std::string base32Encode(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve((size + 4) / 5 * 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        buffer = (buffer << 8) | data[i];
        bits += 8;
        while (bits >= 5) {
            out.push_back(kBase32Alphabet[(buffer >> (bits - 5)) & 0x1F]);
            bits -= 5;
        }
        // Fewer than five bits are left over; they lead the next byte's bits.
        buffer &= (1u << bits) - 1;
    }
    // Zeros fill up the last group: for the single byte 0xFF the loop writes "7" (31), the
    // left-over 111 becomes 11100, which is 28 or "4", and the text ends as "74======".
    if (bits > 0) out.push_back(kBase32Alphabet[(buffer << (5 - bits)) & 0x1F]);
    while (out.size() % 8 != 0) out.push_back('=');
    return out;
}

std::vector<std::uint8_t> base32Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 5 / 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=') continue;
        const int value = base32Value(c);
        if (value < 0) throw FormatError("Invalid base32 character: " + std::string(base32CharacterAt(text, i)));
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(buffer >> (bits - 8)));
            bits -= 8;
            buffer &= (1u << bits) - 1;
        }
    }
    return out;
}

}  // namespace ksv
