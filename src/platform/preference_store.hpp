// The key-value preference store: one JSON file in the program's data directory holding texts,
// flags, integers, reals and lists of texts.
//
// Reads answer from memory at once. Writes and removals change memory at once and are flushed
// together at the end of the loop's turn; the returned future completes when that flush is on
// disk. A flush re-reads the file under a lock and applies only this process's changed keys, so
// two program windows (two processes) writing different keys both keep theirs; the file is
// replaced atomically (temp file, fsync, rename).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/async.hpp"
#include "platform/stream.hpp"

namespace ksv {

// A key read as another kind than it holds.
class PreferenceKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PreferenceStore {
public:
    using StringList = std::vector<std::string>;
    using Value = std::variant<bool, std::int64_t, double, std::string, StringList>;

    // Loads the file (a missing file is an empty store). A damaged file is renamed aside, logged
    // and reported by loadProblem(); the store then starts empty.
    explicit PreferenceStore(std::filesystem::path file);
    ~PreferenceStore();  // flushes what is still pending
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // dirs::data() / "shared_preferences.json"
    static std::filesystem::path defaultPath();

    std::optional<std::string> getString(std::string_view key) const;
    std::optional<bool> getBool(std::string_view key) const;
    std::optional<std::int64_t> getInt(std::string_view key) const;
    std::optional<double> getDouble(std::string_view key) const;
    std::optional<StringList> getStringList(std::string_view key) const;
    std::optional<Value> get(std::string_view key) const;
    bool containsKey(std::string_view key) const;
    std::vector<std::string> keys() const;

    Future<void> setString(std::string_view key, std::string value);
    Future<void> setBool(std::string_view key, bool value);
    Future<void> setInt(std::string_view key, std::int64_t value);
    Future<void> setDouble(std::string_view key, double value);
    Future<void> setStringList(std::string_view key, StringList value);
    Future<void> set(std::string_view key, Value value);
    Future<void> remove(std::string_view key);

    // Re-reads the file; keys this process changed but has not flushed yet keep their new value.
    void reload();
    // Writes everything pending now (the last flush before exit). Throws on failure.
    void flushNow();
    // Completes when everything written so far is on disk.
    Future<void> flushed();
    bool hasPendingWrites() const { return !dirty_.empty(); }

    // The key of every change, local or found by reload().
    Stream<std::string> changes() const { return changes_.stream(); }
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    const std::filesystem::path& path() const { return file_; }

private:
    template <typename T>
    std::optional<T> typed(std::string_view key, const char* kind) const;
    Future<void> change(std::string_view key, std::optional<Value> value);
    void scheduleFlush();
    void flushPending();
    std::map<std::string, Value, std::less<>> readFile(bool moveDamagedAside);

    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
    std::map<std::string, std::optional<Value>, std::less<>> dirty_;  // nullopt: removed
    std::vector<Completer<void>> waiting_;
    bool flushScheduled_ = false;
    std::optional<std::string> loadProblem_;
    StreamController<std::string> changes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
