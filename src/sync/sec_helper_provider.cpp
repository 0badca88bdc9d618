/*
 * Turns the master key text held by the token repository, or one the user types, into bytes and a
 * value cipher. The provider builds the cipher from the stored text, while the tasks create a key,
 * store a typed one, or try a typed one on envelopes in the database. Both typed-key tasks parse,
 * wipe the text and check the length before they store or try anything.
 */
#include "sync/sec_helper_provider.hpp"

#include "app/app_providers.hpp"
#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/sync_dao.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/master_key_text.hpp"
#include "platform/secure_bytes.hpp"
#include "platform/text_reading.hpp"
#include "sync/sec_helper.hpp"

namespace ksv {

const Provider<std::shared_ptr<SecHelper>> secHelperProvider(
    "secHelperProvider", [](Ref ref) -> std::shared_ptr<SecHelper> {
        const AsyncValue<std::shared_ptr<TokenRepository>> loaded = ref.watch(tokenRepositoryProvider);
        const auto* repository = loaded.valueOrNull();
        // No cipher in three cases: the repository has no value yet, it is a null pointer, or it
        // holds no key text.
        if (!repository || !*repository || !(*repository)->masterKeyText()) return nullptr;
        try {
            return std::make_shared<SecHelper>(masterKeyFromText(*(*repository)->masterKeyText()));
        } catch (const std::exception& e) {
            // The text itself is a secret: only the reason goes to the log.
            Logger::instance().warning("The stored master key does not read", e.what());
            return nullptr;
        }
    });

Task<std::vector<std::uint8_t>> generateAndStoreMasterKey(std::shared_ptr<TokenRepository> tokens) {
    std::vector<std::uint8_t> key = generateMasterKey();
    co_await tokens->setMasterKeyText(masterKeyToText(key));
    co_return key;
}

Task<void> storeTypedMasterKey(std::shared_ptr<TokenRepository> tokens, std::string typed) {
    std::vector<std::uint8_t> key = masterKeyFromText(trimmed(typed));
    wipeSecret(typed);
    if (key.size() != kMasterKeySize) {
        wipeSecret(key);
        throw FormatError("The master key is not 32 bytes");
    }
    std::string text = masterKeyToText(key);
    wipeSecret(key);
    co_await tokens->setMasterKeyText(std::move(text));
}

Task<bool> typedKeyMatchesStoredData(AppDatabase& database, std::string typed) {
    std::vector<std::uint8_t> key = masterKeyFromText(trimmed(typed));
    wipeSecret(typed);
    if (key.size() != kMasterKeySize) {
        wipeSecret(key);
        throw FormatError("The master key is not 32 bytes");
    }
    const SecHelper helper(key);
    // The helper has its own copy, so these bytes can go before the wait on the database.
    wipeSecret(key);
    const std::vector<std::string> envelopes = co_await database.syncDao().storedEnvelopes(kKeyCheckEnvelopes);
    if (envelopes.empty()) co_return true;
    for (const std::string& envelope : envelopes) {
        try {
            (void)helper.decryptValue(envelope);
            // One opened envelope settles it: with two foreign envelopes first and a matching
            // third, the third try returns true.
            co_return true;
        } catch (const std::exception&) {
            // Another key's envelope, or a text that only begins like one: try the next.
        }
    }
    co_return false;
}

}  // namespace ksv
