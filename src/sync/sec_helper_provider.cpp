#include "sync/sec_helper_provider.hpp"

#include "app/app_providers.hpp"
#include "app/token_repository.hpp"
#include "platform/logger.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"

namespace ksv {

const Provider<std::shared_ptr<SecHelper>> secHelperProvider(
    "secHelperProvider", [](Ref ref) -> std::shared_ptr<SecHelper> {
        const AsyncValue<std::shared_ptr<TokenRepository>> loaded = ref.watch(tokenRepositoryProvider);
        const auto* repository = loaded.valueOrNull();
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

}  // namespace ksv
