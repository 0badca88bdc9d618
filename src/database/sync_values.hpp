// Readers of the values that sync records carry, shared by the applied downloads, the upload
// results and the synced preferences: a sync status by its exact name, and a time that may come
// as a JSON integer or as a text of decimal digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/enums.hpp"

namespace ksv {

// The status whose name is exactly `name` ("Pending" is none).
std::optional<SyncStatus> syncStatusFromName(std::string_view name);

// None for an absent value (nullptr), null, or any JSON kind other than an integer or a text. An
// integer is taken as it is (an unsigned one beyond the signed 64-bit range is the upper limit);
// a text must be a decimal integer (optional sign, digits only), beyond 64 bits it saturates at
// the nearest limit; any other text is a FormatError "Could not parse BigInt".
std::optional<std::int64_t> bigIntFromJson(const nlohmann::ordered_json* value);

// The status an upload result leaves on its row or meta: `ignore` is kept as `conflict` (the
// service ignored the change, so the local value still waits for a resolution).
SyncStatus storedUploadStatus(SyncStatus result);

}  // namespace ksv
