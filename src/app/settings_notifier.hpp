// The state behind settingsProvider: the settings loaded once from the repository, replaced as a
// whole by update(), which also saves the new record.
#pragma once

#include <optional>

#include "app/settings_repository.hpp"
#include "model/settings_model.hpp"
#include "platform/async.hpp"
#include "platform/provider.hpp"

namespace ksv {

class SettingsNotifier : public Notifier<SettingsModel> {
public:
    SettingsModel build(Ref ref) override;
    // Watchers see `next` at once; the future completes when it is saved, or fails with the
    // store's error (the state keeps `next` either way: it is what the user chose).
    Future<void> update(SettingsModel next);

private:
    std::optional<SettingsRepository> repository_;
};

}  // namespace ksv
