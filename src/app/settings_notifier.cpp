/*
 * Loads the settings through a repository that build keeps, so update, which publishes the new
 * record before saving it, throws until build has run.
 */
#include "app/settings_notifier.hpp"

#include "app/app_providers.hpp"

namespace ksv {

SettingsModel SettingsNotifier::build(Ref ref) {
    repository_.emplace(ref.read(settingsRepositoryProvider));
    return repository_->load();
}

Future<void> SettingsNotifier::update(SettingsModel next) {
    if (!repository_) throw StateError("SettingsNotifier.update called before the settings were loaded");
    setState(next);
    return repository_->save(next);
}

}  // namespace ksv
