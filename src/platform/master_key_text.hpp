// The user's master key and the text it is shown and typed as: "KSVA-" and the unpadded base32
// of the 32 key bytes in 13 groups of four joined by "-". Reading is lenient about letter case
// and where the dashes stand, since people copy keys by hand; it does not check the length, so
// the key dialog checks that (checkMasterKeyText). Key texts are secrets: never log them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

inline constexpr std::size_t kMasterKeySize = 32;

// 32 bytes from the secure random source.
std::vector<std::uint8_t> generateMasterKey();

std::string masterKeyToText(const std::vector<std::uint8_t>& key);

// The bytes a key text stands for, however many they are. FormatError "Invalid format: missing
// KSVA- prefix" or "Invalid base32 character: <c>".
std::vector<std::uint8_t> masterKeyFromText(std::string_view text);

// A short, stable name of a key (16 hex digits of a SHA-256 over a fixed label and the key's
// bytes), so a device can remember which key it held without keeping the key anywhere but the
// keyring. Says nothing usable about the key itself.
std::string masterKeyFingerprint(std::string_view keyBytes);

// The key dialog's check of a typed key: none when the text (trimmed) is a key text of 32 bytes,
// else the message to show in the current language.
std::optional<std::string> checkMasterKeyText(const std::optional<std::string>& text);
// "Invalid key format": the dialog's refusal, and the message when a key fails to store.
std::string invalidMasterKeyText();
// "This key does not match your data": a well-formed key that opens none of the stored values.
std::string keyDoesNotMatchText();

}  // namespace ksv
