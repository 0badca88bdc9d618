// The providers every part of the application shares: the preference store, the settings and
// their repository, the logger and the application mode. The preference store, the repository,
// the logger and the mode are overridden by the root scope that start-up builds; using one
// without its override fails with a StateError that says so.
#pragma once

#include <memory>

#include "app/settings_notifier.hpp"
#include "app/settings_repository.hpp"
#include "model/enums.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"

namespace ksv {

extern const Provider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider;
// A repository over the store read (not watched) from sharedPreferencesProvider.
extern const Provider<SettingsRepository> settingsRepositoryProvider;
extern const NotifierProvider<SettingsNotifier> settingsProvider;
// The process-wide logger (Logger::instance() in every process).
extern const Provider<Logger*> loggerProvider;
extern const Provider<AppMode> appModeProvider;

}  // namespace ksv
