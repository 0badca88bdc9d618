/*
 * Holds preferences in memory and merges local changes into a JSON file shared between processes.
 * A change updates the live values and a set of unsaved changes, then joins one flush at the end
 * of the loop's turn, which settles the futures handed out. Flushing locks the file, reads it
 * again, applies the unsaved changes and replaces it; if that fails, the changes return to the
 * unsaved set. Reloading goes the other way, laying unsaved changes over what the file holds and
 * announcing the keys that differ.
 */
#include "platform/preference_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/directories.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The cases follow the order of types in PreferenceStore::Value; reordering that variant means
// reordering these names.
const char* kindName(const PreferenceStore::Value& v) {
    switch (v.index()) {
        case 0: return "bool";
        case 1: return "int";
        case 2: return "double";
        case 3: return "String";
        default: return "List<String>";
    }
}

// Integers stay integers and reals stay reals, with no conversion between them. Null, objects and
// lists holding anything but texts yield none, while an empty array is an empty list.
std::optional<PreferenceStore::Value> fromJson(const json& j) {
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number_integer()) {
        // JSON can hold unsigned integers that do not fit the store's signed type:
        // 9223372036854775808 is one too large and would turn negative if converted.
        if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return j.get<std::int64_t>();
    }
    if (j.is_number_float()) return j.get<double>();
    if (j.is_string()) return j.get<std::string>();
    if (j.is_array()) {
        PreferenceStore::StringList list;
        for (const auto& e : j) {
            if (!e.is_string()) return std::nullopt;
            list.push_back(e.get<std::string>());
        }
        return list;
    }
    return std::nullopt;
}

json toJson(const PreferenceStore::Value& v) {
    return std::visit([](const auto& x) -> json { return json(x); }, v);
}

// Holds an exclusive lock on the store's lock file for the life of the object. A separate lock
// file survives the rename that replaces the data file.
class FileLock {
public:
    explicit FileLock(const fs::path& lockFile) {
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::runtime_error("Cannot open " + lockFile.string() + ": " + std::strerror(errno));
        // Blocks until the other holder lets go. A signal can interrupt the wait, which is no
        // failure, so it is tried again.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // Saved first, because closing the descriptor may overwrite errno before the
                // message is built.
                int e = errno;
                ::close(fd_);
                throw std::runtime_error("Cannot lock " + lockFile.string() + ": " + std::strerror(e));
            }
        }
    }
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    // A copy would unlock and close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

fs::path lockPath(const fs::path& file) { return fs::path(file.string() + ".lock"); }

// Reads the file as a JSON object. nullopt for a missing file; throws for a damaged one.
std::optional<json> readRaw(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    // An empty file counts as an empty store; handed to the parser it would be reported as
    // damaged.
    if (text.empty()) return json::object();
    json j = json::parse(text);  // throws parse_error
    if (!j.is_object()) throw std::runtime_error("the file does not hold a JSON object");
    return j;
}

void writeAtomically(const fs::path& file, const std::string& text) {
    // The temporary file sits beside the target, since rename is atomic only within one file
    // system. The process id keeps two processes from sharing a name.
    fs::path tmp = file.string() + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Cannot write " + tmp.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        // One write may take only part of the text, so the loop continues from the count reached
        // so far.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("Cannot write " + tmp.string() + ": " + std::strerror(e));
        }
        done += static_cast<std::size_t>(n);
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the real
    // name on a file whose data was never stored.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot sync " + tmp.string() + ": " + std::strerror(e));
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot replace " + file.string() + ": " + std::strerror(e));
    }
    // Syncing the directory makes the rename itself last through a power loss. The new file is
    // already in place, so failing to open the directory is not treated as an error.
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

fs::path PreferenceStore::defaultPath() { return dirs::data() / "shared_preferences.json"; }

PreferenceStore::PreferenceStore(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    // Read without the lock: writers replace the file by rename, so a reader gets either the whole
    // old file or the whole new one.
    values_ = readFile(true);
}

PreferenceStore::~PreferenceStore() {
    *alive_ = false;
    // A destructor must not let an exception out, so a failed last flush is only logged.
    if (!dirty_.empty()) {
        try {
            flushNow();
        } catch (const std::exception& e) {
            Logger::instance().error("Preference store: last flush failed", e.what());
        }
    }
}

// Both modes log a damaged file and return an empty map. Moving it aside also sets loadProblem_
// and frees the name, so the next flush starts a new file.
std::map<std::string, PreferenceStore::Value, std::less<>> PreferenceStore::readFile(bool moveDamagedAside) {
    std::map<std::string, Value, std::less<>> out;
    std::optional<json> raw;
    try {
        raw = readRaw(file_);
    } catch (const std::exception& e) {
        // Keep the damaged file for the user instead of emptying it on the next flush.
        std::string problem = "The preference file " + file_.string() + " is damaged (" + e.what() + ")";
        if (moveDamagedAside) {
            fs::path aside = file_.string() + ".damaged-" + std::to_string(toEpochMs(EventLoop::instance().now()));
            std::error_code ec;
            fs::rename(file_, aside, ec);
            problem += ec ? "; it could not be moved aside" : "; it was kept as " + aside.string();
            loadProblem_ = problem;
        }
        Logger::instance().error(problem);
        return out;
    }
    if (!raw) return out;
    for (auto& [key, value] : raw->items()) {
        // A skipped key is missing from memory only. It stays in the file, because a flush edits
        // the JSON it reads from disk instead of writing out the map.
        if (auto v = fromJson(value)) out.emplace(key, std::move(*v));
        else Logger::instance().warning("Preference \"" + key + "\" has an unsupported value and is ignored");
    }
    return out;
}

// An absent key gives none, but a key of another kind throws. Numbers are not converted either:
// getDouble on a key stored as the integer 3 throws PreferenceKindError.
template <typename T>
std::optional<T> PreferenceStore::typed(std::string_view key, const char* kind) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    throw PreferenceKindError("Preference \"" + std::string(key) + "\" holds a " + kindName(it->second) +
                              ", not a " + kind);
}

std::optional<std::string> PreferenceStore::getString(std::string_view key) const { return typed<std::string>(key, "String"); }
std::optional<bool> PreferenceStore::getBool(std::string_view key) const { return typed<bool>(key, "bool"); }
std::optional<std::int64_t> PreferenceStore::getInt(std::string_view key) const { return typed<std::int64_t>(key, "int"); }
std::optional<double> PreferenceStore::getDouble(std::string_view key) const { return typed<double>(key, "double"); }
std::optional<PreferenceStore::StringList> PreferenceStore::getStringList(std::string_view key) const {
    return typed<StringList>(key, "List<String>");
}

std::optional<PreferenceStore::Value> PreferenceStore::get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool PreferenceStore::containsKey(std::string_view key) const { return values_.contains(key); }

std::vector<std::string> PreferenceStore::keys() const {
    std::vector<std::string> out;
    for (auto& [k, v] : values_) out.push_back(k);
    return out;
}

Future<void> PreferenceStore::setString(std::string_view key, std::string value) { return change(key, Value(std::move(value))); }
Future<void> PreferenceStore::setBool(std::string_view key, bool value) { return change(key, Value(value)); }
Future<void> PreferenceStore::setInt(std::string_view key, std::int64_t value) { return change(key, Value(value)); }
Future<void> PreferenceStore::setDouble(std::string_view key, double value) { return change(key, Value(value)); }
Future<void> PreferenceStore::setStringList(std::string_view key, StringList value) { return change(key, Value(std::move(value))); }
Future<void> PreferenceStore::set(std::string_view key, Value value) { return change(key, std::move(value)); }
Future<void> PreferenceStore::remove(std::string_view key) { return change(key, std::nullopt); }

Future<void> PreferenceStore::change(std::string_view key, std::optional<Value> value) {
    std::string k(key);
    if (value) values_[k] = *value;
    else values_.erase(k);
    // A removal is remembered as an empty optional, since merely forgetting the key would let the
    // copy on disk survive the merge. Repeated changes to a key within one turn collapse into the
    // last.
    dirty_[k] = std::move(value);
    Completer<void> c;
    waiting_.push_back(c);
    scheduleFlush();
    // Announced after the maps are updated, so a listener that reads the key gets the new value.
    changes_.add(k);
    return c.future();
}

Future<void> PreferenceStore::flushed() {
    Completer<void> c;
    // Completes at once only when nothing is unsaved and nobody is waiting; otherwise it joins the
    // next flush.
    if (dirty_.empty() && waiting_.empty()) {
        c.complete();
    } else {
        waiting_.push_back(c);
        scheduleFlush();
    }
    return c.future();
}

void PreferenceStore::scheduleFlush() {
    // However many changes a turn makes, one flush is posted for them.
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    EventLoop::instance().postEndOfTurn([this, alive] {
        // The store may be destroyed before this runs, so the shared flag is checked before any
        // member is touched.
        auto a = alive.lock();
        if (!a || !*a) return;
        // Cleared before flushing, so a change made while waiters are being completed can schedule
        // a flush of its own.
        flushScheduled_ = false;
        flushPending();
    });
}

void PreferenceStore::flushPending() {
    // Taken out first, so a waiter added during completion belongs to the next flush and does not
    // disturb this loop.
    auto waiters = std::move(waiting_);
    waiting_.clear();
    try {
        flushNow();
        for (auto& w : waiters) w.complete();
    } catch (const std::exception& e) {
        Logger::instance().error("Preference store: writing " + file_.string() + " failed", e.what());
        auto error = std::current_exception();
        // The waiters learn of the failure, yet their changes stay unsaved in memory and go out
        // with the next flush.
        for (auto& w : waiters) w.completeError(error);
    }
}

void PreferenceStore::flushNow() {
    if (dirty_.empty()) return;
    auto changes = std::move(dirty_);
    dirty_.clear();
    try {
        // Held from the read to the rename, so no other store can write in between. If the disk
        // holds a=1, b=3 and only a=5 is unsaved here, the result is a=5, b=3.
        FileLock lock(lockPath(file_));
        // Start from what is on disk now, so keys other processes wrote since our load survive.
        json onDisk = json::object();
        try {
            if (auto raw = readRaw(file_)) onDisk = std::move(*raw);
        } catch (const std::exception& e) {
            fs::path aside = file_.string() + ".damaged-" + std::to_string(toEpochMs(EventLoop::instance().now()));
            std::error_code ec;
            fs::rename(file_, aside, ec);
            Logger::instance().error("The preference file " + file_.string() + " was damaged; kept as " + aside.string(),
                                     e.what());
            // A damaged file offers nothing to merge with, so the full set of values in memory
            // becomes the base.
            for (auto& [k, v] : values_) onDisk[k] = toJson(v);
        }
        for (auto& [k, v] : changes) {
            if (v) onDisk[k] = toJson(*v);
            else onDisk.erase(k);
        }
        // Text that is not valid UTF-8 gets replacement characters; by default the library would
        // throw and block the whole flush.
        writeAtomically(file_, onDisk.dump(2, ' ', false, json::error_handler_t::replace));
    } catch (...) {
        // Keep the changes for the next flush; newer changes made meanwhile win.
        for (auto& [k, v] : changes) dirty_.try_emplace(k, std::move(v));
        throw;
    }
}

void PreferenceStore::reload() {
    std::map<std::string, Value, std::less<>> fresh;
    {
        // The lock is released at the end of this block, before listeners are told of changes and
        // perhaps flush themselves.
        FileLock lock(lockPath(file_));
        fresh = readFile(false);
    }
    for (auto& [k, v] : dirty_) {
        if (v) fresh[k] = *v;
        else fresh.erase(k);
    }
    std::vector<std::string> changed;
    // Two passes find the differences: this one new or altered keys, the next one vanished keys.
    // Going from a=1, b=2 to a=1, c=3 reports c, then b.
    for (auto& [k, v] : fresh) {
        auto it = values_.find(k);
        if (it == values_.end() || !(it->second == v)) changed.push_back(k);
    }
    for (auto& [k, v] : values_)
        if (!fresh.contains(k)) changed.push_back(k);
    // Replaced before the announcements, so listeners read the reloaded values.
    values_ = std::move(fresh);
    for (auto& k : changed) changes_.add(k);
}

}  // namespace ksv
