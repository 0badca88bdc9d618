// The cipher follows the profile's stored key: none without a key, a generated key opens what a
// cipher over it sealed after the repository reloads, and a stored text that does not read gives
// no cipher and a repository without a key (the item stays for the user to replace).
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/token_repository.hpp"
#include "platform/errors.hpp"
#include "platform/master_key_text.hpp"
#include "platform/preference_store.hpp"
#include "platform/secret_store.hpp"
#include "support/test_env.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sec_helper_provider.hpp"
#include "sync/sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class SecHelperProviderTest : public ::testing::Test {
protected:
    std::vector<ProviderOverride> overrides() {
        return {sharedPreferencesProvider.overrideWithValue(preferences), secretStoreProvider.overrideWithValue(secrets),
                loggerProvider.overrideWithValue(&Logger::instance()),
                serverConfigProvider.overrideWith([](Ref) -> Task<ServerConfig> {
                    ServerConfig c;
                    c.accountServerUrl = "http://127.0.0.1:9/";  // never asked: nothing here signs in
                    co_return c;
                })};
    }
    std::shared_ptr<TokenRepository> repository(ProviderContainer& c) {
        auto r = awaitOnLoop(c.future(tokenRepositoryProvider));
        EXPECT_NE(r, nullptr);
        return r;
    }

    std::shared_ptr<PreferenceStore> preferences =
        std::make_shared<PreferenceStore>(freshDir("sec-helper-provider") / "prefs.json");
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(SecHelperProviderTest, FollowsTheStoredKey) {
    std::string envelope;
    {
        ProviderContainer c(overrides());
        auto tokens = repository(c);
        EXPECT_EQ(c.read(secHelperProvider), nullptr);
        const auto key = awaitOnLoop(generateAndStoreMasterKey(tokens));
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(tokens->masterKeyText(), masterKeyToText(key));
        c.invalidate(secHelperProvider);
        auto helper = c.read(secHelperProvider);
        ASSERT_NE(helper, nullptr);
        envelope = helper->encryptValue("call mum");
    }
    // A new process over the same keyring.
    ProviderContainer again(overrides());
    repository(again);
    auto helper = again.read(secHelperProvider);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->decryptValue(envelope), "call mum");
}

TEST_F(SecHelperProviderTest, AStoredTextThatDoesNotReadGivesNoCipher) {
    awaitOnLoop(secrets->write(TokenRepository::kMasterKeyKey, "KSVA-NOT-A-KEY"));
    ProviderContainer c(overrides());
    auto tokens = repository(c);
    EXPECT_FALSE(tokens->masterKeyText().has_value());
    EXPECT_EQ(c.read(secHelperProvider), nullptr);
    EXPECT_EQ(awaitOnLoop(secrets->read(TokenRepository::kMasterKeyKey)), std::optional<std::string>("KSVA-NOT-A-KEY"));
}

// A key typed in lower case, in other groups or with blanks around it is kept in the one form
// Copy Key gives back, so the copy pasted on another device is the text every device shows; a
// text that is no 32-byte key stores nothing.
TEST_F(SecHelperProviderTest, ATypedKeyIsStoredInItsCanonicalForm) {
    ProviderContainer c(overrides());
    auto tokens = repository(c);
    std::vector<std::uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::string canonical = masterKeyToText(key);
    std::string lower = canonical;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string ungrouped = "KSVA-";
    for (char ch : canonical.substr(5))
        if (ch != '-') ungrouped += ch;
    for (const std::string& typed : {canonical, lower, ungrouped, "  " + canonical + "\n"}) {
        awaitOnLoop(storeTypedMasterKey(tokens, typed));
        EXPECT_EQ(tokens->masterKeyText(), canonical) << typed;
        EXPECT_EQ(awaitOnLoop(secrets->read(TokenRepository::kMasterKeyKey)), std::optional<std::string>(canonical));
    }
    awaitOnLoop(tokens->clearMasterKey());
    for (const std::string& typed : {std::string("KSVA-NOT-A-KEY"), masterKeyToText(std::vector<std::uint8_t>(16, 3))})
        EXPECT_THROW(awaitOnLoop(storeTypedMasterKey(tokens, typed)), FormatError) << typed;
    EXPECT_FALSE(tokens->masterKeyText().has_value());
    EXPECT_EQ(awaitOnLoop(secrets->read(TokenRepository::kMasterKeyKey)), std::nullopt);
}

}  // namespace
