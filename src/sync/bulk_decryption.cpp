#include "sync/bulk_decryption.hpp"

#include <glib.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "database/app_database.hpp"
#include "database/connection.hpp"
#include "database/migration.hpp"
#include "database/sync_dao.hpp"
#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "sync/sec_helper.hpp"

namespace ksv {

namespace {

std::atomic<bool> bulkDecryptionRunning{false};

// What the worker hands back; written on the worker's thread, read on the loop's after the idle
// source ran (the source's hand-over orders the two).
struct BulkDecryptionOutcome {
    BulkDecryptionResult result;
    std::exception_ptr error;
    Completer<void> done;
};

BulkDecryptionResult bulkDecryptOnWorker(const BulkDecryptionRequest& request) {
    std::unique_ptr<Connection> connection = Connection::open(request.path);
    openSchema(*connection);
    const SecHelper helper(request.key);
    const SyncDao::EnvelopeOpener open = [&helper](const std::string& text) -> std::optional<std::string> {
        if (!text.starts_with(kEnvelopePrefix)) return std::nullopt;
        try {
            std::string plain = helper.decryptValue(text);
            if (plain == text) return std::nullopt;
            return plain;
        } catch (const std::exception&) {
            // Another key, a damaged value or a text that merely begins like an envelope.
            return std::nullopt;
        }
    };
    BulkDecryptionResult result;
    result.perTable = SyncDao::decryptEncryptedRows(*connection, open);
    for (const auto& [table, n] : result.perTable) result.rowsChanged += n;
    return result;
}

// Resumes the loop's side; runs as an idle source of the default context.
gboolean bulkDecryptionDeliver(gpointer data) {
    auto* outcome = static_cast<std::shared_ptr<BulkDecryptionOutcome>*>(data);
    (*outcome)->done.complete();
    return G_SOURCE_REMOVE;
}

void bulkDecryptionFree(gpointer data) { delete static_cast<std::shared_ptr<BulkDecryptionOutcome>*>(data); }

}  // namespace

Task<BulkDecryptionResult> runDecryptionWorker(BulkDecryptionRequest request) {
    if (bulkDecryptionRunning.exchange(true)) throw StateError("A decryption is already running");
    struct Clear {
        ~Clear() { bulkDecryptionRunning = false; }
    } clear;
    auto outcome = std::make_shared<BulkDecryptionOutcome>();
    std::thread worker([outcome, request = std::move(request)]() mutable {
        try {
            outcome->result = bulkDecryptOnWorker(request);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        std::fill(request.key.begin(), request.key.end(), std::uint8_t{0});
        g_idle_add_full(G_PRIORITY_DEFAULT, &bulkDecryptionDeliver, new std::shared_ptr<BulkDecryptionOutcome>(outcome),
                        &bulkDecryptionFree);
    });
    // The worker owns what it uses; a caller that goes away leaves it to finish on its own.
    worker.detach();
    co_await outcome->done.future();
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return outcome->result;
}

Task<std::int64_t> decryptLocalData(AppDatabase& database, std::vector<std::uint8_t> key) {
    const std::optional<std::filesystem::path> path = databaseFilePath();
    if (!path) throw StateError("The database has not been opened");
    BulkDecryptionRequest request;
    request.path = *path;
    request.key = std::move(key);
    Task<BulkDecryptionResult> worker = runDecryptionWorker(std::move(request));
    const BulkDecryptionResult result = co_await std::move(worker);
    // The worker's connection tells nobody: the open lists hear of its writes from here.
    TableUpdateSet changed;
    for (const auto& [table, n] : result.perTable) changed.add(TableUpdate{table, UpdateKind::updated});
    if (!changed.empty()) database.notifyUpdates(changed);
    co_return result.rowsChanged;
}

}  // namespace ksv
