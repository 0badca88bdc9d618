// The desktop keyring store against a private gnome-keyring on a private bus: values survive a
// new store object, profiles stay apart, and a bus without the Secret Service is a clear failure.
#include <gtest/gtest.h>

#include "platform/secret_store.hpp"
#include "support/private_keyring.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

template <typename T>
T keyringAwait(Task<T> task) {
    std::optional<Result<T>> result;
    Job job = start(std::move(task), [&](Result<T> r) { result.emplace(std::move(r)); });
    if (!runLoopUntil([&] { return result.has_value(); }, std::chrono::seconds(20)))
        throw std::runtime_error("the keyring did not answer");
    return result->take();
}

TEST(KeyringSecretStoreTest, StoresReadsBackFromANewStoreAndRemoves) {
    PrivateKeyring keyring;
    {
        auto store = makeKeyringSecretStore("/profiles/one/kestrova.db");
        EXPECT_EQ(keyringAwait(store->read("token4Account")), std::nullopt);
        keyringAwait(store->write("token4Account", "key-1"));
        keyringAwait(store->write("token4Account", "key-2"));  // replaces, does not add
    }
    auto again = makeKeyringSecretStore("/profiles/one/kestrova.db");
    EXPECT_EQ(keyringAwait(again->read("token4Account")), std::optional<std::string>("key-2"));
    keyringAwait(again->remove("token4Account"));
    EXPECT_EQ(keyringAwait(again->read("token4Account")), std::nullopt);
    keyringAwait(again->remove("token4Account"));  // nothing stored is no error
}

// A value holding a NUL byte (a token from a hostile answer) cut at it would be a different
// secret next time; it comes back exactly as written.
TEST(KeyringSecretStoreTest, AValueWithANulComesBackWhole) {
    PrivateKeyring keyring;
    auto store = makeKeyringSecretStore("/profiles/one/kestrova.db");
    const std::string withNul("head\0tail \xE4\xB8\xAD", 13);
    keyringAwait(store->write("token4Account", withNul));
    EXPECT_EQ(keyringAwait(makeKeyringSecretStore("/profiles/one/kestrova.db")->read("token4Account")),
              std::optional<std::string>(withNul));
}

TEST(KeyringSecretStoreTest, TwoProfilesKeepTheirOwn) {
    PrivateKeyring keyring;
    auto one = makeKeyringSecretStore("/profiles/one/kestrova.db");
    auto two = makeKeyringSecretStore("/profiles/two/kestrova.db");
    keyringAwait(one->write("accessToken4Sync", "one's"));
    EXPECT_EQ(keyringAwait(two->read("accessToken4Sync")), std::nullopt);
    keyringAwait(two->write("accessToken4Sync", "two's"));
    keyringAwait(one->remove("accessToken4Sync"));
    EXPECT_EQ(keyringAwait(two->read("accessToken4Sync")), std::optional<std::string>("two's"));
    EXPECT_EQ(keyringAwait(one->read("accessToken4Sync")), std::nullopt);
}

TEST(KeyringSecretStoreTest, ABusWithoutTheSecretServiceFailsWithTheKeyringMessage) {
    PrivateKeyring bareBus(false);
    auto store = makeKeyringSecretStore("/profiles/one/kestrova.db");
    for (int call = 0; call < 2; ++call) {
        try {
            if (call == 0) keyringAwait(store->write("ksvMasterKey", "KSVA-..."));
            else keyringAwait(store->read("ksvMasterKey"));
            ADD_FAILURE() << "call " << call << " did not fail";
        } catch (const SecretStoreError& e) {
            EXPECT_STREQ(e.what(), SecretStoreError::kMessage);
            EXPECT_FALSE(e.detail().empty());
        }
    }
}

}  // namespace
