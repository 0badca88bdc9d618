// One open SQLite database handle. It owns the handle and the cache of prepared statements,
// reports the rows each statement changes to a sink (through SQLite's update hook, which the
// transaction layer backs with explicit reports), and can tell an observer every statement it
// runs. Used only on the thread that opened it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/sql_value.hpp"
#include "database/sqlite_error.hpp"
#include "database/statement.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace ksv {

// Receives the tables that committed-or-pending statements changed.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    // op: 0 insert, 1 update, 2 delete. Called once per statement that changed rows of `table`.
    virtual void statementChanged(std::string_view table, int op) = 0;
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct CachedStatement {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
    std::uint64_t shapeId = 0;
    bool namesBuilt = false;
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> names;
    // Bindings outlive a use (they are re-bound, not cleared, on release): the use each parameter
    // was last bound in, so the first step of a use can set the ones it left unbound to NULL.
    int parameterCount = 0;
    std::uint32_t use = 0;
    std::vector<std::uint32_t> boundIn;
};

// Where a caller that runs one SQL text many times keeps its cached statement, so that each run
// skips hashing the text. Valid only for the connection it was filled by.
struct StatementSlot {
    std::uint64_t connectionId = 0;
    CachedStatement* entry = nullptr;
};

class Connection {
public:
    enum class OpenMode { readWrite, readOnly };
    // Opens (and in readWrite, creates when missing) the file. SqliteError when SQLite cannot.
    // SQLite itself falls back to reading only when the file cannot be written: readOnly().
    static std::unique_ptr<Connection> open(const std::filesystem::path& path, OpenMode mode = OpenMode::readWrite);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs SQL text without parameters (one or more statements: schema, pragmas).
    void exec(std::string_view sql);
    // A statement from the cache (prepared once per SQL text); a fresh one when the cached one is
    // still in use by an enclosing read.
    Statement prepare(std::string_view sql);
    // The same, through the slot that remembers this text's cache entry on this connection.
    Statement prepare(std::string_view sql, StatementSlot& slot);
    // The single integer a statement such as "PRAGMA user_version" gives.
    std::int64_t queryInteger(std::string_view sql);
    std::string queryText(std::string_view sql);

    std::int64_t lastInsertRowid() const;
    std::int64_t changes() const;
    bool autocommit() const;

    // Where row changes go; none drops them.
    void setChangeSink(ChangeSink* sink) { sink_ = sink; }
    void setStatementObserver(std::function<void(std::string_view)> observer);

    sqlite3* handle() const { return db_; }
    const std::filesystem::path& path() const { return path_; }
    std::string fileName() const { return path_.filename().string(); }
    // The main database takes no writes on this connection.
    bool readOnly() const;
    // The journal and the write-ahead log are files beside the database: a folder that cannot
    // be written makes every write fail, however writable the file is.
    bool folderWritable() const;

    // Raises the last error of this handle as SqliteError.
    [[noreturn]] void raise(int rc, std::string_view sql) const;

private:
    friend class Statement;
    Connection(sqlite3* db, std::filesystem::path path);
    void statementFinished(bool ok);
    static void updateHook(void* self, int op, const char* dbName, const char* table, long long rowid);
    static int traceHook(unsigned type, void* self, void* p, void* x);

    CachedStatement& cachedEntry(std::string_view sql);
    Statement fromEntry(CachedStatement& entry, std::string_view sql);

    sqlite3* db_;
    std::uint64_t id_;
    std::filesystem::path path_;
    std::unordered_map<std::string, std::unique_ptr<CachedStatement>, StringHash, std::equal_to<>> cache_;
    std::uint64_t nextShape_ = 1;
    ChangeSink* sink_ = nullptr;
    // Changes seen by the update hook during the running statement, one entry per (table, op).
    struct Seen {
        std::string table;
        int op;
    };
    std::vector<Seen> seen_;
    std::size_t seenUsed_ = 0;  // entries of seen_ in use; the rest keep their texts' storage
    std::function<void(std::string_view)> observer_;
};

}  // namespace ksv
