#include "sync/widget_sync.hpp"

#include <exception>
#include <memory>

#include "app/app_providers.hpp"
#include "app/quick_add_window.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv {

namespace {

Task<void> widgetSyncBody(ProviderContainer& container) {
    Task<ServerConfig> configLoad =
        withTimeout(container.future(serverConfigProvider), kWidgetSyncLoadLimit, std::string("serverConfigProvider"));
    const ServerConfig config = co_await std::move(configLoad);
    Task<std::shared_ptr<TokenRepository>> tokensLoad = withTimeout(
        container.future(tokenRepositoryProvider), kWidgetSyncLoadLimit, std::string("tokenRepositoryProvider"));
    const std::shared_ptr<TokenRepository> tokens = co_await std::move(tokensLoad);
    Logger* logger = container.read(loggerProvider);
    auto repository = std::make_shared<SyncRepository>(*container.read(databaseProvider),
                                                       container.read(sharedPreferencesProvider),
                                                       SyncStateNotifier::instance());
    co_await repository->loadSettings();
    if (!config.syncServerUrl.empty() && tokens) co_await repository->configure(config, tokens, logger, false);
    Task<SyncEngine::PassResult> pass = withTimeout(repository->syncNow(), kWidgetSyncPassLimit, std::string("sync"));
    (void)co_await std::move(pass);
}

const bool kWidgetSyncRegistered = [] {
    registerQuickAddAfterAdd([](ProviderContainer& container) -> std::function<Task<void>()> {
        return [&container]() { return syncAfterWidgetChange(container); };
    });
    return true;
}();

}  // namespace

Task<void> syncAfterWidgetChange(ProviderContainer& container) {
    try {
        co_await widgetSyncBody(container);
    } catch (...) {
        Logger::instance().warning("The sync after the quick add failed", describeError(std::current_exception()));
    }
}

}  // namespace ksv
