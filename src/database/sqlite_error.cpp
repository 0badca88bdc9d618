/*
 * Turns a failed SQLite call into an exception whose text depends on the result code. A code that
 * means a refused write is sorted into a WriteRefusal, which selects the translated user text and
 * the key for repeated log entries; any other code keeps SQLite's message. The original message,
 * the codes and the statement are stored beside the user text, so the log detail has the same form
 * in both cases.
 */
#include "database/sqlite_error.hpp"

#include <sqlite3.h>

#include "platform/texts.hpp"

namespace ksv {

std::optional<WriteRefusal> writeRefusalOf(int sqliteCode) {
    // The journal or the write-ahead log could not be made beside the file.
    if (sqliteCode == SQLITE_READONLY_DIRECTORY) return WriteRefusal::readOnlyFolder;
    // The low byte of an extended code is its primary code. SQLITE_READONLY_DIRECTORY is 1544, and
    // 1544 & 0xff is 8, plain SQLITE_READONLY, so it has to be tested before this mask or the
    // folder case would be lost.
    switch (sqliteCode & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return WriteRefusal::readOnly;
        // SQLite gives these only once the busy timeout has run out.
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return WriteRefusal::inUse;
        case SQLITE_FULL:
            return WriteRefusal::diskFull;
        default:
            return std::nullopt;
    }
}

std::string writeRefusalText(WriteRefusal refusal, std::string_view fileName) {
    const std::string name(fileName.empty() ? std::string_view("kestrova.db") : fileName);
    // The text is chosen when the exception is built, so a later change of language does not alter
    // what() of an existing error.
    switch (refusal) {
        case WriteRefusal::readOnly:
            return tr("The change was not saved: the data file " + name + " is read-only.",
                      "更改未保存：数据文件 " + name + " 是只读的。",
                      "変更は保存されませんでした: データファイル " + name + " は読み取り専用です。",
                      "El cambio no se guardó: el archivo de datos " + name + " es de solo lectura.");
        case WriteRefusal::readOnlyFolder:
            return tr("The change was not saved: the folder of the data file " + name + " cannot be written.",
                      "更改未保存：数据文件 " + name + " 所在的文件夹不可写入。",
                      "変更は保存されませんでした: データファイル " + name + " のフォルダーに書き込めません。",
                      "El cambio no se guardó: no se puede escribir en la carpeta del archivo de datos " + name + ".");
        case WriteRefusal::inUse:
            return tr("The change was not saved: another program is using the data file " + name +
                          ". Close it and try again.",
                      "更改未保存：另一个程序正在使用数据文件 " + name + "。请关闭它后重试。",
                      "変更は保存されませんでした: 別のプログラムがデータファイル " + name +
                          " を使用しています。そのプログラムを閉じてからもう一度お試しください。",
                      "El cambio no se guardó: otro programa está usando el archivo de datos " + name +
                          ". Ciérrelo e inténtelo de nuevo.");
        case WriteRefusal::diskFull:
            return tr("The change was not saved: the disk that holds " + name + " is full.",
                      "更改未保存：存放 " + name + " 的磁盘已满。",
                      "変更は保存されませんでした: " + name + " があるディスクがいっぱいです。",
                      "El cambio no se guardó: el disco que contiene " + name + " está lleno.");
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return {};
}

namespace {
std::string userText(const std::string& message, int code, std::string_view fileName) {
    // `code` is the extended code where SQLite gave one.
    if (auto refusal = writeRefusalOf(code)) return writeRefusalText(*refusal, fileName);
    return message;
}
}  // namespace

// The base class is initialised before the members, so the user text is made from the parameters.
// An extended code of 0 counts as absent and the primary code decides instead.
SqliteError::SqliteError(const std::string& message, int code, int extendedCode, std::string sql,
                         std::string_view fileName)
    : std::runtime_error(userText(message, extendedCode ? extendedCode : code, fileName)),
      code_(code),
      extendedCode_(extendedCode),
      sql_(std::move(sql)),
      sqliteMessage_(message) {}

std::string SqliteError::logDetail() const {
    // Uses SQLite's message and not what(), which may be the translated text. A failed insert
    // reads like "SQLite: UNIQUE constraint failed: devices.app_id (2067) in INSERT ...".
    std::string detail = "SQLite: " + sqliteMessage_ + " (" + std::to_string(extendedCode_) + ")";
    if (!sql_.empty()) detail += " in " + sql_;
    return detail;
}

std::string SqliteError::repeatKey() const {
    const auto kind = refusal();
    // An empty key marks a failure that is not a refused write. Otherwise the key holds the
    // enumerator's number, so inUse ends in 2; the file name is not part of it, and two files
    // refused for the same reason share a key.
    if (!kind) return {};
    return "database write refused " + std::to_string(static_cast<int>(*kind));
}

}  // namespace ksv
