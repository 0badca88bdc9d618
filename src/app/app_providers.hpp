// The providers every part of the application shares: the preference store, the settings and
// their repository, the logger, the application mode, the server configuration, the account's
// tokens and the inference client. The preference store, the repository,
// the logger and the mode are overridden by the root scope that start-up builds; using one
// without its override fails with a StateError that says so.
#pragma once

#include <memory>

#include "app/server_config.hpp"
#include "app/settings_notifier.hpp"
#include "app/settings_repository.hpp"
#include "app/token_repository.hpp"
#include "engine/infer_client.hpp"
#include "model/enums.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "platform/secret_store.hpp"

namespace ksv {

class AppDatabase;

// The database of the app-wide providers: the process's one (appDatabase()), replaced in tests.
extern const Provider<AppDatabase*> databaseProvider;

extern const Provider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider;
// The keyring of this profile (an in-memory store in tests); overridden by the root scope.
extern const Provider<std::shared_ptr<SecretStore>> secretStoreProvider;
// A repository over the store read (not watched) from sharedPreferencesProvider.
extern const Provider<SettingsRepository> settingsRepositoryProvider;
extern const NotifierProvider<SettingsNotifier> settingsProvider;
// The process-wide logger (Logger::instance() in every process).
extern const Provider<Logger*> loggerProvider;
extern const Provider<AppMode> appModeProvider;

// The server configuration read from the process's database when first used; later changes of
// the devices rows are not followed.
extern const FutureProvider<ServerConfig> serverConfigProvider;
// The account's identity and tokens, loaded; none while the server configuration loads or when
// it has no account server URL. Rebuilt (and reloaded) when either store or the configuration
// changes. FormatError for an account server URL that is not an http or https URL.
extern const FutureProvider<std::shared_ptr<TokenRepository>> tokenRepositoryProvider;
// The inference client; none while the server configuration loads (or failed) and, with the
// warning "Infer Server URL is not configured", when it has no inference server URL. Rebuilt on
// every change of the settings, the configuration or the token repository. FormatError for a
// configured URL that is not an http or https URL.
extern const Provider<std::shared_ptr<InferClient>> planInferProvider;

}  // namespace ksv
