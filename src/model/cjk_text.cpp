#include "model/cjk_text.hpp"

#include <cstdint>

#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// Joins without building the joined texts twice: the caller has already chosen the separator.
void appendJoinedItems(std::string& out, std::span<const std::string> items, std::string_view separator) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
}

std::string_view cjkItemSeparator(std::span<const std::string> items) { return isMostlyCjk(items) ? "，" : ", "; }

}  // namespace

bool isCjkCodePoint(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2CEAF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

bool endsWithCjk(std::string_view text) {
    if (text.empty()) return false;
    // Back over at most three continuation bytes to where the last sequence starts; when that
    // sequence does not reach the end, the last byte stands alone and is no character.
    std::size_t start = text.size() - 1;
    for (int back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++back)
        --start;
    const auto [cp, n] = decodeUtf8At(text, start);
    return start + n == text.size() && isCjkCodePoint(cp);
}

bool isMostlyCjk(std::span<const std::string> texts) {
    std::int64_t total = 0;
    std::int64_t cjk = 0;
    for (const std::string& text : texts) {
        for (std::size_t i = 0; i < text.size();) {
            const auto [cp, n] = decodeUtf8At(text, i);
            i += n;
            if (cp >= U'0' && cp <= U'9') continue;
            ++total;
            if (isCjkCodePoint(cp)) ++cjk;
        }
    }
    // cjk / total > 0.3, in integers so that exactly 30 % is reliably not enough.
    return total > 0 && cjk * 10 > total * 3;
}

std::string joinItems(std::span<const std::string> items) {
    std::string out;
    if (items.empty()) return out;
    appendJoinedItems(out, items, cjkItemSeparator(items));
    return out;
}

std::string formatLabeledList(std::string_view label, std::span<const std::string> items) {
    std::string out(label);
    if (items.empty()) return out;
    out += endsWithCjk(label) ? "：" : ": ";
    appendJoinedItems(out, items, cjkItemSeparator(items));
    return out;
}

}  // namespace ksv
