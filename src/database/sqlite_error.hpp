// Failures reported by SQLite: the message SQLite gives, its primary and extended result codes and
// the statement that failed, so a log shows which call it was. The message is what users see
// ("UNIQUE constraint failed: devices.app_id").
#pragma once

#include <stdexcept>
#include <string>

namespace ksv {

class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string& message, int code, int extendedCode, std::string sql = {})
        : std::runtime_error(message), code_(code), extendedCode_(extendedCode), sql_(std::move(sql)) {}
    int code() const { return code_; }
    int extendedCode() const { return extendedCode_; }
    const std::string& sql() const { return sql_; }

private:
    int code_;
    int extendedCode_;
    std::string sql_;
};

}  // namespace ksv
