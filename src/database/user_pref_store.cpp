/*
 * Keeps each synced preference list and its bookkeeping as two separate entries of the
 * PreferenceStore. Plain lookups use readMeta, which never writes; paths that need a meta to exist
 * use metaFor, which stores a new one before handing it out. applyValue touches the list alone: it
 * neither updates the meta nor notifies, so both are left to its caller. markLocalChange announces
 * the change after its meta has been written.
 */
#include "database/user_pref_store.hpp"

#include "database/now_epoch_ms.hpp"
#include "model/json_read.hpp"
#include "platform/event_loop.hpp"

namespace ksv {

bool isSyncedPreferenceKey(std::string_view key) {
    for (auto k : kSyncedPreferenceKeys)
        if (k == key) return true;
    return false;
}

UserPrefStore::UserPrefStore(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {}

std::optional<UserPrefMeta> UserPrefStore::readMeta(std::string_view key) const {
    const std::string metaKey = userPrefMetaKey(key);
    const auto stored = store_->get(metaKey);
    if (!stored) return std::nullopt;
    // A value of another type under the meta key counts as no meta, so metaFor would write a new
    // one over it.
    const auto* text = std::get_if<std::string>(&*stored);
    if (!text) return std::nullopt;
    return UserPrefMeta::fromStoredText(*text);
}

Task<void> UserPrefStore::writeMeta(std::string_view key, UserPrefMeta meta) {
    Future<void> written = store_->setString(userPrefMetaKey(key), meta.toJson().dump());
    co_await written;
}

Task<UserPrefMeta> UserPrefStore::metaFor(std::string key) {
    if (auto meta = readMeta(key)) co_return *meta;
    UserPrefMeta meta;
    meta.uuid = Uuid::generate();
    meta.updatedAt = meta.createdAt = nowEpochMs();
    co_await writeMeta(key, meta);
    co_return meta;
}

Task<std::optional<std::pair<std::optional<std::string>, UserPrefMeta>>> UserPrefStore::valueAndMeta(std::string key) {
    std::optional<std::string> value;
    if (const auto list = store_->get(key)) {
        if (const auto* items = std::get_if<PreferenceStore::StringList>(&*list))
            value = nlohmann::ordered_json(*items).dump();
    }
    std::optional<UserPrefMeta> meta = readMeta(key);
    if (!value && !meta) co_return std::nullopt;
    if (!meta) meta = co_await metaFor(key);
    co_return std::make_pair(value, *meta);
}

// Deletion wins over any `value` passed along. Otherwise the checks and the parse come before the
// write, so a refused or unparsable value leaves the stored list untouched.
bool UserPrefStore::applyValue(std::string_view key, const std::optional<std::string>& value, bool deleted) {
    if (deleted) {
        store_->remove(key);
        return true;
    }
    if (!value) return false;
    const nlohmann::ordered_json decoded = parseJsonBounded(*value);
    if (!decoded.is_array()) return false;
    PreferenceStore::StringList items;
    items.reserve(decoded.size());
    // Strings go in without their quotes, other elements as JSON text: ["a", 1] is stored as the
    // texts a and 1.
    for (const auto& e : decoded) items.push_back(e.is_string() ? e.get<std::string>() : e.dump());
    store_->setStringList(key, std::move(items));
    return true;
}

// The key is held by value because it is read again after the first wait.
Task<void> UserPrefStore::markLocalChange(std::string key, std::int64_t at) {
    UserPrefMeta meta = co_await metaFor(key);
    if (meta.syncStatus != SyncStatus::conflict) meta.syncStatus = SyncStatus::pending;
    meta.updatedAt = at;
    co_await writeMeta(key, meta);
    notify(UserPrefChange::localChanged);
}

Task<void> UserPrefStore::markMetasApplied() {
    for (auto key : kSyncedPreferenceKeys) {
        auto meta = readMeta(key);
        if (!meta) continue;
        meta->syncStatus = SyncStatus::applied;
        // A list the service had never seen went up at version 0, the version it now holds.
        if (meta->version < 0) meta->version = 0;
        co_await writeMeta(key, *meta);
    }
}

void UserPrefStore::notify(UserPrefChange change) {
    // The posted call may run after the store is gone. It captures no `this`, just a weak
    // reference to alive_ and its own copy of the controller, and drops the change once alive_ has
    // expired.
    EventLoop::instance().post([alive = std::weak_ptr<bool>(alive_), controller = changes_, change]() mutable {
        if (alive.lock()) controller.add(change);
    });
}

}  // namespace ksv
