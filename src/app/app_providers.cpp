/*
 * Builds the application's shared objects on demand, most of them derived from other providers
 * through ref. The stores, the logger and the mode have bodies that only throw, so their overrides
 * must be in place before anything uses them. The server configuration flows from the database
 * into the token repository, and both feed the inference client. That client does not wait for the
 * repository: it is built without token callbacks first and built again once the repository has
 * loaded.
 */
#include "app/app_providers.hpp"

#include "platform/errors.hpp"
#include "platform/master_key_text.hpp"

#include "app/server_config_repository.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "platform/service_url.hpp"

namespace ksv {

const Provider<AppDatabase*> databaseProvider("databaseProvider", [](Ref) { return &appDatabase(); });

const Provider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider(
    "sharedPreferencesProvider", [](Ref) -> std::shared_ptr<PreferenceStore> {
        throw StateError("The preference store must be initialized first: override sharedPreferencesProvider with it");
    });

const Provider<std::shared_ptr<SecretStore>> secretStoreProvider(
    "secretStoreProvider", [](Ref) -> std::shared_ptr<SecretStore> {
        throw StateError("The secret store must be initialized first: override secretStoreProvider with it");
    });

const Provider<SettingsRepository> settingsRepositoryProvider("settingsRepositoryProvider", [](Ref ref) {
    return SettingsRepository(ref.read(sharedPreferencesProvider));
});

const NotifierProvider<SettingsNotifier> settingsProvider("settingsProvider");

const Provider<Logger*> loggerProvider("loggerProvider", [](Ref) -> Logger* {
    throw StateError("loggerProvider must be overridden with the process's logger");
});

const Provider<AppMode> appModeProvider("appModeProvider",
                                        [](Ref) -> AppMode { throw StateError("AppMode must be initialized"); });

// Goes to appDatabase() itself, so overriding databaseProvider does not change where the
// configuration comes from.
const FutureProvider<ServerConfig> serverConfigProvider("serverConfigProvider", [](Ref) -> Task<ServerConfig> {
    co_return co_await ServerConfigRepository(appDatabase()).load();
});

const FutureProvider<std::shared_ptr<TokenRepository>> tokenRepositoryProvider(
    "tokenRepositoryProvider", [](Ref ref) -> Task<std::shared_ptr<TokenRepository>> {
        std::shared_ptr<PreferenceStore> preferences = ref.watch(sharedPreferencesProvider);
        const AsyncValue<ServerConfig> loaded = ref.watch(serverConfigProvider);
        const ServerConfig* config = loaded.valueOrNull();
        // A null config means still loading or failed. Both cases, like an empty URL, complete
        // with a null pointer instead of an error, so users must test the pointer as well as the
        // AsyncValue.
        if (!config || config->accountServerUrl.empty()) co_return nullptr;
        // Checked here so a URL that does not parse fails the provider, not the first sign-in.
        (void)serviceEndpointUrl(config->accountServerUrl, "/", "account server");
        // A stored key is checked as it loads: one that does not read leaves the repository without a key.
        auto readKey = [](const std::string& text) {
            const std::vector<std::uint8_t> bytes = masterKeyFromText(text);
            // The length must match exactly: 31 or 33 decoded bytes throw. The returned string
            // holds raw bytes, zeros included, so its size marks the end, not a terminator.
            if (bytes.size() != 32) throw FormatError("The master key is not 32 bytes");
            return std::string(bytes.begin(), bytes.end());
        };
        auto repository = std::make_shared<TokenRepository>(preferences, ref.watch(secretStoreProvider),
                                                            config->accountServerUrl, readKey);
        // Registered before load() so the callback is in place for whatever loading does. It
        // captures the raw pointer, so the database must outlive the repository.
        if (AppDatabase* db = ref.read(databaseProvider))
            repository->onAccountChange([db]() -> Task<void> { co_await db->deviceDao().forgetAccountRecord(); });
        // The provider completes only after this, so watchers do not receive a repository that is
        // still loading.
        co_await repository->load();
        co_return repository;
    });

const Provider<std::shared_ptr<InferClient>> planInferProvider(
    "planInferProvider", [](Ref ref) -> std::shared_ptr<InferClient> {
        const SettingsModel settings = ref.watch(settingsProvider);
        const AsyncValue<ServerConfig> loaded = ref.watch(serverConfigProvider);
        const ServerConfig* config = loaded.valueOrNull();
        if (!config) return nullptr;
        if (config->inferServerUrl.empty()) {
            ref.read(loggerProvider)->warning("Infer Server URL is not configured");
            return nullptr;
        }
        InferApiConfig api;
        api.baseUrl = config->inferServerUrl;
        api.apiVersion = settings.apiVersion;
        api.timezone = settings.timezone;
        // Coordinates count only as a pair: latitude 35.0 with no longitude leaves api.location
        // unset.
        if (settings.latitude && settings.longitude) api.location = std::make_pair(*settings.latitude, *settings.longitude);
        const AsyncValue<std::shared_ptr<TokenRepository>> tokens = ref.watch(tokenRepositoryProvider);
        // Two checks: repo is null while the tokens load or after they failed, *repo is null when
        // no account server is configured. Either way the client is still made, without token
        // callbacks.
        if (const auto* repo = tokens.valueOrNull(); repo && *repo) {
            std::shared_ptr<TokenRepository> r = *repo;
            // Each callback holds its own shared_ptr, so the repository lives as long as the
            // client does, and tokens are asked for at call time, not copied here.
            api.accessToken = [r] { return r->accessToken(); };
            api.refreshToken = [r] { return r->freshAccessToken(); };
        }
        return std::make_shared<InferClient>(std::move(api));
    });

}  // namespace ksv
