// The names of the row members whose text values travel encrypted between devices: the cipher of
// the sync layer walks them in rows, and the stored-value repair walks the table columns of the
// same names. Beside them the envelope's form, since what is stored here and what arrives are
// both judged by it.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

#include "platform/base64.hpp"
#include "platform/errors.hpp"

namespace ksv {

inline constexpr std::array<std::string_view, 12> kEncryptedColumnNames{
    "json", "tags_joined", "comment", "name", "desc", "description",
    "content", "info", "variables_json", "plans_json", "public_tags_json", "value"};

// A v1 envelope is "v1." and the standard base64 of the nonce, the ciphertext and the tag. Other
// devices read this layout byte for byte, so it never changes.
inline constexpr std::string_view kEnvelopePrefix = "v1.";
inline constexpr std::size_t kEnvelopeNonceSize = 12;
inline constexpr std::size_t kEnvelopeTagSize = 16;

// The whole form of a v1 envelope (the prefix, then strict base64 of at least nonce and tag and
// nothing else), whatever key sealed it. A text that only begins like one ("v1.2 release
// notes") is no envelope: the prefix alone never says that a value is sealed.
inline bool hasEnvelopeForm(std::string_view text) {
    if (!text.starts_with(kEnvelopePrefix)) return false;
    const std::string_view body = text.substr(kEnvelopePrefix.size());
    // base64 never holds a "."; the shortest envelope (an empty text) is 28 bytes, 40 characters.
    if (body.find('.') != std::string_view::npos || body.size() < 40) return false;
    try {
        return base64::decode(body).size() >= kEnvelopeNonceSize + kEnvelopeTagSize;
    } catch (const FormatError&) {
        return false;
    }
}

}  // namespace ksv
