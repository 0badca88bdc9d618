// Value envelopes, the row and document walks over the encrypted field names, and the payload
// steps of the sync records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base64.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/run.hpp"
#include "platform/master_key_text.hpp"
#include "sync/payload_encryption.hpp"
#include "sync/sec_helper.hpp"

namespace {

using ksv::SecHelper;
using Json = nlohmann::ordered_json;

std::vector<std::uint8_t> fixedKey(std::uint8_t start) {
    std::vector<std::uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(start + i);
    return key;
}

const SecHelper& helperOne() {
    static const SecHelper helper(fixedKey(0));
    return helper;
}

const SecHelper& helperTwo() {
    static const SecHelper helper(fixedKey(100));
    return helper;
}

std::string envelopeOfBytes(std::size_t n) { return "v1." + ksv::base64::encode(std::vector<std::uint8_t>(n, 7)); }

bool logHolds(const std::string& part) {
    const auto entries = ksv::Logger::instance().recent();
    return std::any_of(entries.begin(), entries.end(), [&](const ksv::LogEntry& e) {
        return e.message.find(part) != std::string::npos || e.error.find(part) != std::string::npos;
    });
}

}  // namespace

// Catches a layout of the wrong size, a reused nonce, or text that does not come back byte for
// byte (empty, multi-byte, NUL, long).
TEST(SecHelper, ValuesComeBackAndEveryEnvelopeIsNew) {
    const std::vector<std::string> texts{"", "a", "Übung 日本 🎉", std::string("a\0b", 3), std::string(20000, 'z')};
    for (const std::string& text : texts) {
        const std::string first = helperOne().encryptValue(text);
        const std::string second = helperOne().encryptValue(text);
        ASSERT_TRUE(first.starts_with("v1.")) << first;
        EXPECT_EQ(ksv::base64::decode(std::string_view(first).substr(3)).size(), text.size() + 28);
        EXPECT_NE(first, second);
        EXPECT_EQ(helperOne().decryptValue(first), text);
        EXPECT_EQ(helperOne().decryptValue(second), text);
    }
}

// Catches bytes that are not UTF-8 sealed as they are, which no other device could open.
TEST(SecHelper, BytesThatAreNotUtf8TravelAsReplacementCharacters) {
    EXPECT_EQ(helperOne().decryptValue(helperOne().encryptValue("a\xff" "b")), "a\xEF\xBF\xBD" "b");
}

// Catches an envelope taken that is not one, or refused with the wrong error.
TEST(SecHelper, EnvelopeRefusals) {
    const std::string good = helperOne().encryptValue("secret");
    std::vector<std::uint8_t> blob = ksv::base64::decode(std::string_view(good).substr(3));
    blob.back() ^= 0x80;
    const std::string badTag = "v1." + ksv::base64::encode(blob);
    struct Case {
        std::string envelope;
        std::string message;  // empty: a DecryptionError
    };
    const std::vector<Case> cases{
        {"V1." + good.substr(3), "Unsupported format"},
        {"plain text", "Unsupported format"},
        {"v1." + good.substr(3) + ".x", "Unsupported format"},
        {"v2." + good.substr(3), "Unsupported format"},
        {"v1", "Unsupported format"},
        {"v1.abc!", "Invalid base64 character: '!'"},
        {"v1." + good.substr(4), "Invalid base64 length: " + std::to_string(good.size() - 4)},
        {"v1.", "Encrypted value is too short: 0 bytes"},
        {envelopeOfBytes(27), "Encrypted value is too short: 27 bytes"},
        {envelopeOfBytes(28), ""},
        {badTag, ""},
    };
    for (const Case& c : cases) {
        try {
            helperOne().decryptValue(c.envelope);
            ADD_FAILURE() << "opened " << c.envelope;
        } catch (const ksv::DecryptionError&) {
            EXPECT_EQ(c.message, "") << c.envelope;
        } catch (const ksv::FormatError& e) {
            EXPECT_EQ(e.what(), c.message) << c.envelope;
        }
    }
    EXPECT_THROW(helperTwo().decryptValue(good), ksv::DecryptionError);
}

// Catches a key of the wrong length used anyway (AES-128 on a 16-byte key, or a read past it).
TEST(SecHelper, AKeyThatIsNot32BytesIsRefusedAtTheFirstValue) {
    for (std::size_t size : {0, 16, 31, 33}) {
        const SecHelper helper(std::vector<std::uint8_t>(size, 1));
        EXPECT_THROW(helper.encryptValue("x"), ksv::ArgumentError) << size;
        EXPECT_THROW(helper.decryptValue(helperOne().encryptValue("x")), ksv::ArgumentError) << size;
        Json row = {{"name", "x"}};
        EXPECT_THROW(ksv::encryptRowFields(row, helper), ksv::ArgumentError);
        EXPECT_EQ(row, Json({{"name", "x"}}));
    }
}

// Catches a field of the twelve left in clear, a field outside them encrypted, or a value of
// another kind (empty, number, bool, null, list) touched.
TEST(SecHelper, RowFieldsEncryptOnlyTheTwelveNamesAndComeBack) {
    Json row = Json::object();
    for (std::string_view name : ksv::kEncryptedFieldNames) row[std::string(name)] = "text of " + std::string(name);
    const Json clear = {{"uuid", "AZP0mmRmd3GUDs2x1s4a5Q=="}, {"key", "ksvTaskCountdowns"}, {"reason", "why"},
                        {"rules", "r"}, {"title", "plain"}, {"version", 3}, {"sync_status", "pending"}};
    for (const auto& [k, v] : clear.items()) row[k] = v;
    const Json original = row;

    ksv::encryptRowFields(row, helperOne());
    for (std::string_view name : ksv::kEncryptedFieldNames) {
        const std::string value = row[std::string(name)].get<std::string>();
        EXPECT_TRUE(value.starts_with("v1.")) << name;
        EXPECT_EQ(helperOne().decryptValue(value), original[std::string(name)]) << name;
    }
    for (const auto& [k, v] : clear.items()) EXPECT_EQ(row[k], v) << k;
    EXPECT_EQ(ksv::decryptRowFields(row, helperOne()), 0u);
    EXPECT_EQ(row, original);

    const Json others = {{"json", ""}, {"name", 5}, {"desc", true}, {"content", nullptr},
                         {"info", Json::array({"x"})}, {"value", Json::object({{"a", "b"}})}};
    Json copy = others;
    ksv::encryptRowFields(copy, helperOne());
    EXPECT_EQ(copy, others);
    EXPECT_EQ(ksv::decryptRowFields(copy, helperOne()), 0u);
    EXPECT_EQ(copy, others);
}

// Catches a row decryption that fails, loses a value it cannot open, or counts plain texts as
// envelopes that did not open.
TEST(SecHelper, RowValuesThatDoNotOpenStayAsReceived) {
    const std::string foreign = helperTwo().encryptValue("other key");
    Json row = {{"name", "plain name"},          {"desc", "v1.not base64!"},
                {"content", foreign},            {"info", "V1.abc"},
                {"comment", "a.b.c"},            {"value", helperOne().encryptValue("opens")}};
    Json expected = row;
    expected["value"] = "opens";
    EXPECT_EQ(ksv::decryptRowFields(row, helperOne()), 2u);
    EXPECT_EQ(row, expected);
}

// Catches a document walk that misses rows past the first step, touches members that are not
// lists of objects, or fails on a value from another key; and the count of such values missing
// from the log, or the value itself in it.
TEST(SecHelper, AllDataDocumentsRoundTripAndCountWhatDoesNotOpen) {
    Json document = Json::object();
    Json tasks = Json::array();
    for (int i = 0; i < 1500; ++i) tasks.push_back({{"uuid", std::to_string(i)}, {"content", "task " + std::to_string(i)}});
    document["independentTasks"] = tasks;
    document["userPreferences"] = Json::array({{{"key", "ksvTaskShortcuts"}, {"value", "[1,2]"}}, 7, "name"});
    document["cursor"] = 12;
    document["planInfos"] = Json::object({{"json", "not a list"}});
    const Json original = document;

    ksv::runUntilComplete(ksv::encryptAllData(document, helperOne()));
    EXPECT_TRUE(document["independentTasks"][1499]["content"].get<std::string>().starts_with("v1."));
    EXPECT_EQ(document["independentTasks"][1499]["uuid"], "1499");
    EXPECT_TRUE(document["userPreferences"][0]["value"].get<std::string>().starts_with("v1."));
    EXPECT_EQ(document["userPreferences"][0]["key"], "ksvTaskShortcuts");
    EXPECT_EQ(document["userPreferences"][1], 7);
    EXPECT_EQ(document["userPreferences"][2], "name");
    EXPECT_EQ(document["cursor"], 12);
    EXPECT_EQ(document["planInfos"], original["planInfos"]);

    const std::string foreign = helperTwo().encryptValue("kept secret");
    document["independentTasks"][3]["content"] = foreign;
    ksv::Logger::instance().clearRecent();
    ksv::runUntilComplete(ksv::decryptAllData(document, helperOne()));
    Json expected = original;
    expected["independentTasks"][3]["content"] = foreign;
    EXPECT_EQ(document, expected);
    EXPECT_TRUE(logHolds("1 encrypted value in the downloaded data could not be decrypted"));
    EXPECT_FALSE(logHolds(foreign));
    EXPECT_FALSE(logHolds("kept secret"));
}

// Catches a payload step that changes the records it was given, leaves a change half encrypted
// after a failure, or loses a record's other fields.
TEST(SecHelper, PayloadStepsWorkOnCopies) {
    const ksv::Uuid id = ksv::Uuid::generate();
    const std::vector<ksv::UploadChange> upload{{"independentTasks", "upsert", id, {{"content", "c"}, {"priority", 2}}, 4},
                                                {"planCategories", "delete", id, {{"name", "n"}}, 5}};
    std::vector<ksv::UploadChange> sent = upload;
    ksv::encryptUploadChanges(sent, helperOne());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(helperOne().decryptValue(sent[0].data["content"].get<std::string>()), "c");
    EXPECT_EQ(sent[0].data["priority"], 2);
    EXPECT_EQ(helperOne().decryptValue(sent[1].data["name"].get<std::string>()), "n");
    EXPECT_EQ(sent[1].version, 5);
    EXPECT_EQ(sent[1].operation, "delete");

    std::vector<ksv::UploadChange> refused = upload;
    EXPECT_THROW(ksv::encryptUploadChanges(refused, SecHelper(std::vector<std::uint8_t>(16))), ksv::ArgumentError);
    EXPECT_EQ(refused, upload);

    std::vector<ksv::ResolveItem> items{{"clippingItems", id, {{"content", "x"}, {"url", "https://a"}}, 9}};
    ksv::encryptResolveItems(items, helperOne());
    EXPECT_EQ(helperOne().decryptValue(items[0].data["content"].get<std::string>()), "x");
    EXPECT_EQ(items[0].data["url"], "https://a");
    EXPECT_EQ(items[0].baseVersion, 9);

    const std::vector<ksv::DownloadChange> received{
        {"independentTasks", "upsert", id, sent[0].data, 4, "other-device"},
        {"independentTasks", "upsert", id, {{"content", "plain"}}, 5, "other-device"}};
    const std::vector<ksv::DownloadChange> opened = ksv::decryptReceivedChanges(received, helperOne());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].data, Json({{"content", "c"}, {"priority", 2}}));
    EXPECT_EQ(opened[0].lastModifiedBy, "other-device");
    EXPECT_EQ(opened[1].data, received[1].data);
    EXPECT_EQ(received[0].data, sent[0].data);

    ksv::GetDataResponse fetched{true, "independentTasks", id, sent[0].data, 4, "other-device", ""};
    const ksv::GetDataResponse decrypted = fetched.decrypted(helperOne());
    EXPECT_EQ(decrypted.data, Json({{"content", "c"}, {"priority", 2}}));
    EXPECT_EQ(decrypted.baseVersion, 4);
    EXPECT_EQ(fetched.data, sent[0].data);
}
