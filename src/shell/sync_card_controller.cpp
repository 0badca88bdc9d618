/*
 * Runs the commands behind the sync card as coroutines: they take the repositories from the
 * provider container, ask the user through the dialogs where an answer is needed, and report the
 * outcome as one text through the message sink. Flags mark the flows in progress; SyncCardFlag
 * sets and clears them and asks the page to redraw each time, and full upload and full download
 * also give way to whatever panelBusy reports. Because a dialog suspends a flow, state that may
 * have moved meanwhile is read or checked again after the answer. A flow that changes the stored
 * key or removes the device invalidates the provider concerned, so that later reads build from the
 * new state.
 */
#include "shell/sync_card_controller.hpp"

#include "app/app_providers.hpp"
#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/sync_dao.hpp"
#include "platform/async.hpp"
#include "platform/clipboard.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/master_key_text.hpp"
#include "platform/provider.hpp"
#include "platform/secret_store.hpp"
#include "platform/secure_bytes.hpp"
#include "platform/texts.hpp"
#include "shell/sync_card_rules.hpp"
#include "sync/bulk_decryption.hpp"
#include "sync/sec_helper_provider.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv {

namespace {

// The texts given to tr go in a fixed order: English, Chinese, Japanese, Spanish. A swapped pair
// would compile and show the wrong language.
std::string errorWord() { return tr("Error", "错误", "エラー", "Error"); }
std::string deleteWord() { return tr("Delete", "删除", "削除", "Eliminar"); }

// Clears a flag when the flow ends however it ends, and tells the page.
struct SyncCardFlag {
    // Held by reference, so the controller that owns the flag must outlive every suspended flow
    // with such a guard in its frame.
    bool& flag;
    std::function<void()> changed;
    // The flag is set before the callback runs, so the redraw already sees the flow as busy.
    SyncCardFlag(bool& f, std::function<void()> c) : flag(f), changed(std::move(c)) {
        flag = true;
        if (changed) changed();
    }
    // Cleared first, then redrawn, so the page draws the idle state. The callback runs inside a
    // destructor and must not throw: an exception leaving it would end the program.
    ~SyncCardFlag() {
        flag = false;
        if (changed) changed();
    }
};

}  // namespace

// Shown both when no sync repository is at hand and when the wait for one times out.
std::string notConnectedToSyncServerText() {
    return tr("Not connected to sync server", "未连接同步服务器", "同期サーバーに接続していません",
              "No conectado al servidor de sincronización");
}

// The message sink is called without a check, so it must be callable; onChanged is tested first
// and may stay empty.
SyncCardController::SyncCardController(ProviderContainer& container, AppDatabase& database, SyncCardDialogs dialogs,
                                       AccountMessageSink showMessage)
    : container_(container), database_(database), dialogs_(std::move(dialogs)), showMessage_(std::move(showMessage)) {}

// Reads the base provider without waiting. Key problems and the device list go through it; flows
// that need the configured repository read syncRepositoryProvider instead.
std::shared_ptr<SyncRepository> SyncCardController::repository() const {
    return container_.read(syncRepositoryBaseProvider);
}

// Gives null while the provider holds no value, so every caller tests the result. The shared
// pointer is copied out before the local value goes away.
std::shared_ptr<TokenRepository> SyncCardController::tokens() const {
    const auto value = container_.read(tokenRepositoryProvider);
    const auto* tokens = value.valueOrNull();
    return tokens ? *tokens : nullptr;
}

// Tells only that a key text is present, not that it opens the stored data.
bool SyncCardController::hasKey() const {
    const auto t = tokens();
    return t && t->masterKeyText().has_value();
}

// The first match wins, so order is priority: an unavailable keyring hides an unreadable key, and
// both hide the two waiting states. Those two count only while there is no key text. With a key
// present and waitsForKey true, for example, both tests fail and the result is empty, meaning no
// problem to show.
std::optional<std::string> SyncCardController::keyProblem() const {
    const auto t = tokens();
    const auto r = repository();
    // Either repository may be null or may be the only one to report the trouble; one report is
    // enough.
    if ((t && t->keyringUnavailable()) || (r && r->keyringUnavailable())) return keyringUnavailableText();
    if ((t && t->masterKeyUnreadable()) || (r && r->keyUnreadable())) return keyUnreadableText();
    if (r && r->waitsForKey() && !(t && t->masterKeyText())) return sealedAccountText();
    if (r && r->waitsForLook() && !(t && t->masterKeyText())) return accountNotKnownText();
    return std::nullopt;
}

void SyncCardController::changed() {
    if (onChanged) onChanged();
}

// Bounds the wait by kSyncRepositoryWait. Callers catch TimeoutError and show it as not being
// connected.
Task<std::shared_ptr<SyncRepository>> SyncCardController::configuredRepository() {
    co_return co_await withTimeout(container_.future(syncRepositoryProvider), kSyncRepositoryWait,
                                   "waiting for the sync repository");
}

// Without a repository this returns quietly and draws nothing. A failed refresh is only logged,
// since the user did not ask for it, and the redraw follows either way.
Task<void> SyncCardController::refreshOnOpen() {
    const auto value = container_.read(syncRepositoryProvider);
    const auto* repository = value.valueOrNull();
    if (!repository || !*repository) co_return;
    try {
        co_await (*repository)->refreshMe();
    } catch (const std::exception& e) {
        // The stored figures stay shown.
        Logger::instance().info(std::string("The sync figures were not refreshed: ") + e.what());
    }
    changed();
}

// Asks for the password, obtains the sync tokens, reads the account's figures and registers this
// device only if those figures call for it.
Task<void> SyncCardController::enableSync() {
    if (enabling_) co_return;
    std::shared_ptr<TokenRepository> tokens;
    try {
        tokens = co_await container_.future(tokenRepositoryProvider);
    } catch (const std::exception& e) {
        // Not an end by itself: tokens stays null and the test below stops the flow.
        Logger::instance().warning("Enable Sync found no token repository", e.what());
    }
    if (!tokens) co_return;
    CredentialsRequest request{tr("Enable Sync", "启用同步", "同期を有効化", "Activar sincronización"),
                               tr("Please enter your password to enable sync", "请输入密码以启用同步功能",
                                  "同期を有効にするには、パスワードを入力してください",
                                  "Ingrese su contraseña para activar la sincronización"),
                               tr("Enable", "开启", "有効にする", "Activar"), std::nullopt};
    // A known username is passed on as fixed: with "ann" stored, the request carries "ann". An
    // empty one counts as unknown and leaves the field unset.
    if (tokens->username() && !tokens->username()->empty()) request.fixedUsername = *tokens->username();
    const std::optional<CredentialsAnswer> answer = co_await dialogs_.askCredentials(request);
    if (!answer) co_return;
    const auto configValue = container_.read(serverConfigProvider);
    const ServerConfig* config = configValue.valueOrNull();
    if (!config) co_return;
    // Copied so that both calls below work with the same configuration, whatever the provider
    // holds by the time the awaits return.
    const ServerConfig serverConfig = *config;

    std::string message;
    {
        // The inner block ends the guard before the message is shown, so the card is already drawn
        // idle when the text appears.
        SyncCardFlag flag(enabling_, [this] { changed(); });
        try {
            // This must come before the calls below, which are handed the same token store.
            co_await tokens->obtainSyncTokens(enableSyncUsername(tokens->username(), answer->username),
                                              answer->password);
            const std::shared_ptr<SyncRepository> repository = co_await configuredRepository();
            const MeResponse me = co_await repository->fetchMeWithConfig(serverConfig, tokens);
            // Anything but registerDevice means that no registration is made, and the decision
            // brings the text to show instead.
            const EnableSyncDecision decision = decideEnableSync(me);
            if (decision.kind == EnableSyncDecision::Kind::registerDevice) {
                const std::string clientId = co_await repository->enableSync(serverConfig, tokens);
                message = "Client ID: " + clientId;
                // The figures read before the registration do not count this device yet.
                try {
                    co_await repository->refreshMe();
                } catch (const std::exception& e) {
                    // Caught here so that it cannot reach the outer handler, which would replace
                    // the client ID with an error although the registration is done.
                    Logger::instance().info(std::string("The sync figures were not refreshed after enabling: ") + e.what());
                }
            } else {
                message = decision.message;
            }
        } catch (const TimeoutError&) {
            // Stands ahead of the general handler so that a timed-out wait reads as not connected
            // and not as a raw error.
            message = notConnectedToSyncServerText();
        } catch (const std::exception& e) {
            message = errorWord() + ": " + e.what();
        }
    }
    showMessage_(message);
}

// A manual pass reports its outcome in every case, including when there is no repository to run
// it.
Task<void> SyncCardController::syncNow() {
    const auto value = container_.read(syncRepositoryProvider);
    const auto* repository = value.valueOrNull();
    if (!repository || !*repository) {
        showMessage_(notConnectedToSyncServerText());
        co_return;
    }
    // An own reference keeps the repository alive during the await even if the provider is
    // invalidated meanwhile.
    const std::shared_ptr<SyncRepository> held = *repository;
    std::string message;
    try {
        const SyncEngine::PassResult pass = co_await held->syncNow();
        // heldFor is read after the pass has ended, so the message reflects the state the pass
        // left behind.
        message = manualSyncMessage(pass, held->heldFor());
    } catch (const std::exception& e) {
        message = manualSyncErrorMessage(e.what());
    }
    showMessage_(message);
}

// A dismissed dialog changes nothing. Otherwise the key is generated or taken as typed, and the
// page is redrawn unless no token repository is loaded.
Task<void> SyncCardController::addKey() {
    const std::optional<std::string> answer = co_await dialogs_.askKey();
    if (!answer) co_return;
    const std::shared_ptr<TokenRepository> tokens = this->tokens();
    if (!tokens) {
        showMessage_(notConnectedToAccountServerText());
        co_return;
    }
    try {
        // One string carries both choices: this constant asks for a new key, and any other text is
        // treated as a typed key.
        if (*answer == kGenerateKeyAnswer) {
            std::vector<std::uint8_t> key = co_await generateAndStoreMasterKey(tokens);
            // The key is already stored, and these returned bytes are not needed here, so they are
            // wiped at once.
            wipeSecret(key);
        } else {
            // A key that opens none of the stored values would seal new ones so that this
            // database's own devices could not read them.
            if (!co_await typedKeyMatchesStoredData(database_, *answer)) {
                showMessage_(keyDoesNotMatchText());
                changed();
                co_return;
            }
            co_await storeTypedMasterKey(tokens, *answer);
        }
        // Reached only after a key was stored. Without it, later reads would keep the token
        // repository built before the change.
        container_.invalidate(tokenRepositoryProvider);
    } catch (const SecretStoreError& e) {
        // The key was fine; the keyring did not take it.
        showMessage_(e.what());
    } catch (const std::exception&) {
        showMessage_(invalidMasterKeyText());
    }
    changed();
}

// Does nothing without a key. The confirmation comes last, so it is shown only if the clipboard
// call did not throw.
void SyncCardController::copyKey(Clipboard& clipboard) {
    const std::shared_ptr<TokenRepository> tokens = this->tokens();
    if (!tokens || !tokens->masterKeyText()) return;
    try {
        clipboard.setText(*tokens->masterKeyText());
    } catch (const std::exception& e) {
        showMessage_(errorWord() + ": " + e.what());
        return;
    }
    showMessage_(tr("Copied to clipboard", "已复制到剪贴板", "クリップボードにコピーしました", "Copiado al portapapeles"));
}

Task<void> SyncCardController::deleteKey() {
    // Built apart from the co_await: the compiler destroys a braced temporary there twice.
    ConfirmRequest request{tr("Delete Key", "删除密钥", "キーを削除", "Eliminar clave"),
         tr("After deletion, encrypted data cannot be decrypted. Are you sure you want to delete?",
            "删除后，已加密的数据将无法解密。确定要删除吗？",
            "削除すると、暗号化されたデータは復号できなくなります。削除してもよろしいですか？",
            "Después de eliminar, los datos cifrados no se podrán descifrar. ¿Está seguro de que desea eliminar?"),
         deleteWord()};
    const bool yes = co_await dialogs_.confirm(std::move(request));
    if (!yes) co_return;
    // Fetched after the answer, so the key is removed from the repository in force now and not
    // from one held while the dialog was open.
    const std::shared_ptr<TokenRepository> tokens = this->tokens();
    if (!tokens) co_return;
    try {
        co_await tokens->clearMasterKey();
        // Skipped when clearing throws, so a failed deletion leaves the loaded repository in
        // place.
        container_.invalidate(tokenRepositoryProvider);
    } catch (const std::exception& e) {
        showMessage_(errorWord() + ": " + e.what());
    }
    changed();
}

Task<void> SyncCardController::decryptData() {
    // One run at a time, from the card and from the panel alike.
    if (decrypting_) co_return;
    // This guard covers the whole function, so the result is shown while the flag is still set;
    // the redraw to idle follows.
    SyncCardFlag flag(decrypting_, [this] { changed(); });
    const std::shared_ptr<TokenRepository> tokens = this->tokens();
    if (!tokens || !tokens->masterKeyText()) {
        showMessage_(tr("No encryption key set, cannot decrypt", "没有加密密钥，无法解密",
                        "暗号化キーが設定されていません。復号できません。",
                        "No hay clave de cifrado, no se puede descifrar"));
        co_return;
    }
    std::string message;
    try {
        // The text is turned into key bytes for this call only; a failure in the conversion is
        // reported like a failed decryption.
        const std::int64_t n = co_await decryptLocalData(database_, masterKeyFromText(*tokens->masterKeyText()));
        const std::string count = std::to_string(n);
        // The number goes between two translated halves, so each language needs both to fit around
        // it. With n = 12 the English text is "Decryption complete, 12 items decrypted"; zero is
        // reported the same way.
        message = tr("Decryption complete, ", "解密完成，共解密 ", "復号完了、", "Descifrado completado, ") + count +
                  tr(" items decrypted", " 条数据", "件のデータを復号しました", " elementos descifrados");
    } catch (const std::exception& e) {
        message = tr("Decrypt error: ", "解密错误: ", "復号エラー: ", "Error de descifrado: ") + e.what();
    }
    showMessage_(message);
}

// Checks the server address, asks for the options, then prepares items and key before handing
// everything to the repository.
Task<void> SyncCardController::fullUpload() {
    if (panelBusy()) co_return;
    ServerConfig config;
    try {
        config = co_await container_.future(serverConfigProvider);
    } catch (const std::exception& e) {
        // The flow goes on with the default-constructed configuration, and the address test below
        // decides.
        Logger::instance().warning("The server configuration did not load", e.what());
    }
    // Tested before the dialog, so nobody is asked to choose options for an upload that has no
    // destination.
    if (config.syncServerUrl.empty()) {
        showMessage_(tr("Sync server URL is empty", "同步服务器地址为空", "同期サーバーURLが空です",
                        "La URL del servidor de sincronización está vacía"));
        co_return;
    }
    std::shared_ptr<const SecHelper> helper = container_.read(secHelperProvider);
    // The dialog is told whether encryption is already available.
    const std::optional<FullUploadChoice> choice = co_await dialogs_.askFullUpload(helper != nullptr);
    // No flag is held while the dialog is open, so another flow may have started by now and the
    // test is repeated.
    if (!choice || panelBusy()) co_return;
    std::string message;
    {
        SyncCardFlag flag(uploading_, [this] { changed(); });
        try {
            // Runs first, so the items are already enabled when the upload begins. Nothing here
            // undoes it if a later step fails.
            if (choice->enableSyncForAllItems) co_await database_.syncDao().enableSyncForAll();
            bool generated = false;
            // An existing helper wins: with one present, a request to generate is ignored and the
            // current key is not replaced.
            if (choice->generateKey && !helper) {
                const std::shared_ptr<TokenRepository> tokens = co_await container_.future(tokenRepositoryProvider);
                if (tokens) {
                    std::vector<std::uint8_t> key = co_await generateAndStoreMasterKey(tokens);
                    wipeSecret(key);
                    generated = true;
                }
                // The helper read earlier was null. Invalidating makes the next read build it
                // again, now that a key may have been stored; the result may still be null.
                container_.invalidate(secHelperProvider);
                helper = container_.read(secHelperProvider);
            }
            const auto value = container_.read(syncRepositoryProvider);
            const auto* repository = value.valueOrNull();
            if (!repository || !*repository) {
                message = notConnectedToSyncServerText();
            } else {
                const std::shared_ptr<SyncRepository> held = *repository;
                // The upload hands the new key to the engine before it waits for anything, so no
                // pass in between goes in clear; the token store is built again afterwards, so
                // every later configuration starts from the stored key as well.
                const FullUploadResponse reply = co_await held->fullUpload(helper);
                if (generated) container_.invalidate(tokenRepositoryProvider);
                // Failure comes in two forms, a reply without success and an exception, and both
                // read alike: a reply saying "quota" shows as "Error: quota".
                message = reply.success ? tr("Upload successful", "上传成功", "アップロードに成功しました", "Subida exitosa")
                                        : errorWord() + ": " + reply.msg;
            }
        } catch (const std::exception& e) {
            message = errorWord() + ": " + e.what();
        }
    }
    showMessage_(message);
}

Task<void> SyncCardController::fullDownload() {
    if (panelBusy()) co_return;
    // Read once, before the question. The same helper picks the warning and is passed to the
    // download, so what happens matches what the user agreed to even if a key is added or removed
    // meanwhile.
    const std::shared_ptr<const SecHelper> helper = container_.read(secHelperProvider);
    const std::string overwrite =
        tr("This will download all data from the server and overwrite local data. Are you sure you want to continue?",
           "这将从服务器下载所有数据并覆盖本地数据。确定要继续吗？",
           "サーバーからすべてのデータをダウンロードし、ローカルデータを上書きします。続行しますか？",
           "Esto descargará todos los datos del servidor y sobrescribirá los datos locales. ¿Está seguro de que desea "
           "continuar?");
    // Without a key the warning that data stays encrypted comes first, then a blank line, then the
    // overwrite question; with a key only the question is shown.
    const std::string message =
        helper ? overwrite
               : tr("No encryption key set. Data will NOT be decrypted after download.",
                    "没有设置加密密钥，下载后将不会自动解密",
                    "暗号化キーが設定されていません。ダウンロード後にデータは復号されません。",
                    "No hay clave de cifrado. Los datos NO se descifrarán después de la descarga.") +
                     "\n\n" + overwrite;
    ConfirmRequest request{tr("Full Download", "全量下载", "全量ダウンロード", "Descarga completa"), message,
                           tr("Confirm", "确认", "確認", "Confirmar")};
    const bool yes = co_await dialogs_.confirm(std::move(request));
    // The panel may have become busy during the dialog, and a download must not start beside
    // another flow there.
    if (!yes || panelBusy()) co_return;
    std::string outcome;
    {
        SyncCardFlag flag(downloading_, [this] { changed(); });
        try {
            const auto value = container_.read(syncRepositoryProvider);
            const auto* repository = value.valueOrNull();
            if (!repository || !*repository) {
                outcome = notConnectedToSyncServerText();
            } else {
                const std::shared_ptr<SyncRepository> held = *repository;
                const FullDownloadResponse reply = co_await held->fullDownload(helper);
                outcome = reply.success
                              ? tr("Download successful", "下载成功", "ダウンロードに成功しました", "Descarga exitosa")
                              : errorWord() + ": " + reply.msg;
            }
        } catch (const std::exception& e) {
            outcome = errorWord() + ": " + e.what();
        }
    }
    showMessage_(outcome);
}

// Paused and closed both lead to resuming; any other connection state leads to pausing.
Task<void> SyncCardController::togglePause() {
    if (toggling_) co_return;
    const auto value = container_.read(syncRepositoryProvider);
    const auto* repository = value.valueOrNull();
    if (!repository || !*repository) co_return;
    const std::shared_ptr<SyncRepository> held = *repository;
    // Set before the first await, so a second press during the change returns at the top instead
    // of reversing it.
    SyncCardFlag flag(toggling_, [this] { changed(); });
    // Taken once, because the calls below may change the state and the direction must not change
    // midway.
    const SyncConnectionState connection = held->state().connection();
    if (connection == SyncConnectionState::paused || connection == SyncConnectionState::closed) {
        co_await held->resumeSync();
        // Must follow resumeSync. Its result is not shown here, unlike that of the manual pass.
        co_await held->syncNow();
    } else {
        co_await held->pauseSync();
    }
}

// Needs a repository that has a client; otherwise there is no list to ask for. Failure is only
// logged and the list is redrawn as it stands.
Task<void> SyncCardController::refreshClients() {
    const std::shared_ptr<SyncRepository> held = repository();
    if (!held || !held->client()) co_return;
    try {
        co_await held->refreshClients();
    } catch (const std::exception& e) {
        Logger::instance().info(std::string("The device list was not refreshed: ") + e.what());
    }
    changed();
}

// The strings are taken by value because they are used after the dialog has suspended the flow,
// when the caller's own may be gone. The question names both, as in "Laptop (c1)".
Task<void> SyncCardController::removeClient(std::string clientId, std::string name) {
    ConfirmRequest request{deleteWord(), name + " (" + clientId + ")", deleteWord()};
    const bool yes = co_await dialogs_.confirm(std::move(request));
    // Read after the answer, since the repository or its client may have gone while the dialog was
    // open.
    const std::shared_ptr<SyncRepository> held = repository();
    if (!yes || !held || !held->client()) co_return;
    try {
        co_await held->removeClient(clientId);
    } catch (const std::exception& e) {
        showMessage_(errorWord() + ": " + e.what());
    }
    // Runs after a failure too.
    changed();
}

// Removes the device at the service first, then locally: the tokens are cleared and the repository
// is dropped.
Task<void> SyncCardController::removeThisDevice() {
    if (removing_) co_return;
    const std::string title = tr("Remove Device from Sync Service", "在同步服务删除本设备",
                                 "同期サービスからデバイスを削除",
                                 "Eliminar dispositivo del servicio de sincronización");
    ConfirmRequest request{title,
         tr("Removing this device will disable sync. This will not delete data on the sync server or local data, it "
            "only frees up a device slot for new device registration.",
            "删除设备将无法再进行同步。这不会删除同步服务器里的数据，也不会删除本地数据，只是会释放一个设备数，以供新设备注册使用。",
            "デバイスを削除すると同期ができなくなります。同期サーバー上のデータやローカルデータは削除されず、新しいデバイスを登録するための枠が解放されるだけです。",
            "Al eliminar este dispositivo ya no podrás sincronizar. Esto no eliminará los datos del servidor de "
            "sincronización ni los datos locales, solo libera un espacio de dispositivo para registrar uno nuevo."),
         deleteWord()};
    const bool yes = co_await dialogs_.confirm(std::move(request));
    // A second dialog may have been confirmed first, so the flag is tested again before it is set.
    if (!yes || removing_) co_return;
    std::string message;
    {
        SyncCardFlag flag(removing_, [this] { changed(); });
        try {
            const std::shared_ptr<SyncRepository> held = co_await configuredRepository();
            const std::shared_ptr<TokenRepository> tokens = co_await container_.future(tokenRepositoryProvider);
            // A refusal arrives as a value, is logged, and does not stop the local removal. An
            // exception does stop it, leaving the tokens and the repository as they were.
            if (const auto refusal = co_await held->removeThisDevice())
                Logger::instance().info(std::string("The sync service did not free this device's slot: ") + *refusal);
            // Comes after the service has answered, so a timeout or error before this point keeps
            // the device's tokens for another try.
            if (tokens) co_await tokens->clearSyncTokens();
            // Drops the base repository that belonged to the removed device, so the next read
            // builds a new one.
            container_.invalidate(syncRepositoryBaseProvider);
            message = tr("Local device removed", "本地设备已删除", "ローカルデバイスを削除しました",
                         "Dispositivo local eliminado");
        } catch (const TimeoutError&) {
            message = notConnectedToSyncServerText();
        } catch (const std::exception& e) {
            message = "Error: " + std::string(e.what());
        }
    }
    showMessage_(message);
}

}  // namespace ksv
