// End-to-end encryption of synced values under the user's master key. A value travels as a v1
// envelope: "v1." and the standard base64 of a fresh 12-byte nonce, the AES-256-GCM ciphertext
// of its UTF-8 bytes (no associated data) and the 16-byte tag. Other devices read this layout
// byte for byte, so it never changes.
//
// Only the text values of twelve field names are encrypted, in any row of any entity; everything
// else (uuids, times, versions, sync fields, numbers, keys) stays in clear so the service can
// order and merge rows. Decryption of a row never fails: a value that does not open (a plain
// text, an envelope under another key) stays exactly as it was. Neither keys nor values are ever
// logged; only the number of envelopes that did not open is.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/encrypted_columns.hpp"
#include "platform/secure_bytes.hpp"
#include "platform/task.hpp"

namespace ksv {

// An envelope whose tag does not verify: another key, or altered bytes.
class DecryptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecHelper {
public:
    // The helper keeps its own copy of the key and wipes it when it goes. A key that is not 32
    // bytes is refused by the first value with an ArgumentError.
    explicit SecHelper(const std::vector<std::uint8_t>& key);

    // A new envelope on every call: the nonce is fresh, so equal texts give different envelopes.
    // Bytes that are not UTF-8 go as replacement characters, as other devices would read them.
    std::string encryptValue(std::string_view text) const;
    // The text of an envelope. FormatError for a text that is no v1 envelope ("Unsupported
    // format"), bad base64, fewer than 28 bytes or a plaintext that is not UTF-8;
    // DecryptionError for a tag that does not verify.
    std::string decryptValue(std::string_view envelope) const;

private:
    SecretBytes key_;
};

// The encrypted field names, in the order rows are walked.
inline constexpr const auto& kEncryptedFieldNames = kEncryptedColumnNames;

// The non-empty text values of the twelve names in a row: how many are envelopes and how many
// are in clear.
struct SealedFieldCount {
    std::size_t sealed = 0;
    std::size_t clear = 0;
};
SealedFieldCount countSealedFields(const nlohmann::ordered_json& row);

// Replaces each non-empty text value of the twelve names by its envelope; a failure reaches the
// caller, which must then not send the row.
void encryptRowFields(nlohmann::ordered_json& row, const SecHelper& helper);
// Replaces each non-empty text value of the twelve names by its plaintext where it opens. Returns
// how many values had the envelope's form but did not open (they stay as they were).
std::size_t decryptRowFields(nlohmann::ordered_json& row, const SecHelper& helper);

// Every object element of every list member of the all-data document, in place, giving the event
// loop back between steps of rows. The document and the helper must outlive the task.
// Decryption logs how many envelopes did not open.
Task<void> encryptAllData(nlohmann::ordered_json& document, const SecHelper& helper);
Task<void> decryptAllData(nlohmann::ordered_json& document, const SecHelper& helper);

// One log line for values of `what` that stayed envelopes; nothing when there are none.
void logUnopenedEnvelopes(std::size_t count, std::string_view what);

}  // namespace ksv
