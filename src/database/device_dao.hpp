// The data-access object of the devices rows: this client ("me"), the account's other clients,
// the three server entries with their URLs, and the sync marks kept on them.
//
// A row's identity says what it is; "me", "syncServer", "accountServer" and "inferServer" occur at
// most once, so reading one of them finds a single row or none. The marks are selected by a key:
// the empty text means this device's row, any other text the row with that app_id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/account_record.hpp"
#include "database/app_dao_base.hpp"
#include "platform/task.hpp"

namespace ksv {

// A device of the account as the sync service lists it.
struct DeviceClientEntry {
    std::string clientId;
    std::string name;
};

class DeviceDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    static constexpr std::string_view kMe = "me";
    static constexpr std::string_view kClient = "client";
    static constexpr std::string_view kSyncServer = "syncServer";
    static constexpr std::string_view kAccountServer = "accountServer";
    static constexpr std::string_view kInferServer = "inferServer";

    // The row with this identity, or none; StateError "Too many elements" when two rows have it.
    std::optional<Device> byIdentity(Tx& tx, std::string_view identity) const;
    Task<std::optional<Device>> byIdentity(std::string identity) const;
    Task<std::optional<Device>> me() const { return byIdentity(std::string(kMe)); }
    Task<std::optional<Device>> syncServer() const { return byIdentity(std::string(kSyncServer)); }
    Task<std::optional<Device>> accountServer() const { return byIdentity(std::string(kAccountServer)); }
    Task<std::optional<Device>> inferServer() const { return byIdentity(std::string(kInferServer)); }

    // The row with this app_id, or none.
    std::optional<Device> byAppId(Tx& tx, std::string_view appId) const;

    // This device and the account's other devices, in table order.
    std::vector<Device> clients(Tx& tx) const;
    Task<std::vector<Device>> clients() const;

    // Sets one mark on the row the key selects; no row selected changes nothing. The number of
    // rows changed.
    std::int64_t setLastUploadAt(Tx& tx, std::int64_t value, std::string_view key) const;
    std::int64_t setLastDownloadAt(Tx& tx, std::int64_t value, std::string_view key) const;
    Task<std::int64_t> setLastUploadAt(std::int64_t value, std::string key) const;
    Task<std::int64_t> setLastDownloadAt(std::int64_t value, std::string key) const;

    // Makes the row of this client id this device's row, in one transaction: a row that has the
    // id already only loses its name and URL (its identity stays); otherwise every "me" row is
    // demoted (identity emptied) and a new "me" row with the id is inserted.
    void storeMyClientId(Tx& tx, const std::string& clientId) const;
    Task<void> storeMyClientId(std::string clientId) const;

    // In one batch: a "client" row for every listed device but this one (its client id is the
    // "me" row's app_id); a device that has a row already only gets its name. Rows of devices the
    // list lacks stay.
    void saveClients(Tx& tx, const std::vector<DeviceClientEntry>& clients) const;
    Task<void> saveClients(std::vector<DeviceClientEntry> clients) const;
    // Deletes the row of this app_id; the number of rows deleted.
    std::int64_t deleteClient(Tx& tx, std::string_view clientId) const;
    Task<std::int64_t> deleteClient(std::string clientId) const;
    // Deletes the "me" rows (this device is no longer registered); the number deleted.
    std::int64_t deleteMe(Tx& tx) const;
    Task<std::int64_t> deleteMe() const;

    // The record of what this device knows of its account; none on a profile that never had one.
    std::optional<AccountRecord> accountRecord(Tx& tx) const;
    Task<std::optional<AccountRecord>> accountRecord() const;
    void saveAccountRecord(Tx& tx, const AccountRecord& record) const;
    Task<void> saveAccountRecord(AccountRecord record) const;
    // Whoever is signed in changed: nothing is known of the next account. The account the device's
    // rows were made with stays.
    Task<void> forgetAccountRecord() const;
    // The record as this process last read or wrote it, for screens that cannot wait; none before.
    const std::optional<AccountRecord>& lastAccountRecord() const { return lastRecord_; }
    // The download cursor and upload baseline dropped in one transaction: the device starts at the
    // account as one that never synced (a full upload or download first).
    Task<void> dropBaseline() const;

private:
    mutable std::optional<AccountRecord> lastRecord_;
    std::int64_t mark(Tx& tx, const DevicesCompanion& change, std::string_view key) const;
};

}  // namespace ksv
