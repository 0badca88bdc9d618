// Base32, the master key's text form and the key dialog's check of a typed key.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base32.hpp"
#include "platform/errors.hpp"
#include "platform/master_key_text.hpp"
#include "platform/texts.hpp"

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> countingKey(std::size_t size) {
    std::vector<std::uint8_t> key(size);
    for (std::size_t i = 0; i < size; ++i) key[i] = static_cast<std::uint8_t>(i);
    return key;
}

// The FormatError's text, or "" when the text reads.
std::string keyTextError(std::string_view text) {
    try {
        ksv::masterKeyFromText(text);
        return "";
    } catch (const ksv::FormatError& e) {
        return e.what();
    }
}

}  // namespace

// Catches bits taken in the wrong order, wrong padding, or a decoder that is not the encoder's
// inverse (RFC 4648's own vectors, also in lower case).
TEST(Base32, StandardVectorsBothWays) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},         {"f", "MY======"},         {"fo", "MZXQ===="},         {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI======"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(ksv::base32Encode(bytesOf(plain)), encoded) << plain;
        EXPECT_EQ(ksv::base32Decode(encoded), bytesOf(plain)) << encoded;
        std::string lower = encoded;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(ksv::base32Decode(lower), bytesOf(plain)) << lower;
    }
}

// Catches a character outside the alphabet read as some value, or named wrongly in the message
// (a multi-byte character must appear whole).
TEST(Base32, CharactersOutsideTheAlphabetAreNamed) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"MZ1W", "1"}, {"MZ0W", "0"}, {"MZ8W", "8"}, {"MZ W", " "}, {"MZéW", "é"}, {"MZ+W", "+"}};
    for (const auto& [text, character] : cases) {
        try {
            ksv::base32Decode(text);
            ADD_FAILURE() << "read " << text;
        } catch (const ksv::FormatError& e) {
            EXPECT_EQ(e.what(), "Invalid base32 character: " + character) << text;
        }
    }
}

// Catches a key text that loses or changes bytes for some key, or does not have the 13 groups
// of four that users copy.
TEST(MasterKeyText, RandomKeysRoundTripInThirteenGroups) {
    EXPECT_EQ(ksv::masterKeyToText(countingKey(32)),
              "KSVA-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT-CQKR-MFYY-DENB-WHA5-DYPQ");
    // Held as text: GCC 12's -Wstringop-overread misreads the comparison of byte vectors in a set.
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::vector<std::uint8_t> key = ksv::generateMasterKey();
        ASSERT_EQ(key.size(), 32u);
        seen.insert(std::string(key.begin(), key.end()));
        const std::string text = ksv::masterKeyToText(key);
        ASSERT_EQ(text.size(), 69u) << text;
        ASSERT_TRUE(text.starts_with("KSVA-"));
        for (std::size_t at = 5; at < text.size(); ++at) {
            const char c = text[at];
            if ((at - 4) % 5 == 0)
                EXPECT_EQ(c, '-') << text;
            else
                EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7')) << text;
        }
        EXPECT_EQ(ksv::masterKeyFromText(text), key) << text;
    }
    EXPECT_EQ(seen.size(), 64u);
}

// Catches a reader stricter than people type (case, dashes moved or left out) or one that reads
// a text it should refuse.
TEST(MasterKeyText, LenientReadingAndItsErrors) {
    const std::vector<std::uint8_t> key = countingKey(32);
    const std::string text = ksv::masterKeyToText(key);
    const std::string digits = "AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPQ";
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string inThrees = "KSVA-";
    for (std::size_t i = 0; i < digits.size(); i += 3) inThrees += digits.substr(i, 3) + "-";
    for (const std::string& variant : {lower, "ksva-" + text.substr(5), "KsVa-" + digits, inThrees,
                                       "KSVA---" + digits + "--", text + "===="}) {
        EXPECT_EQ(ksv::masterKeyFromText(variant), key) << variant;
    }
    // The length is the dialog's to check: a shorter text reads as fewer bytes.
    EXPECT_EQ(ksv::masterKeyFromText("KSVA-MZXW-6YTB"), bytesOf("fooba"));
    EXPECT_EQ(ksv::masterKeyFromText("KSVA-"), std::vector<std::uint8_t>{});

    const std::vector<std::pair<std::string, std::string>> errors{
        {"", "Invalid format: missing KSVA- prefix"},
        {digits, "Invalid format: missing KSVA- prefix"},
        {"KSV-" + digits, "Invalid format: missing KSVA- prefix"},
        {"KSVA" + digits, "Invalid format: missing KSVA- prefix"},
        {" " + text, "Invalid format: missing KSVA- prefix"},
        {"KSVA- " + text.substr(5), "Invalid base32 character:  "},
        {text.substr(0, 20) + "1" + text.substr(21), "Invalid base32 character: 1"},
        {text + "\n", "Invalid base32 character: \n"},
    };
    for (const auto& [typed, message] : errors) EXPECT_EQ(keyTextError(typed), message) << typed;
}

// Catches the dialog accepting a key it cannot use, or refusing a good one typed with blanks.
TEST(MasterKeyText, CheckOfATypedKey) {
    const std::string good = ksv::masterKeyToText(countingKey(32));
    std::string lower = good;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, "Enter a key or tap Generate"},
        {"", "Enter a key or tap Generate"},
        {"   \t\n", "Enter a key or tap Generate"},
        {"AAAQ-EAYE", "Invalid key format"},
        {"KSVA-AAAQ-EA1E", "Invalid key format"},
        {"KSVA-AAAQ EAYE", "Invalid key format"},
        {ksv::masterKeyToText(countingKey(16)), "Key must be 32 bytes"},
        {ksv::masterKeyToText(countingKey(33)), "Key must be 32 bytes"},
        {good, std::nullopt},
        {"  " + good + "\n", std::nullopt},
        {lower, std::nullopt},
    };
    for (const auto& [typed, message] : cases) EXPECT_EQ(ksv::checkMasterKeyText(typed), message) << typed.value_or("(none)");
}

// The dialog's refusals read the same in every language as the rest of the key screens.
TEST(MasterKeyText, RefusalsInTheFourLanguages) {
    const std::optional<std::string> empty = "  ";
    const std::optional<std::string> malformed = "AAAQ-EAYE";
    const std::optional<std::string> short16 = ksv::masterKeyToText(countingKey(16));
    const struct {
        ksv::Language language;
        const char* empty;
        const char* malformed;
        const char* wrongSize;
    } cases[] = {
        {ksv::Language::en, "Enter a key or tap Generate", "Invalid key format", "Key must be 32 bytes"},
        {ksv::Language::zh, "请输入密钥或点击生成", "密钥格式无效", "密钥必须为 32 字节"},
        {ksv::Language::ja, "キーを入力するか、生成をタップしてください", "無効なキー形式",
         "キーは32バイトである必要があります"},
        {ksv::Language::es, "Ingrese una clave o pulse Generar", "Formato de clave no válido",
         "La clave debe tener 32 bytes"},
    };
    for (const auto& c : cases) {
        ksv::AppLocalizations::setCurrent(c.language);
        const std::string locale = ksv::AppLocalizations::current().localeName();
        EXPECT_EQ(ksv::checkMasterKeyText(empty), c.empty) << locale;
        EXPECT_EQ(ksv::checkMasterKeyText(malformed), c.malformed) << locale;
        EXPECT_EQ(ksv::invalidMasterKeyText(), c.malformed) << locale;
        EXPECT_EQ(ksv::checkMasterKeyText(short16), c.wrongSize) << locale;
    }
    ksv::AppLocalizations::setCurrent(ksv::Language::en);
}
