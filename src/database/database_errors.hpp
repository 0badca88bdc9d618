// The failures of the database layer beyond SQLite's own (SqliteError): a write refused before
// any SQL ran, a stored row that cannot be read, a file that cannot be opened or brought to the
// current schema, and a missing documents directory.
#pragma once

#include <stdexcept>
#include <string>

namespace ksv {

// A companion or row that cannot be written: "Sorry, <value> cannot be used for that because: ..."
class InvalidDataError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A stored value that does not fit its column (NULL where none is allowed, text in an integer
// column, ...). The row is not read; nothing is changed.
class RowReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database file could not be opened, created or upgraded; the text says why and what state
// the file was left in.
class DatabaseOpenError : public std::runtime_error {
public:
    explicit DatabaseOpenError(const std::string& message, int sqliteCode = 0, bool newerSchema = false,
                               bool folderUnwritable = false)
        : std::runtime_error(message), sqliteCode_(sqliteCode), newerSchema_(newerSchema),
          folderUnwritable_(folderUnwritable) {}
    // SQLite's extended result code when SQLite refused, else 0.
    int sqliteCode() const { return sqliteCode_; }
    // The file is a database of a schema version this program cannot read.
    bool newerSchema() const { return newerSchema_; }
    // The file's folder took no writes when the opening failed (asked of the folder itself, since
    // SQLite's code does not always say so).
    bool folderUnwritable() const { return folderUnwritable_; }

private:
    int sqliteCode_;
    bool newerSchema_;
    bool folderUnwritable_;
};

// No documents directory could be found or made for the database file.
class MissingDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ksv
