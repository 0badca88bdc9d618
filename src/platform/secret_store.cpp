/*
 * Implements the secret store twice: as a map in memory and as the desktop keyring, reached
 * through libsecret's asynchronous calls. Each keyring operation builds an attribute table, starts
 * one libsecret call with a heap-allocated outcome, and suspends on that outcome's future until
 * the callback completes it with a result or a SecretStoreError. The operations are lazy tasks, so
 * nothing is looked up or changed until a task is awaited or started.
 */
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include "platform/async.hpp"

namespace ksv {

SecretStoreError::SecretStoreError(std::string detail) : std::runtime_error(kMessage), detail_(std::move(detail)) {}

Task<std::optional<std::string>> MemorySecretStore::read(std::string name) {
    // Runs inside the coroutine body, so the throw is held in the task and reaches whoever awaits
    // it, not the code that merely created the task.
    checkAvailable();
    auto it = items_.find(name);
    if (it == items_.end()) co_return std::nullopt;
    co_return it->second;
}

Task<void> MemorySecretStore::write(std::string name, std::string value) {
    checkAvailable();
    items_[name] = std::move(value);
    co_return;
}

Task<void> MemorySecretStore::remove(std::string name) {
    checkAvailable();
    items_.erase(name);
    co_return;
}

void MemorySecretStore::checkAvailable() const {
    if (failing_) throw SecretStoreError("the in-memory store is set to fail");
}

namespace {

// Static, so the pointer stays valid while asynchronous calls are pending. The null entry ends the
// attribute list. With SECRET_SCHEMA_NONE libsecret also matches on the schema name, so changing
// that name would hide items already stored.
const SecretSchema* keyringSecretSchema() {
    static const SecretSchema schema = {
        "app.kestrova.Secret",
        SECRET_SCHEMA_NONE,
        {{"profile", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// What one libsecret call reports back to the loop. Shared with the callback, so a frame that is
// destroyed while the keyring works leaves the callback something to write into.
struct KeyringCallOutcome {
    Completer<std::optional<std::string>> done;
};

// The table owns duplicated keys and values and frees them with g_free; the caller owns the table
// and must unref it.
GHashTable* keyringAttributes(const std::string& profile, const std::string& name) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("profile"), g_strdup(profile.c_str()));
    g_hash_table_insert(attributes, g_strdup("name"), g_strdup(name.c_str()));
    return attributes;
}

// Takes ownership of `error`, so the message is copied out before the free. A null error is
// accepted, for a store that reports false without a reason.
void failKeyringCall(KeyringCallOutcome& outcome, GError* error) {
    std::string detail = error ? error->message : "unknown keyring failure";
    if (error) g_error_free(error);
    outcome.done.completeError(SecretStoreError(std::move(detail)));
}

// Calls share only profile_, and each has its own outcome, so several can be pending at once.
// profile_ is read before the body suspends, so the store must live until the task has started,
// but is not touched after that.
class KeyringSecretStore final : public SecretStore {
public:
    explicit KeyringSecretStore(std::string profile) : profile_(std::move(profile)) {}

    Task<std::optional<std::string>> read(std::string name) override {
        // C user data is a single raw pointer, so the callback's shared reference is boxed on the
        // heap; the callback puts the box in a unique_ptr, which frees it on every return path.
        auto* outcome = new std::shared_ptr<KeyringCallOutcome>(std::make_shared<KeyringCallOutcome>());
        // Taken before the call starts: the callback frees the box, so the frame waits on the
        // future and must not go through `outcome` afterwards.
        auto future = (*outcome)->done.future();
        GHashTable* attributes = keyringAttributes(profile_, name);
        secret_password_lookupv(
            keyringSecretSchema(), attributes, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<KeyringCallOutcome>> o(static_cast<std::shared_ptr<KeyringCallOutcome>*>(data));
                GError* error = nullptr;
                // Read as bytes: a value holding a NUL comes back whole, not cut at it.
                SecretValue* value = secret_password_lookup_binary_finish(result, &error);
                if (error) return failKeyringCall(**o, error);
                // No value and no error means no such item. A stored empty value takes the path
                // below instead and comes back as a string of length 0.
                if (!value) return (*o)->done.complete(std::optional<std::string>());
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // Copied before the unref, because the bytes belong to `value`.
                std::string text(bytes ? bytes : "", bytes ? length : 0);
                secret_value_unref(value);
                (*o)->done.complete(std::optional<std::string>(std::move(text)));
            },
            outcome);
        // Released before suspending: a frame destroyed at the co_await would never reach a later
        // unref.
        g_hash_table_unref(attributes);
        co_return co_await future;
    }

    Task<void> write(std::string name, std::string value) override {
        auto* outcome = new std::shared_ptr<KeyringCallOutcome>(std::make_shared<KeyringCallOutcome>());
        auto future = (*outcome)->done.future();
        GHashTable* attributes = keyringAttributes(profile_, name);
        // Only for display in keyring tools; lookups go by the attributes.
        const std::string label = "Kestrova " + name;
        // Stored with its length, so a NUL inside cannot cut the value short.
        SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        secret_password_storev_binary(
            keyringSecretSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<KeyringCallOutcome>> o(static_cast<std::shared_ptr<KeyringCallOutcome>*>(data));
                GError* error = nullptr;
                const gboolean stored = secret_password_store_finish(result, &error);
                // A false result is a failure even without an error, and then gets the fallback
                // text.
                if (error || !stored) return failKeyringCall(**o, error);
                (*o)->done.complete(std::optional<std::string>());
            },
            outcome);
        secret_value_unref(secret);
        g_hash_table_unref(attributes);
        // The outcome type is shared with read, so success arrives as an empty optional, which is
        // dropped here.
        co_await future;
    }

    Task<void> remove(std::string name) override {
        auto* outcome = new std::shared_ptr<KeyringCallOutcome>(std::make_shared<KeyringCallOutcome>());
        auto future = (*outcome)->done.future();
        GHashTable* attributes = keyringAttributes(profile_, name);
        secret_password_clearv(
            keyringSecretSchema(), attributes, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<KeyringCallOutcome>> o(static_cast<std::shared_ptr<KeyringCallOutcome>*>(data));
                GError* error = nullptr;
                secret_password_clear_finish(result, &error);  // false without error: nothing was stored
                if (error) return failKeyringCall(**o, error);
                (*o)->done.complete(std::optional<std::string>());
            },
            outcome);
        g_hash_table_unref(attributes);
        co_await future;
    }

private:
    std::string profile_;
};

}  // namespace

// Building the store does not contact the keyring, so an unusable one shows only when an operation
// runs.
std::shared_ptr<SecretStore> makeKeyringSecretStore(std::string profile) {
    return std::make_shared<KeyringSecretStore>(std::move(profile));
}

}  // namespace ksv
