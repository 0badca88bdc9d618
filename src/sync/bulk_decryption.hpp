// Repairing stored values that are still v1 envelopes (downloaded while no key, or another key,
// was set): once the right key is set, every text column of the encrypted field names in every
// synced table is opened where it opens and written back as plaintext, without touching the rows'
// sync bookkeeping.
//
// The work runs on a thread of its own with its own connection to the database file (opened
// with the program's opening settings, so the two connections wait for each other on the busy
// time-out); it is given only the file's path and the key bytes, and its result comes back to the
// loop through an idle source. One run at a time in the process.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

struct BulkDecryptionRequest {
    std::filesystem::path path;
    std::vector<std::uint8_t> key;  // 32 bytes
};

struct BulkDecryptionResult {
    std::int64_t rowsChanged = 0;  // a row counts once however many of its values opened
    std::map<std::string_view, std::int64_t> perTable;
};

// The worker alone. StateError "A decryption is already running" while another run has not
// returned; the worker's failure (the file does not open, a statement fails) is rethrown here.
Task<BulkDecryptionResult> runDecryptionWorker(BulkDecryptionRequest request);

// The whole repair for the program's database: the recorded path (StateError when the database
// was never opened), the worker, then the live queries of `database` are told of the tables it
// changed, so open lists show the plaintext. The number of rows changed.
Task<std::int64_t> decryptLocalData(AppDatabase& database, std::vector<std::uint8_t> key);

}  // namespace ksv
