// A database file that takes no writes: opened for reading only (as SQLite opens a file it may not
// write), held by another process's write, or in a folder that cannot be written. It is still read,
// the database says why it takes no writes, and a refused write speaks the program's words with
// SQLite's kept for the log.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "database/app_database.hpp"
#include "database/database_errors.hpp"
#include "database/sqlite_error.hpp"
#include "db_fixture.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

std::filesystem::path currentFile(const std::string& name) {
    const auto path = test::newDatabasePath(name);
    runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {}));
    return path;
}

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one write and gives what it threw.
SqliteError refusedWrite(AppDatabase& db) {
    try {
        runUntilComplete(db.run([](Tx& tx) { tx.execute("UPDATE devices SET name = 'changed'"); }));
    } catch (const SqliteError& e) {
        return e;
    }
    ADD_FAILURE() << "the write went through";
    return SqliteError("", 0, 0);
}

TEST(UnwritableDatabase, WriteRefusalsAreTheProgramsOwnWordsNamingTheFile) {
    struct Case {
        int code;
        std::optional<WriteRefusal> refusal;
    };
    const std::vector<Case> cases{
        {SQLITE_READONLY, WriteRefusal::readOnly},     {SQLITE_READONLY_DIRECTORY, WriteRefusal::readOnlyFolder},
        {SQLITE_READONLY_CANTINIT, WriteRefusal::readOnly}, {SQLITE_PERM, WriteRefusal::readOnly},
        {SQLITE_BUSY, WriteRefusal::inUse},             {SQLITE_BUSY_SNAPSHOT, WriteRefusal::inUse},
        {SQLITE_LOCKED, WriteRefusal::inUse},           {SQLITE_FULL, WriteRefusal::diskFull},
        {SQLITE_CONSTRAINT_UNIQUE, std::nullopt},       {SQLITE_NOTADB, std::nullopt},
        {SQLITE_ERROR, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(writeRefusalOf(c.code), c.refusal);
        const SqliteError e("SQLite's own words", c.code & 0xff, c.code, "UPDATE x", "mine.db");
        EXPECT_EQ(e.sqliteMessage(), "SQLite's own words");
        EXPECT_NE(e.logDetail().find("SQLite's own words"), std::string::npos);
        if (c.refusal) {
            EXPECT_NE(std::string(e.what()).find("mine.db"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("SQLite's own words"), std::string::npos) << e.what();
            EXPECT_FALSE(e.repeatKey().empty());
        } else {
            EXPECT_EQ(std::string(e.what()), "SQLite's own words");
            EXPECT_TRUE(e.repeatKey().empty());
        }
    }
    // One key per kind of refusal, whatever the statement: the log tells each cause once.
    EXPECT_EQ(SqliteError("a", SQLITE_BUSY, SQLITE_BUSY).repeatKey(), SqliteError("b", SQLITE_LOCKED, SQLITE_LOCKED).repeatKey());
    EXPECT_NE(SqliteError("a", SQLITE_BUSY, SQLITE_BUSY).repeatKey(), SqliteError("a", SQLITE_READONLY, SQLITE_READONLY).repeatKey());
}

TEST(UnwritableDatabase, EveryRefusalHasItsTextInEachLanguage) {
    const std::vector<std::pair<Language, std::string>> languages{
        {Language::en, "not saved"}, {Language::zh, "未保存"}, {Language::ja, "保存されませんでした"}, {Language::es, "no se guardó"}};
    for (const auto& [language, part] : languages) {
        AppLocalizations::setCurrent(language);
        for (auto refusal : {WriteRefusal::readOnly, WriteRefusal::readOnlyFolder, WriteRefusal::inUse, WriteRefusal::diskFull}) {
            const std::string text = writeRefusalText(refusal, "kestrova.db");
            EXPECT_NE(text.find(part), std::string::npos) << text;
            EXPECT_NE(text.find("kestrova.db"), std::string::npos) << text;
        }
    }
    AppLocalizations::setCurrent(Language::en);
}

TEST(UnwritableDatabase, AFileOpenedForReadingOnlyIsReadAndRefusesWritesInTheProgramsWords) {
    const auto path = currentFile("readonly");
    const std::string before = bytesOf(path);
    auto db = AppDatabase::forPath(path);
    db->openForReadingOnly();
    EXPECT_EQ(runUntilComplete(db->run([](Tx& tx) { return tx.connection().queryInteger("SELECT count(*) FROM devices"); })), 3);
    EXPECT_EQ(db->unwritable(), AppDatabase::Unwritable::file);

    const SqliteError e = refusedWrite(*db);
    EXPECT_EQ(e.refusal(), WriteRefusal::readOnly);
    EXPECT_EQ(std::string(e.what()), "The change was not saved: the data file " + path.filename().string() + " is read-only.");
    EXPECT_EQ(e.sqliteMessage(), "attempt to write a readonly database");
    EXPECT_EQ(bytesOf(path), before);
}

// A file that never was in write-ahead mode cannot be switched to it without a write: it is read
// in the mode it has.
TEST(UnwritableDatabase, AReadOnlyFileKeepsTheJournalModeItHas) {
    const auto path = currentFile("rollback");
    test::sqliteCli(path, "PRAGMA journal_mode = DELETE");
    auto db = AppDatabase::forPath(path);
    db->openForReadingOnly();
    EXPECT_EQ(runUntilComplete(db->run([](Tx& tx) { return tx.connection().queryText("PRAGMA journal_mode"); })), "delete");
    EXPECT_EQ(db->unwritable(), AppDatabase::Unwritable::file);
}

// An older file must be brought up to date, which a read-only one cannot be: the opening fails
// with SQLite's read-only code (the start-up page words it) and the file stays as it was.
TEST(UnwritableDatabase, AnOlderReadOnlyFileIsRefusedWithTheReadOnlyCodeAndKept) {
    const auto path = test::newDatabasePath("older");
    test::writeOldVersionFile(path, 80);
    const std::string before = bytesOf(path);
    auto db = AppDatabase::forPath(path);
    db->openForReadingOnly();
    try {
        runUntilComplete(db->run([](Tx&) {}));
        ADD_FAILURE() << "opened";
    } catch (const DatabaseOpenError& e) {
        EXPECT_EQ(e.sqliteCode() & 0xff, SQLITE_READONLY) << e.what();
    }
    EXPECT_EQ(bytesOf(path), before);
}

TEST(UnwritableDatabase, AWriteWhileAnotherProcessHoldsTheFileIsRefusedAsInUse) {
    const auto path = currentFile("held");
    auto db = AppDatabase::forPath(path);
    // The connection waits up to five seconds for a lock; the refusal is what comes after.
    runUntilComplete(db->run([](Tx& tx) { tx.execute("PRAGMA busy_timeout = 0"); }));
    EXPECT_EQ(db->unwritable(), std::nullopt);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE devices SET name = 'other';", nullptr, nullptr, nullptr), SQLITE_OK);
    const SqliteError e = refusedWrite(*db);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(e.refusal(), WriteRefusal::inUse);
    EXPECT_NE(std::string(e.what()).find("another program is using the data file"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
}

// Only where file modes bind: root writes whatever the mode says. A file without write permission
// is opened for reading; in a folder without it, a file in write-ahead mode cannot even be read (the
// log's index must be made beside it) and one in rollback mode is read but takes no writes.
TEST(UnwritableDatabase, AFileOrFolderWithoutWritePermissionIsToldApart) {
    if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind root";
    const auto file = currentFile("modefile");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    auto readOnlyFile = AppDatabase::forPath(file);
    runUntilComplete(readOnlyFile->run([](Tx&) {}));
    EXPECT_EQ(readOnlyFile->unwritable(), AppDatabase::Unwritable::file);
    EXPECT_EQ(refusedWrite(*readOnlyFile).refusal(), WriteRefusal::readOnly);
    readOnlyFile.reset();
    ::chmod(file.c_str(), 0644);

    const auto logged = currentFile("modefolder");
    const auto rollback = logged.parent_path() / "rollback.db";
    runUntilComplete(AppDatabase::forPath(rollback)->run([](Tx&) {}));
    test::sqliteCli(rollback, "PRAGMA journal_mode = DELETE");
    const std::string before = bytesOf(logged);
    const auto folder = logged.parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    try {
        runUntilComplete(AppDatabase::forPath(logged)->run([](Tx&) {}));
        ADD_FAILURE() << "opened";
    } catch (const DatabaseOpenError& e) {
        EXPECT_EQ(e.sqliteCode(), SQLITE_READONLY_DIRECTORY) << e.what();
    }
    auto inFolder = AppDatabase::forPath(rollback);
    EXPECT_EQ(runUntilComplete(inFolder->run([](Tx& tx) { return tx.connection().queryInteger("SELECT count(*) FROM devices"); })), 3);
    EXPECT_EQ(inFolder->unwritable(), AppDatabase::Unwritable::folder);
    const SqliteError e = refusedWrite(*inFolder);
    EXPECT_EQ(e.refusal(), WriteRefusal::readOnlyFolder);
    EXPECT_EQ(std::string(e.what()), "The change was not saved: the folder of the data file rollback.db cannot be written.");
    inFolder.reset();
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(bytesOf(logged), before);
}

}  // namespace
