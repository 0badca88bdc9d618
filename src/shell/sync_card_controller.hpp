// The sync card's actions, display-free: the figures refreshed when the card opens, "Enable
// Sync", the manual pass, the key (add, copy, delete), the bulk decryption, the actions panel
// (full upload and download, pause and resume) and the devices (refresh, delete another, remove
// this one). Dialogs are handed in as functions, so tests answer them; outcomes go to the
// message sink. Each running action has its flag; a flag keeps its action from starting twice.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/task.hpp"
#include "shell/account_controller.hpp"
#include "shell/account_forms.hpp"

namespace ksv {

class AppDatabase;
class Clipboard;
class SyncRepository;
class TokenRepository;

struct CredentialsRequest {
    std::string title;
    std::string message;
    std::string confirmLabel;
    // Shown as text in place of the user-name field; none asks for the name too.
    std::optional<std::string> fixedUsername;
};

struct ConfirmRequest {
    std::string title;
    std::string message;
    std::string confirmLabel;
};

struct FullUploadChoice {
    bool enableSyncForAllItems = false;
    bool generateKey = false;
};

struct SyncCardDialogs {
    std::function<Task<std::optional<CredentialsAnswer>>(CredentialsRequest)> askCredentials;
    // The key dialog: none, kGenerateKeyAnswer or a checked key text.
    std::function<Task<std::optional<std::string>>()> askKey;
    std::function<Task<bool>(ConfirmRequest)> confirm;
    std::function<Task<std::optional<FullUploadChoice>>(bool hasKey)> askFullUpload;
};

// How long the actions wait for the configured repository before "Not connected to sync server".
inline constexpr Duration kSyncRepositoryWait = std::chrono::seconds(10);

class SyncCardController {
public:
    SyncCardController(ProviderContainer& container, AppDatabase& database, SyncCardDialogs dialogs,
                       AccountMessageSink showMessage);

    // The repository the card shows (the base one, configured or not) and the token repository.
    std::shared_ptr<SyncRepository> repository() const;
    std::shared_ptr<TokenRepository> tokens() const;
    bool hasKey() const;
    // Said on the card while a stored key could not be read (sync waits meanwhile); none else.
    std::optional<std::string> keyProblem() const;

    Task<void> refreshOnOpen();
    Task<void> enableSync();
    Task<void> syncNow();
    Task<void> addKey();
    void copyKey(Clipboard& clipboard);
    Task<void> deleteKey();
    Task<void> decryptData();
    Task<void> fullUpload();
    Task<void> fullDownload();
    Task<void> togglePause();
    Task<void> refreshClients();
    Task<void> removeClient(std::string clientId, std::string name);
    Task<void> removeThisDevice();

    bool enabling() const { return enabling_; }
    bool uploading() const { return uploading_; }
    bool downloading() const { return downloading_; }
    bool decrypting() const { return decrypting_; }
    bool toggling() const { return toggling_; }
    bool removing() const { return removing_; }
    bool panelBusy() const { return uploading_ || downloading_ || decrypting_ || toggling_; }

    // Called after each change of a flag or of what the card shows.
    std::function<void()> onChanged;

private:
    Task<std::shared_ptr<SyncRepository>> configuredRepository();
    void changed();

    ProviderContainer& container_;
    AppDatabase& database_;
    SyncCardDialogs dialogs_;
    AccountMessageSink showMessage_;
    bool enabling_ = false;
    bool uploading_ = false;
    bool downloading_ = false;
    bool decrypting_ = false;
    bool toggling_ = false;
    bool removing_ = false;
};

std::string notConnectedToSyncServerText();

}  // namespace ksv
