#include "app/app_providers.hpp"

namespace ksv {

const Provider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider(
    "sharedPreferencesProvider", [](Ref) -> std::shared_ptr<PreferenceStore> {
        throw StateError("The preference store must be initialized first: override sharedPreferencesProvider with it");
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

}  // namespace ksv
