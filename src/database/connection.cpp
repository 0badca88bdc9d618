/*
 * Wraps one SQLite handle so that callers can run SQL, reuse prepared statements and learn which
 * tables changed. prepare looks the text up in cache_, or takes the entry remembered in a slot,
 * and hands out a Statement; a second use while the first is still reading gets a statement of its
 * own. While SQL runs, the update hook gathers (table, op) pairs in seen_, and statementFinished
 * passes them to the sink on success and empties the list either way.
 */
#include "database/connection.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>

#include "model/number_text.hpp"
#include "platform/logger.hpp"

namespace ksv {

// Renders a value as an SQL literal. Quotes inside a text are doubled, so it's becomes 'it''s',
// and a blob is written as two hex digits per byte, high half first, so the bytes 1 and 175 become
// x'01af'.
std::string sqlValueText(const SqlValue& v) {
    struct Visit {
        std::string operator()(SqlNull) const { return "NULL"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return doubleText(d); }
        std::string operator()(const std::string& s) const {
            std::string out = "'";
            for (char c : s) {
                if (c == '\'') out += '\'';
                out += c;
            }
            return out + "'";
        }
        std::string operator()(const Blob& b) const {
            static const char* digits = "0123456789abcdef";
            std::string out = "x'";
            for (auto byte : b) {
                out += digits[byte >> 4];
                out += digits[byte & 15];
            }
            return out + "'";
        }
    };
    return std::visit(Visit{}, v);
}

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& path, OpenMode mode) {
    sqlite3* db = nullptr;
    // A connection is only ever used on the thread that opened it (the loop's, or the bulk
    // worker's own), so SQLite need not lock it around every step and column read.
    const int flags = (mode == OpenMode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so the message and code are read
        // from it before it is closed; without a handle the text comes from rc alone.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int ext = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw SqliteError(message, rc & 0xff, ext, {}, path.filename().string());
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Connection>(new Connection(db, path));
}

namespace {
// Ids start at 1, so a fresh StatementSlot, whose connectionId is 0, matches no connection.
// Numbers are not handed out twice, so a slot filled by a closed connection is not taken as valid
// either.
std::atomic<std::uint64_t> nextConnectionId{1};
}  // namespace

Connection::Connection(sqlite3* db, std::filesystem::path path)
    : db_(db), id_(nextConnectionId.fetch_add(1)), path_(std::move(path)) {
    sqlite3_update_hook(db_, &Connection::updateHook, this);
}

// Cached statements are finalized first because sqlite3_close refuses while one is open. If
// another is still open, sqlite3_close_v2 lets SQLite free the handle once the last one is
// finalized.
Connection::~Connection() {
    for (auto& [sql, c] : cache_) sqlite3_finalize(c->stmt);
    cache_.clear();
    if (sqlite3_close(db_) != SQLITE_OK) {
        Logger::instance().warning("A database statement was still open when its connection closed");
        sqlite3_close_v2(db_);
    }
}

bool Connection::readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

bool Connection::folderWritable() const {
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    return ::access(folder.c_str(), W_OK) == 0;
}

// Call it directly after the failing call, since the next SQLite call on this handle can replace
// the message. The low byte of rc is the primary code: 2067 (unique constraint) & 0xff gives 19
// (constraint).
void Connection::raise(int rc, std::string_view sql) const {
    const int ext = sqlite3_extended_errcode(db_);
    throw SqliteError(sqlite3_errmsg(db_), rc & 0xff, ext ? ext : rc, std::string(sql), fileName());
}

void Connection::exec(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a view does not promise.
    std::string text(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        // Changes noted before the failure must not be reported with the next statement.
        seenUsed_ = 0;
        throw SqliteError(message, rc & 0xff, sqlite3_extended_errcode(db_), text, fileName());
    }
    statementFinished(true);
}

CachedStatement& Connection::cachedEntry(std::string_view sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        auto entry = std::make_unique<CachedStatement>();
        entry->sql = std::string(sql);
        const int rc = sqlite3_prepare_v3(db_, entry->sql.data(), static_cast<int>(entry->sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &entry->stmt, nullptr);
        if (rc != SQLITE_OK) raise(rc, sql);
        entry->shapeId = nextShape_++;
        entry->parameterCount = sqlite3_bind_parameter_count(entry->stmt);
        entry->boundIn.assign(static_cast<std::size_t>(entry->parameterCount), 0);
        it = cache_.emplace(entry->sql, std::move(entry)).first;
    }
    return *it->second;
}

Statement Connection::fromEntry(CachedStatement& c, std::string_view sql) {
    if (!c.inUse) {
        c.inUse = true;
        return Statement(*this, c.stmt, &c);
    }
    // The cached one is being read by an enclosing loop: this use gets its own.
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) raise(rc, sql);
    return Statement(*this, stmt, nullptr);
}

Statement Connection::prepare(std::string_view sql) { return fromEntry(cachedEntry(sql), sql); }

// A hit does not compare the text, so one slot must serve one SQL text only.
Statement Connection::prepare(std::string_view sql, StatementSlot& slot) {
    if (slot.connectionId != id_ || !slot.entry) {
        slot.entry = &cachedEntry(sql);
        slot.connectionId = id_;
    }
    return fromEntry(*slot.entry, sql);
}

// Reads the first column of the first row: no row is an error, while NULL or another non-integer
// gives 0.
std::int64_t Connection::queryInteger(std::string_view sql) {
    Statement s = prepare(sql);
    if (!s.step()) throw SqliteError("No result from " + std::string(sql), SQLITE_ERROR, SQLITE_ERROR, std::string(sql));
    const SqlCell c = s.cell(0);
    return c.type == SqlType::integer ? c.integer : 0;
}

std::string Connection::queryText(std::string_view sql) {
    Statement s = prepare(sql);
    if (!s.step()) throw SqliteError("No result from " + std::string(sql), SQLITE_ERROR, SQLITE_ERROR, std::string(sql));
    return std::string(s.cell(0).bytes);
}

std::int64_t Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }
bool Connection::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

void Connection::setStatementObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
    if (observer_)
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &Connection::traceHook, this);
    else
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
}

int Connection::traceHook(unsigned type, void* self, void* p, void* x) {
    auto* c = static_cast<Connection*>(self);
    if (type != SQLITE_TRACE_STMT || !c->observer_) return 0;
    const char* text = static_cast<const char*>(x);
    // Statements run by triggers arrive as "-- comment"; the observer wants what was prepared.
    if (text && text[0] == '-' && text[1] == '-') return 0;
    // sqlite3_sql gives the text as prepared, with its placeholders rather than the bound values.
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
    c->observer_(sql ? sql : "");
    return 0;
}

// Runs in the middle of a statement, where SQLite forbids using the connection, so it only takes
// notes. Inserting 500 rows into one table leaves a single entry, because the search over the
// entries in use finds the first one.
void Connection::updateHook(void* self, int op, const char*, const char* table, long long) {
    auto* c = static_cast<Connection*>(self);
    const int kind = op == SQLITE_INSERT ? 0 : op == SQLITE_UPDATE ? 1 : 2;
    for (std::size_t i = 0; i < c->seenUsed_; ++i)
        if (c->seen_[i].op == kind && c->seen_[i].table == table) return;
    // Called for every row written: reuse the entries of earlier statements, not new texts.
    if (c->seenUsed_ < c->seen_.size()) {
        c->seen_[c->seenUsed_].table.assign(table);
        c->seen_[c->seenUsed_].op = kind;
    } else {
        c->seen_.push_back({table, kind});
    }
    ++c->seenUsed_;
}

void Connection::statementFinished(bool ok) {
    if (ok && sink_)
        for (std::size_t i = 0; i < seenUsed_; ++i) sink_->statementChanged(seen_[i].table, seen_[i].op);
    seenUsed_ = 0;
}

}  // namespace ksv
