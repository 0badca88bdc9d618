// The sync card's decisions, apart from its widgets: how the account's figures read, which
// message a manual pass ends with, whether "Enable Sync" registers this device, how the sync
// status button looks, and what the key dialog answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/enums.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

// Kilobytes as "512 KB", "1.5 MB" or "1.0 GB".
std::string formatStorageKb(std::int64_t kb);
// Used over quota, not clamped (a use above the quota is above 1); 0 without a quota.
double storageUsedFraction(std::int64_t usedKb, std::int64_t quotaKb);
// The fraction as a percentage with one decimal: "12.5%".
std::string storagePercentText(double fraction);
// "512 KB / 1.0 GB".
std::string storageUsageText(std::int64_t usedKb, std::int64_t quotaKb);

// The message a manual pass ends with: none (the client never became ready) "Sync failed"; a
// reset on either side asks for a full transfer; both halves successful "Sync successful";
// otherwise the service's own words, upload first.
// `heldFor`: why this device's changes wait, when they do (the repository's waitsForKey and
// waitsForLook).
std::string manualSyncMessage(const SyncEngine::PassResult& pass,
                              std::optional<SyncEngine::AccountLook> heldFor = std::nullopt);
// A pass that threw: "Sync error: " and what it said.
std::string manualSyncErrorMessage(const std::string& error);

// What "Enable Sync" does with the account's figures.
struct EnableSyncDecision {
    enum class Kind { registerDevice, deviceLimit, accountReadFailed };
    Kind kind = Kind::deviceLimit;
    // The message for deviceLimit and accountReadFailed.
    std::string message;
};
// A failed account read shows its own error: its zero counts say nothing about the device limit.
EnableSyncDecision decideEnableSync(const MeResponse& me);
// The account name "Enable Sync" signs in with: the stored one, else the one typed in the
// dialog (which then asks for it).
std::string enableSyncUsername(const std::optional<std::string>& stored, const std::string& typed);

// A row of the device list: the device's name, "This Device" added for this one; a device
// registered without a name goes by its client ID (this one by "This Device" alone).
std::string deviceRowTitle(const std::string& name, const std::string& clientId, bool isThis);

// The sync status button as drawn.
struct SyncStatusLook {
    bool visible = true;
    bool busy = false;     // a busy circle in place of the icon
    bool enabled = false;  // a press starts a pass
    std::string iconName;  // empty while busy or hidden
    friend bool operator==(const SyncStatusLook&, const SyncStatusLook&) = default;
};
SyncStatusLook syncStatusLook(bool hasClient, SyncRunStatus run, SyncConnectionState connection);

// The key dialog's "Generate" answer.
inline constexpr const char* kGenerateKeyAnswer = "__generate__";
// "OK" in the key dialog: the trimmed text to close with, or the message to show under the field.
struct AddKeyRefusal {
    std::string message;
};
std::variant<std::string, AddKeyRefusal> addKeyDialogConfirm(const std::string& typed);

}  // namespace ksv
