// The encryption steps of the sync payloads, each on copies of the records' data maps: the
// records the client received or built are never changed in place. Callers hold a SecHelper only
// while a master key is set and skip these steps without one.
#pragma once

#include <vector>

#include "sync/sync_records.hpp"

namespace ksv {

class SecHelper;

// Before POST /v1/sync/delta. All or nothing: on a failure the list is as it was.
void encryptUploadChanges(std::vector<UploadChange>& changes, const SecHelper& helper);
// After GET /v1/sync/delta: the same changes in the same order, values that do not open as
// received.
std::vector<DownloadChange> decryptReceivedChanges(const std::vector<DownloadChange>& changes,
                                                   const SecHelper& helper);
// Before POST /v1/sync/resolve. All or nothing, like the upload.
void encryptResolveItems(std::vector<ResolveItem>& items, const SecHelper& helper);

}  // namespace ksv
