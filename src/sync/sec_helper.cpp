/*
 * Encrypts single strings with AES-256-GCM and carries them as text: a version prefix, then base64
 * over nonce, ciphertext and tag. The row functions apply this in place to the fields listed in
 * `kEncryptedFieldNames`, and the document functions walk the rows of each section and pause
 * between batches. Encryption lets its errors out, while decryption of a row keeps a value it
 * cannot open and counts it, so that one warning can be logged at the end. The only state is the
 * key in `SecHelper`, whose length is checked at use.
 */
#include "sync/sec_helper.hpp"

#include <memory>

#include <glib.h>
#include <openssl/evp.h>

#include "database/bulk_progress.hpp"
#include "platform/async.hpp"
#include "platform/base64.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

constexpr std::size_t kSecNonceSize = kEnvelopeNonceSize;
constexpr std::size_t kSecTagSize = kEnvelopeTagSize;
// AES-256 takes a key of exactly 32 bytes.
constexpr std::size_t kSecKeySize = 32;

// Frees the context on every way out, including the throws in the encrypt and decrypt methods.
struct SecCipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using SecCipherContext = std::unique_ptr<EVP_CIPHER_CTX, SecCipherContextFree>;

SecCipherContext secNewContext() {
    SecCipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) that may hold NUL:
// GLib's validator stops at NUL, so each stretch between NULs is checked alone.
bool secIsUtf8(std::string_view text) {
    std::size_t start = 0;
    // For "a", NUL, "b" the stretches are 0 to 1 and 2 to 3; then `start` is 4 and the loop ends.
    // Empty stretches, as between two NULs, are skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start && !g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
        start = end + 1;
    }
    return true;
}

// The text with each invalid sequence replaced by U+FFFD, NULs kept.
std::string secUtf8WithReplacements(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            // GLib returns a new string that must be released with `g_free`.
            gchar* fixed = g_utf8_make_valid(text.data() + start, static_cast<gssize>(end - start));
            out += fixed;
            g_free(fixed);
        }
        // `end` lies before the size only where a NUL was found, so each one is put back and none
        // is added after the last stretch.
        if (end < text.size()) out.push_back('\0');
        start = end + 1;
    }
    return out;
}

void secCheckKey(const SecretBytes& key) {
    if (key.size() != kSecKeySize)
        throw ArgumentError("The master key must be 32 bytes, got " + std::to_string(key.size()));
}

// Tests only the prefix, so a damaged envelope counts too; that tells it from ordinary text, which
// fails to decrypt with the same `FormatError`.
bool secLooksLikeEnvelope(const nlohmann::ordered_json& value) {
    return value.is_string() && value.get_ref<const std::string&>().starts_with(kEnvelopePrefix);
}

}  // namespace

// Accepts a key of any length; a wrong one shows up as an `ArgumentError` at the first value
// encrypted or decrypted.
SecHelper::SecHelper(const std::vector<std::uint8_t>& key) : key_(key.begin(), key.end()) {}

std::string SecHelper::encryptValue(std::string_view text) const {
    secCheckKey(key_);
    std::string replaced;
    if (!secIsUtf8(text)) {
        replaced = secUtf8WithReplacements(text);
        // `text` now points into `replaced`, which must therefore stay unchanged until the cipher
        // has read it.
        text = replaced;
    }
    // One buffer holds nonce, ciphertext and tag in that order. GCM does not pad, so a text of 5
    // bytes takes 5 bytes between the other two.
    SecretBytes blob(kSecNonceSize + text.size() + kSecTagSize);
    // A fresh nonce for each value: GCM loses its protection if a nonce is used twice with the
    // same key. Equal texts therefore give different envelopes.
    secureRandomBytes(blob.data(), kSecNonceSize);
    SecCipherContext ctx = secNewContext();
    int written = 0;
    // The order matters: the cipher is chosen first, then the nonce length is set, and only then
    // are key and nonce passed in.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kSecNonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), blob.data()) == 1;
    std::size_t cipherSize = 0;
    // An empty text has nothing to feed in, but it still gets a nonce and a tag.
    if (ok && !text.empty()) {
        ok = EVP_EncryptUpdate(ctx.get(), blob.data() + kSecNonceSize, &written,
                               reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) == 1;
        cipherSize = static_cast<std::size_t>(written);
    }
    if (ok) {
        // Adds no bytes in GCM, but the tag can be read only after this call.
        ok = EVP_EncryptFinal_ex(ctx.get(), blob.data() + kSecNonceSize + cipherSize, &written) == 1;
        cipherSize += static_cast<std::size_t>(written);
    }
    ok = ok && cipherSize == text.size() &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSecTagSize),
                             blob.data() + kSecNonceSize + cipherSize) == 1;
    // Done before the throw, so the repaired copy is also wiped when the cipher reports a failure.
    wipeSecret(replaced);
    if (!ok) throw StateError("The cipher could not encrypt the value");
    return std::string(kEnvelopePrefix) + base64::encode(blob.data(), blob.size());
}

// The error type tells callers what went wrong: `FormatError` for a wrong shape or a result that
// is not UTF-8, `ArgumentError` for the key's length, `DecryptionError` when authentication fails.
// The shape is tested before the key, so ordinary text gives `FormatError` whatever the key is.
std::string SecHelper::decryptValue(std::string_view envelope) const {
    // Exactly one "." with "v1" before it; base64 never holds a ".".
    const std::size_t dot = envelope.find('.');
    if (dot == std::string_view::npos || envelope.substr(0, dot) != "v1" ||
        envelope.find('.', dot + 1) != std::string_view::npos)
        throw FormatError("Unsupported format");
    secCheckKey(key_);
    const std::vector<std::uint8_t> blob = base64::decode(envelope.substr(dot + 1));
    // Nonce plus tag is the smallest valid size, that of an empty text. The check also keeps the
    // unsigned subtraction below from wrapping round.
    if (blob.size() < kSecNonceSize + kSecTagSize)
        throw FormatError("Encrypted value is too short: " + std::to_string(blob.size()) + " bytes");
    const std::size_t cipherSize = blob.size() - kSecNonceSize - kSecTagSize;
    const std::uint8_t* nonce = blob.data();
    const std::uint8_t* cipher = blob.data() + kSecNonceSize;
    std::vector<std::uint8_t> tag(blob.end() - static_cast<std::ptrdiff_t>(kSecTagSize), blob.end());
    SecretBytes plain(cipherSize);
    SecCipherContext ctx = secNewContext();
    int written = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kSecNonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), nonce) == 1;
    std::size_t plainSize = 0;
    if (ok && cipherSize > 0) {
        ok = EVP_DecryptUpdate(ctx.get(), plain.data(), &written, cipher, static_cast<int>(cipherSize)) == 1;
        plainSize = static_cast<std::size_t>(written);
    }
    // The expected tag must be in place before the final call, which compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kSecTagSize), tag.data()) == 1;
    if (ok) {
        // Succeeds only if the tag matches. Until then the bytes in `plain` are unproven, so
        // nothing is returned before this result is known.
        ok = EVP_DecryptFinal_ex(ctx.get(), plain.data() + plainSize, &written) > 0;
        plainSize += static_cast<std::size_t>(written);
    }
    if (!ok || plainSize != cipherSize)
        throw DecryptionError("Decryption failed: the key does not match or the value was altered");
    const std::string_view text(reinterpret_cast<const char*>(plain.data()), plainSize);
    if (!secIsUtf8(text)) throw FormatError("Decrypted value is not valid UTF-8");
    return std::string(text);
}

// Missing, empty and non-string fields count on neither side: one envelope, one ordinary text and
// one empty string give `sealed` 1 and `clear` 1.
SealedFieldCount countSealedFields(const nlohmann::ordered_json& row) {
    SealedFieldCount count;
    if (!row.is_object()) return count;
    for (std::string_view name : kEncryptedFieldNames) {
        auto it = row.find(name);
        if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
        if (hasEnvelopeForm(it->get_ref<const std::string&>())) ++count.sealed;
        else ++count.clear;
    }
    return count;
}

// Changes the row in place. If a value throws, the fields handled before it stay encrypted and the
// rest stay as they were.
void encryptRowFields(nlohmann::ordered_json& row, const SecHelper& helper) {
    if (!row.is_object()) return;
    for (std::string_view name : kEncryptedFieldNames) {
        auto it = row.find(name);
        if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
        // An envelope already (one this key did not open, kept as received) goes as it is:
        // sealed again, the device that holds its key would get an envelope for its text.
        if (hasEnvelopeForm(it->get_ref<const std::string&>())) continue;
        *it = helper.encryptValue(it->get_ref<const std::string&>());
    }
}

// Returns how many envelopes stayed closed. `decryptValue` throws before the assignment, so a
// failed field keeps its received text and the loop goes on to the next one.
std::size_t decryptRowFields(nlohmann::ordered_json& row, const SecHelper& helper) {
    if (!row.is_object()) return 0;
    std::size_t unopened = 0;
    for (std::string_view name : kEncryptedFieldNames) {
        auto it = row.find(name);
        if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
        try {
            *it = helper.decryptValue(it->get_ref<const std::string&>());
        } catch (const FormatError&) {
            // Text that was never encrypted also ends here and is left alone without being
            // counted.
            if (secLooksLikeEnvelope(*it)) ++unopened;
        } catch (const DecryptionError&) {
            ++unopened;
        } catch (const ArgumentError&) {
            // A key of the wrong length does not stop the row here, whereas `encryptRowFields`
            // lets the same error out.
            if (secLooksLikeEnvelope(*it)) ++unopened;
        }
    }
    return unopened;
}

namespace {

// Runs `step` on every object inside the top-level arrays and skips everything else. Iterators
// stay live across the waits, so the document must outlive the task and must not be changed by
// others meanwhile.
template <typename RowStep>
Task<void> secEachDocumentRow(nlohmann::ordered_json& document, RowStep step) {
    if (!document.is_object()) co_return;
    std::size_t sinceBreak = 0;
    for (auto& [section, rows] : document.items()) {
        if (!rows.is_array()) continue;
        for (auto& row : rows) {
            if (!row.is_object()) continue;
            step(row);
            // The count runs on across sections, so many short sections still lead to a pause
            // after each `kBulkRowsPerStep` rows.
            if (++sinceBreak == kBulkRowsPerStep) {
                sinceBreak = 0;
                co_await loopIdle();
            }
        }
    }
}

}  // namespace

// An error from one value ends the walk and leaves the earlier rows encrypted, so after a throw
// the document is a mixture.
Task<void> encryptAllData(nlohmann::ordered_json& document, const SecHelper& helper) {
    co_await secEachDocumentRow(document, [&](nlohmann::ordered_json& row) { encryptRowFields(row, helper); });
}

Task<void> decryptAllData(nlohmann::ordered_json& document, const SecHelper& helper) {
    // Summed over all rows, so a key that opens nothing gives one warning instead of one for each
    // value.
    std::size_t unopened = 0;
    co_await secEachDocumentRow(document,
                                [&](nlohmann::ordered_json& row) { unopened += decryptRowFields(row, helper); });
    logUnopenedEnvelopes(unopened, "the downloaded data");
}

// Logs the number and the place, not the values. A count of 1 gives "1 encrypted value in the
// downloaded data could not be decrypted and kept as received"; zero logs nothing.
void logUnopenedEnvelopes(std::size_t count, std::string_view what) {
    if (count == 0) return;
    Logger::instance().warning(std::to_string(count) + (count == 1 ? " encrypted value" : " encrypted values") + " in " +
                               std::string(what) + " could not be decrypted and kept as received");
}

}  // namespace ksv
