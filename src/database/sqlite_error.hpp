// Failures reported by SQLite: the message, SQLite's primary and extended result codes and the
// statement that failed, so a log shows which call it was. The message is what users see
// ("UNIQUE constraint failed: devices.app_id"), except where the file refused a write (read-only,
// in use by another program, disk full): then it is the program's own text naming the file, and
// SQLite's words stay in sqliteMessage() for the log.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/errors.hpp"

namespace ksv {

// Why the database file did not take a write.
enum class WriteRefusal { readOnly, readOnlyFolder, inUse, diskFull };

// The refusal a SQLite result code (primary or extended) stands for, none for every other failure.
std::optional<WriteRefusal> writeRefusalOf(int sqliteCode);

// The program's text for a refused write to `fileName`, in the current language.
std::string writeRefusalText(WriteRefusal refusal, std::string_view fileName);

class SqliteError : public std::runtime_error, public LogDetail {
public:
    // `fileName` names the database in the program's texts; empty: "kestrova.db".
    SqliteError(const std::string& message, int code, int extendedCode, std::string sql = {},
                std::string_view fileName = {});
    int code() const { return code_; }
    int extendedCode() const { return extendedCode_; }
    const std::string& sql() const { return sql_; }
    // SQLite's own words, whatever what() says.
    const std::string& sqliteMessage() const { return sqliteMessage_; }
    std::optional<WriteRefusal> refusal() const { return writeRefusalOf(extendedCode_ ? extendedCode_ : code_); }
    std::string logDetail() const override;
    // Refused writes of one kind share a key: their cause lasts, the log tells it once.
    std::string repeatKey() const override;

private:
    int code_;
    int extendedCode_;
    std::string sql_;
    std::string sqliteMessage_;
};

}  // namespace ksv
