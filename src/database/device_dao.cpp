/*
 * Reads and writes the devices table, where this device, its clients and the servers are rows told
 * apart by identity and app_id, and the sync_account table, which holds a single record. An
 * overload that takes a Tx works inside the caller's transaction; its Task counterpart gets one
 * from the attached database, through run or, where several steps must hold together, transaction.
 * accountRecord and saveAccountRecord also copy the record into lastRecord_.
 */
#include "database/device_dao.hpp"

#include <array>

#include "database/app_database.hpp"

namespace ksv {

std::optional<Device> DeviceDao::byIdentity(Tx& tx, std::string_view identity) const {
    const std::array<SqlValue, 1> params{std::string(identity)};
    return devices().selectOne(tx, "identity = ?", params);
}

// identity is taken by value so that it lives in the coroutine's frame: the lambda refers to it
// until the awaited run is done, and a view could outlive its text.
Task<std::optional<Device>> DeviceDao::byIdentity(std::string identity) const {
    co_return co_await attachedDatabase().run([this, &identity](Tx& tx) { return byIdentity(tx, identity); });
}

std::optional<Device> DeviceDao::byAppId(Tx& tx, std::string_view appId) const {
    const std::array<SqlValue, 1> params{std::string(appId)};
    return devices().selectOne(tx, "app_id = ?", params);
}

std::vector<Device> DeviceDao::clients(Tx& tx) const {
    const std::array<SqlValue, 2> params{std::string(kClient), std::string(kMe)};
    return devices().select(tx, "identity IN (?, ?)", params, "id");
}

Task<std::vector<Device>> DeviceDao::clients() const {
    co_return co_await attachedDatabase().run([this](Tx& tx) { return clients(tx); });
}

// Picks the row by key: an empty key means the row whose identity is kMe, another key is matched
// against app_id. Only the slots set in change are written, so setting the upload time leaves the
// download time as it was.
std::int64_t DeviceDao::mark(Tx& tx, const DevicesCompanion& change, std::string_view key) const {
    const std::array<SqlValue, 1> params{std::string(key.empty() ? kMe : key)};
    return devices().update(tx, change, key.empty() ? "identity = ?" : "app_id = ?", params);
}

std::int64_t DeviceDao::setLastUploadAt(Tx& tx, std::int64_t value, std::string_view key) const {
    DevicesCompanion change;
    change.lastUploadAt = std::optional<std::int64_t>(value);
    return mark(tx, change, key);
}

std::int64_t DeviceDao::setLastDownloadAt(Tx& tx, std::int64_t value, std::string_view key) const {
    DevicesCompanion change;
    change.lastDownloadAt = std::optional<std::int64_t>(value);
    return mark(tx, change, key);
}

Task<std::int64_t> DeviceDao::setLastUploadAt(std::int64_t value, std::string key) const {
    co_return co_await attachedDatabase().run([this, value, &key](Tx& tx) { return setLastUploadAt(tx, value, key); });
}

Task<std::int64_t> DeviceDao::setLastDownloadAt(std::int64_t value, std::string key) const {
    co_return co_await attachedDatabase().run(
        [this, value, &key](Tx& tx) { return setLastDownloadAt(tx, value, key); });
}

void DeviceDao::storeMyClientId(Tx& tx, const std::string& clientId) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const std::array<SqlValue, 1> byId{clientId};
        if (devices().selectOne(t, "app_id = ?", byId)) {
            // A known id keeps its row. An empty string is a present value, so name and uri are
            // overwritten; slots left unset stay as they are.
            DevicesCompanion cleared;
            cleared.name = std::string();
            cleared.uri = std::string();
            devices().update(t, cleared, "app_id = ?", byId);
            return;
        }
        // The row that held kMe gives it up before the new row takes it, so that a lookup by that
        // identity does not find both; the old row stays, under its app_id.
        DevicesCompanion demoted;
        demoted.identity = std::string();
        const std::array<SqlValue, 1> me{std::string(kMe)};
        devices().update(t, demoted, "identity = ?", me);
        DevicesCompanion mine = DevicesCompanion::insert({.appId = clientId, .name = std::string()});
        mine.identity = std::string(kMe);
        mine.uri = std::string();
        devices().insert(t, mine);
    });
}

namespace {

// The names written to the found column. accountRecord compares against the same spellings, so a
// change here must be made there too. A value outside the cases falls through to notKnown.
std::string_view accountFoundName(AccountFound f) {
    switch (f) {
        case AccountFound::clear:
            return "clear";
        case AccountFound::sealed:
            return "sealed";
        case AccountFound::notKnown:
            break;
    }
    return "notKnown";
}

}  // namespace

std::optional<AccountRecord> DeviceDao::accountRecord(Tx& tx) const {
    std::optional<AccountRecord> out;
    // A file opened only for reading may lack the table: nothing is known there.
    bool present = false;
    tx.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sync_account'", {},
             [&](const ResultRow&) { present = true; });
    if (!present) return out;
    tx.query("SELECT account, cursor, found, key_made, held, rows_account FROM sync_account WHERE id = 1", {},
             [&](const ResultRow& r) {
                 AccountRecord rec;
                 rec.account = std::string(r.cellAt(0).bytes);
                 // A NULL cursor is left unset, which keeps it apart from a stored 0.
                 if (r.cellAt(1).type == SqlType::integer) rec.cursor = r.cellAt(1).integer;
                 const std::string_view found = r.cellAt(2).bytes;
                 // Anything else under the column is taken as not known, the side that sends nothing.
                 rec.found = found == "clear" ? AccountFound::clear
                             : found == "sealed" ? AccountFound::sealed
                                                 : AccountFound::notKnown;
                 rec.keyMade = r.cellAt(3).integer != 0;
                 rec.held = r.cellAt(4).integer != 0;
                 rec.rowsAccount = std::string(r.cellAt(5).bytes);
                 out = std::move(rec);
             });
    lastRecord_ = out;
    return out;
}

Task<std::optional<AccountRecord>> DeviceDao::accountRecord() const {
    co_return co_await attachedDatabase().run([this](Tx& tx) { return accountRecord(tx); });
}

// The id is fixed at 1, so the first save inserts the row and a later one hits the conflict and
// overwrites its other columns; a save never adds a second row.
void DeviceDao::saveAccountRecord(Tx& tx, const AccountRecord& record) const {
    const std::array<SqlValue, 6> params{record.account,
                                         record.cursor ? SqlValue(*record.cursor) : SqlValue(),
                                         std::string(accountFoundName(record.found)),
                                         SqlValue(std::int64_t{record.keyMade ? 1 : 0}),
                                         SqlValue(std::int64_t{record.held ? 1 : 0}),
                                         record.rowsAccount};
    tx.execute("INSERT INTO sync_account (id, account, cursor, found, key_made, held, rows_account) "
               "VALUES (1, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET account = excluded.account, "
               "cursor = excluded.cursor, found = excluded.found, key_made = excluded.key_made, "
               "held = excluded.held, rows_account = excluded.rows_account",
               params);
    // Set after the statement, so a write that throws leaves the old copy in place.
    lastRecord_ = record;
}

Task<void> DeviceDao::saveAccountRecord(AccountRecord record) const {
    co_await attachedDatabase().run([this, &record](Tx& tx) { saveAccountRecord(tx, record); });
}

// Resets the record to its defaults but carries rowsAccount over from the stored one. The read and
// the write share a transaction so that no other write comes between them.
Task<void> DeviceDao::forgetAccountRecord() const {
    co_await attachedDatabase().transaction([this](Tx& tx) {
        AccountRecord forgotten;
        if (const std::optional<AccountRecord> old = accountRecord(tx)) forgotten.rowsAccount = old->rowsAccount;
        saveAccountRecord(tx, forgotten);
    });
}

Task<void> DeviceDao::dropBaseline() const {
    co_await attachedDatabase().transaction([this](Tx& tx) {
        // A present slot holding none writes NULL; a default-constructed slot would be absent and
        // leave the old time in place.
        DevicesCompanion none;
        none.lastUploadAt = std::optional<std::int64_t>();
        none.lastDownloadAt = std::optional<std::int64_t>();
        devices().update(tx, none, "identity IN ('me', 'syncServer')", {});
    });
}

Task<void> DeviceDao::storeMyClientId(std::string clientId) const {
    auto body = [this, clientId](Tx& tx) { storeMyClientId(tx, clientId); };
    co_await attachedDatabase().transaction(std::move(body));
}

// Adds or renames clients; rows missing from the list are kept. With the list (a, Phone), (a,
// Tablet) the first entry inserts the row and the second finds it and renames it, so the last name
// wins.
void DeviceDao::saveClients(Tx& tx, const std::vector<DeviceClientEntry>& clients) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const std::optional<Device> me = byIdentity(t, kMe);
        for (const DeviceClientEntry& c : clients) {
            // This device's own row is not renamed by a list that includes it; when there is no
            // such row, nothing is skipped.
            if (me && c.clientId == me->appId) continue;
            const std::array<SqlValue, 1> byId{c.clientId};
            if (devices().selectOne(t, "app_id = ?", byId)) {
                DevicesCompanion renamed;
                renamed.name = c.name;
                devices().update(t, renamed, "app_id = ?", byId);
                continue;
            }
            DevicesCompanion row = DevicesCompanion::insert({.appId = c.clientId, .name = c.name});
            row.identity = std::string(kClient);
            devices().insert(t, row);
        }
    });
}

Task<void> DeviceDao::saveClients(std::vector<DeviceClientEntry> clients) const {
    auto body = [this, clients = std::move(clients)](Tx& tx) { saveClients(tx, clients); };
    co_await attachedDatabase().transaction(std::move(body));
}

// Matches on app_id alone, without checking the identity, so the caller must pass the id of a
// client.
std::int64_t DeviceDao::deleteClient(Tx& tx, std::string_view clientId) const {
    const std::array<SqlValue, 1> params{std::string(clientId)};
    return devices().deleteWhere(tx, "app_id = ?", params);
}

Task<std::int64_t> DeviceDao::deleteClient(std::string clientId) const {
    co_return co_await attachedDatabase().run([this, &clientId](Tx& tx) { return deleteClient(tx, clientId); });
}

// Matches on identity, so it needs no app_id; rows with another identity stay.
std::int64_t DeviceDao::deleteMe(Tx& tx) const {
    const std::array<SqlValue, 1> params{std::string(kMe)};
    return devices().deleteWhere(tx, "identity = ?", params);
}

Task<std::int64_t> DeviceDao::deleteMe() const {
    co_return co_await attachedDatabase().run([this](Tx& tx) { return deleteMe(tx); });
}

}  // namespace ksv
