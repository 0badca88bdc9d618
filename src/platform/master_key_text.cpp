/*
 * Converts master key bytes to their typed form and back, derives a short fingerprint from them,
 * and words the messages the key dialog shows. Encoding and decoding are separate paths that meet
 * in the checker, which decodes a typed text only to learn whether it is well formed and how long
 * the key is. Working copies of key material made here are wiped before return; returned keys and
 * key texts are not, so callers own that duty.
 */
#include "platform/master_key_text.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "platform/base32.hpp"
#include "platform/errors.hpp"
#include "platform/secure_bytes.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {
constexpr std::string_view kMasterKeyPrefix = "KSVA-";
constexpr std::size_t kMasterKeyGroup = 4;
}  // namespace

std::vector<std::uint8_t> generateMasterKey() {
    std::vector<std::uint8_t> key(kMasterKeySize);
    secureRandomBytes(key.data(), key.size());
    return key;
}

std::string masterKeyToText(const std::vector<std::uint8_t>& key) {
    std::string digits = base32Encode(key);
    while (!digits.empty() && digits.back() == '=') digits.pop_back();
    std::string text(kMasterKeyPrefix);
    // 32 key bytes give 52 digits, so this reserves 5 + 52 + 13 = 70 characters for a text of 69.
    // With the room set aside, appending does not reallocate and leave part of the key in freed
    // memory.
    text.reserve(kMasterKeyPrefix.size() + digits.size() + digits.size() / kMasterKeyGroup);
    for (std::size_t i = 0; i < digits.size(); i += kMasterKeyGroup) {
        if (i > 0) text.push_back('-');
        text.append(digits, i, kMasterKeyGroup);
    }
    wipeSecret(digits);
    return text;
}

std::vector<std::uint8_t> masterKeyFromText(std::string_view text) {
    if (!startsWithIgnoringAsciiCase(text, kMasterKeyPrefix))
        throw FormatError("Invalid format: missing KSVA- prefix");
    std::string digits;
    digits.reserve(text.size());
    for (char c : text.substr(kMasterKeyPrefix.size()))
        if (c != '-') digits.push_back(c);
    // Padding changes nothing for the lenient decoder, but keeps the text a well-formed base32
    // text for any other reader it is handed to.
    while (digits.size() % 8 != 0) digits.push_back('=');
    // The digits are the key in another form, so they are wiped on success and on failure; the
    // rethrow keeps the decoder's own exception for the caller.
    try {
        std::vector<std::uint8_t> key = base32Decode(digits);
        wipeSecret(digits);
        return key;
    } catch (...) {
        wipeSecret(digits);
        throw;
    }
}

std::string masterKeyFingerprint(std::string_view keyBytes) {
    // The label is hashed before the key bytes, so the result differs from a plain SHA-256 of the
    // key. Changing the label changes every fingerprint and breaks comparison with stored ones.
    static constexpr std::string_view kLabel = "kestrova master key fingerprint v1";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), kLabel.data(), kLabel.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), keyBytes.data(), keyBytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length < 8)
        throw std::runtime_error("The key fingerprint could not be computed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Eight digest bytes become 16 digits, high half first: 0xa3 gives "a3".
    for (std::size_t i = 0; i < 8; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0f]);
    }
    return out;
}

std::string invalidMasterKeyText() {
    return tr("Invalid key format", "密钥格式无效", "無効なキー形式", "Formato de clave no válido");
}

std::string keyDoesNotMatchText() {
    return tr("This key does not match your data", "此密钥与您的数据不匹配", "このキーはデータと一致しません",
              "Esta clave no coincide con sus datos");
}

std::optional<std::string> checkMasterKeyText(const std::optional<std::string>& text) {
    const std::string_view typed = text ? trimmed(*text) : std::string_view();
    if (typed.empty())
        return tr("Enter a key or tap Generate", "请输入密钥或点击生成", "キーを入力するか、生成をタップしてください",
                  "Ingrese una clave o pulse Generar");
    std::vector<std::uint8_t> key;
    try {
        key = masterKeyFromText(typed);
    } catch (const FormatError&) {
        return invalidMasterKeyText();
    }
    // Read before the wipe, so the length check does not depend on what wiping leaves in the
    // vector.
    const std::size_t size = key.size();
    wipeSecret(key);
    if (size != kMasterKeySize)
        return tr("Key must be 32 bytes", "密钥必须为 32 字节", "キーは32バイトである必要があります",
                  "La clave debe tener 32 bytes");
    return std::nullopt;
}

}  // namespace ksv
