// Checks envelopes and key texts against an independent implementation (python3-cryptography,
// through tests/sync/envelope_reference.py): what this program writes, that one reads, and the
// other way round; both refuse altered bytes and another key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/base64.hpp"
#include "platform/errors.hpp"
#include "support/fixture_files.hpp"
#include "support/test_env.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"

namespace {

using nlohmann::json;

// Runs the reference script on one request (a file, so no key is on a command line).
json runEnvelopeReference(const json& request) {
    const std::filesystem::path dir = ksv::test::freshDir("envelope-reference");
    const std::filesystem::path file = dir / "request.json";
    std::ofstream(file) << request.dump();
    std::string python = "/usr/bin/python3";
    std::string script = ksv::test::fixturePath("sync/envelope_reference.py").string();
    std::string path = file.string();
    std::vector<gchar*> argv{python.data(), script.data(), path.data(), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean spawned =
        g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
    const std::string stdoutText = out ? out : "";
    const std::string stderrText = err ? err : "";
    g_free(out);
    g_free(err);
    std::filesystem::remove_all(dir);
    if (!spawned) {
        ADD_FAILURE() << "cannot run /usr/bin/python3: " << (error ? error->message : "spawn failed");
        if (error) g_error_free(error);
        return json::object();
    }
    if (!g_spawn_check_wait_status(status, nullptr)) {
        ADD_FAILURE() << "the reference script failed (scripts/install-deps.sh --tests installs python3-cryptography):\n"
                      << stderrText;
        return json::object();
    }
    return json::parse(stdoutText);
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

// The envelope with one byte of its decoded blob changed.
std::string flipEnvelopeByte(const std::string& envelope, std::size_t index) {
    std::vector<std::uint8_t> blob = ksv::base64::decode(std::string_view(envelope).substr(3));
    blob.at(index) ^= 0x01;
    return "v1." + ksv::base64::encode(blob);
}

const std::vector<std::string>& interopTexts() {
    static const std::vector<std::string> texts{
        "", "a", "Buy milk", "日本語のメモ ✓ 🎉 ñ", std::string("nul\0inside", 10), std::string(5000, 'x'),
        R"({"title":"plan","tags":["a","b"]})"};
    return texts;
}

}  // namespace

// Catches an envelope layout (nonce, ciphertext, tag order; base64 alphabet; prefix) or a key
// text that another device could not read.
TEST(EnvelopeInterop, TheReferenceOpensWhatTheProgramWrote) {
    const std::vector<std::uint8_t> key = ksv::generateMasterKey();
    const ksv::SecHelper helper(key);
    json envelopes = json::array();
    for (const std::string& text : interopTexts()) envelopes.push_back(helper.encryptValue(text));

    const json opened = runEnvelopeReference({{"op", "open"}, {"keyText", ksv::masterKeyToText(key)}, {"envelopes", envelopes}});
    ASSERT_TRUE(opened.contains("results"));
    EXPECT_EQ(opened["keyHex"], hexOf(key));
    ASSERT_EQ(opened["results"].size(), interopTexts().size());
    for (std::size_t i = 0; i < interopTexts().size(); ++i) {
        EXPECT_EQ(opened["results"][i]["ok"], true) << i;
        EXPECT_EQ(opened["results"][i]["text"], interopTexts()[i]) << i;
    }
}

// Catches a writer whose altered or foreign envelopes the other side would accept.
TEST(EnvelopeInterop, TheReferenceRefusesFlippedBytesAndAnotherKey) {
    const std::vector<std::uint8_t> key = ksv::generateMasterKey();
    const ksv::SecHelper helper(key);
    const std::string envelope = helper.encryptValue("Buy milk");
    // A byte of the nonce, of the ciphertext and of the tag.
    json altered = json::array({flipEnvelopeByte(envelope, 0), flipEnvelopeByte(envelope, 12),
                                flipEnvelopeByte(envelope, 12 + 8 + 15)});
    const json flipped = runEnvelopeReference({{"op", "open"}, {"keyText", ksv::masterKeyToText(key)}, {"envelopes", altered}});
    ASSERT_TRUE(flipped.contains("results"));
    for (const json& result : flipped["results"]) EXPECT_EQ(result, json({{"ok", false}, {"error", "InvalidTag"}}));

    const json foreign = runEnvelopeReference(
        {{"op", "open"}, {"keyText", ksv::masterKeyToText(ksv::generateMasterKey())}, {"envelopes", {envelope}}});
    ASSERT_TRUE(foreign.contains("results"));
    EXPECT_EQ(foreign["results"][0], json({{"ok", false}, {"error", "InvalidTag"}}));
}

// Catches a reader that cannot open another device's envelopes or key text, or one that takes
// altered bytes, another key or a plaintext that is not UTF-8.
TEST(EnvelopeInterop, TheProgramOpensWhatTheReferenceWroteAndRefusesTheRest) {
    const json sealed = runEnvelopeReference(
        {{"op", "seal"}, {"texts", interopTexts()}, {"rawHex", {"ff", "61c0af", "eda080", "f4908080", "e282"}}});
    ASSERT_TRUE(sealed.contains("envelopes"));
    const std::vector<std::uint8_t> key = ksv::masterKeyFromText(sealed["keyText"].get<std::string>());
    EXPECT_EQ(hexOf(key), sealed["keyHex"]);
    EXPECT_EQ(ksv::masterKeyToText(key), sealed["keyText"]);
    const ksv::SecHelper helper(key);
    for (std::size_t i = 0; i < interopTexts().size(); ++i)
        EXPECT_EQ(helper.decryptValue(sealed["envelopes"][i].get<std::string>()), interopTexts()[i]) << i;

    const std::string envelope = sealed["envelopes"][2].get<std::string>();
    for (std::size_t index : {std::size_t{0}, std::size_t{12}, std::size_t{12 + 8 + 15}})
        EXPECT_THROW(helper.decryptValue(flipEnvelopeByte(envelope, index)), ksv::DecryptionError) << index;
    EXPECT_THROW(ksv::SecHelper(ksv::generateMasterKey()).decryptValue(envelope), ksv::DecryptionError);

    // A lone byte, an overlong form, a surrogate, a code point past U+10FFFF, a cut sequence.
    for (const json& raw : sealed["rawEnvelopes"]) {
        try {
            helper.decryptValue(raw.get<std::string>());
            ADD_FAILURE() << "opened a plaintext that is not UTF-8";
        } catch (const ksv::FormatError& e) {
            EXPECT_STREQ(e.what(), "Decrypted value is not valid UTF-8");
        }
    }
}
