// The synced rows that wait for the user: every row of the ten synced tables whose sync status is
// `conflict` or `rejected`. Neither kind is uploaded by a pass nor overwritten by a download, so
// each must be shown somewhere and settled there; the sync dashboard lists them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/enums.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Tx;
class UserPrefStore;

struct UnsettledRow {
    std::string entity;  // the wire entity name
    Uuid uuid;
    SyncStatus status = SyncStatus::conflict;
    bool deleted = false;
    // What names the row to the user: a task's or clipping's content, a name, a day's date, for
    // a progress log the name of its account, for an order row its task's content ("" when
    // there is none).
    std::string detail;
    // The record an order row orders (its entity_uuid); none for every other table.
    std::optional<Uuid> orderedRecord;
    friend bool operator==(const UnsettledRow&, const UnsettledRow&) = default;
};

// Table by table in the upload's collect order, each in the table's natural order; sync-enabled
// rows only.
std::vector<UnsettledRow> unsettledRows(Tx& tx);
Task<std::vector<UnsettledRow>> unsettledRows(AppDatabase& db);

// The synced preferences in conflict or rejected, as rows of the entity "userPreferences": the
// uuid of the meta, its key as the detail; sync-enabled metas only, in the keys' order.
std::vector<UnsettledRow> unsettledPreferences(const UserPrefStore& store);

// The order rows of the record `ordered` that are in conflict or rejected.
std::vector<Uuid> unsettledOrderRowsOf(Tx& tx, const Uuid& ordered);

}  // namespace ksv
