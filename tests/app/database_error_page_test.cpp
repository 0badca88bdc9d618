#include "app/database_error_page.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "database/app_database.hpp"
#include "database/database_errors.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"

namespace ksv {
namespace {

// A folder on a small file system of this test's own that can be made read-only, as a read-only
// mount of the documents folder is: the tests run as root, whom no folder mode stops, but a
// read-only file system refuses root too. The tmpfs lives in a private mount namespace of this
// test process, so nothing outside it ever sees the mount.
class OwnMount {
public:
    OwnMount() {
        char* made = g_dir_make_tmp("ksv-rofs-XXXXXX", nullptr);
        if (!made) {
            refused = "no temporary folder";
            return;
        }
        dir = made;
        g_free(made);
        if (::unshare(CLONE_NEWNS) != 0) {
            refused = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused = std::string("mounts cannot be made private: ") + std::strerror(errno);
            return;
        }
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m") != 0) {
            refused = std::string("no tmpfs may be mounted: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    OwnMount(const OwnMount&) = delete;
    OwnMount& operator=(const OwnMount&) = delete;
    ~OwnMount() {
        if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    bool makeReadOnly() const { return ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

    std::filesystem::path dir;
    std::string refused;  // why the machine does not allow it; empty once mounted
    bool mounted = false;
};

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The start-up page's problem text for opening `file`, or "opened".
std::string openingProblem(const std::filesystem::path& file) {
    try {
        runUntilComplete(AppDatabase::forPath(file)->run([](Tx&) {}));
    } catch (const DatabaseOpenError& e) {
        return databaseErrorTexts(databaseProblemOf(e), file).problem;
    }
    return "opened";
}

TEST(DatabaseErrorTexts, EachOpenFailureNamesTheFileItsStateAndPlaceInEachLanguage) {
    struct Case {
        DatabaseOpenError error;
        DatabaseProblem problem;
        Language language;
        std::string problemPart, unchangedPart, quit;
    };
    const std::vector<Case> cases{
        {DatabaseOpenError("x", SQLITE_NOTADB), DatabaseProblem::notADatabase, Language::en, "is not a Kestrova database",
         "left unchanged", "Quit"},
        {DatabaseOpenError("x", 0, true), DatabaseProblem::newerSchema, Language::zh, "更新版本", "未被更改", "退出"},
        {DatabaseOpenError("x", SQLITE_NOTADB), DatabaseProblem::notADatabase, Language::ja, "データベースではない",
         "変更されていません", "終了"},
        {DatabaseOpenError("x", 0, true), DatabaseProblem::newerSchema, Language::es, "versión más reciente",
         "no se ha modificado", "Salir"},
        {DatabaseOpenError("x", SQLITE_IOERR_READ), DatabaseProblem::cannotOpen, Language::en, "could not be opened",
         "left unchanged", "Quit"},
        {DatabaseOpenError("x", SQLITE_READONLY), DatabaseProblem::readOnly, Language::en, "is read-only, and this version",
         "left unchanged", "Quit"},
        {DatabaseOpenError("x", SQLITE_READONLY_DIRECTORY), DatabaseProblem::readOnlyFolder, Language::es,
         "No se puede escribir en la carpeta", "no se ha modificado", "Salir"},
        {DatabaseOpenError("x", SQLITE_READONLY_DIRECTORY), DatabaseProblem::readOnlyFolder, Language::en,
         "The folder of the file kestrova.db cannot be written", "left unchanged", "Quit"},
        // A read-only file system: SQLite cannot make the files beside the database and says only
        // "cannot open"; the folder, asked itself, takes no writes.
        {DatabaseOpenError("x", SQLITE_CANTOPEN, false, true), DatabaseProblem::readOnlyFolder, Language::en,
         "The folder of the file kestrova.db cannot be written", "left unchanged", "Quit"},
        {DatabaseOpenError("x", SQLITE_CANTOPEN, false, true), DatabaseProblem::readOnlyFolder, Language::ja,
         "フォルダーに書き込めません", "変更されていません", "終了"},
        {DatabaseOpenError("x", SQLITE_CANTOPEN), DatabaseProblem::cannotOpen, Language::en, "could not be opened",
         "left unchanged", "Quit"},
        // The file itself refuses an update it needs: that is the file's text, folder or not.
        {DatabaseOpenError("x", SQLITE_READONLY, false, true), DatabaseProblem::readOnly, Language::en,
         "is read-only, and this version", "left unchanged", "Quit"},
        {DatabaseOpenError("x", SQLITE_NOTADB, false, true), DatabaseProblem::notADatabase, Language::en,
         "is not a Kestrova database", "left unchanged", "Quit"},
    };
    const std::filesystem::path file = "/home/someone/Documents/kestrova.db";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problemPart);
        AppLocalizations::setCurrent(c.language);
        ASSERT_EQ(databaseProblemOf(c.error), c.problem);
        const DatabaseErrorTexts t = databaseErrorTexts(databaseProblemOf(c.error), file);
        EXPECT_NE(t.problem.find("kestrova.db"), std::string::npos);
        EXPECT_NE(t.problem.find(c.problemPart), std::string::npos) << t.problem;
        EXPECT_NE(t.unchanged.find(c.unchangedPart), std::string::npos) << t.unchanged;
        EXPECT_NE(t.location.find(file.string()), std::string::npos) << t.location;
        EXPECT_EQ(t.quit, c.quit);
        EXPECT_FALSE(t.title.empty());
    }
    AppLocalizations::setCurrent(Language::en);
}

// Seen through a read-only mount, the folder cannot take the write-ahead index SQLite makes beside
// a file in write-ahead mode; SQLite answers "cannot open" there (not "read-only directory" as for a
// folder whose mode refuses), and the page must still name the folder, not say the bare "could not
// be opened". A file that is missing cannot be made there either. A file in rollback mode is read
// and takes no writes.
TEST(DatabaseErrorTexts, AFolderOnAReadOnlyMountGetsTheFolderText) {
    OwnMount mount;
    if (!mount.mounted) GTEST_SKIP() << "a read-only mount cannot be made here: " << mount.refused;
    const std::filesystem::path logged = mount.dir / "kestrova.db";
    const std::filesystem::path rollback = mount.dir / "rollback.db";
    runUntilComplete(AppDatabase::forPath(logged)->run([](Tx&) {}));
    runUntilComplete(AppDatabase::forPath(rollback)->run([](Tx&) {}));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(rollback.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_FALSE(std::filesystem::exists(logged.string() + "-shm")) << "the log index outlived the connection";
    const std::string before = fileBytes(logged);
    ASSERT_TRUE(mount.makeReadOnly()) << std::strerror(errno);

    AppLocalizations::setCurrent(Language::en);
    const std::string folderText = "The folder of the file kestrova.db cannot be written";
    EXPECT_NE(openingProblem(logged).find(folderText), std::string::npos) << openingProblem(logged);
    EXPECT_NE(openingProblem(mount.dir / "missing.db").find("The folder of the file missing.db cannot be written"),
              std::string::npos);
    EXPECT_EQ(fileBytes(logged), before);

    auto readable = AppDatabase::forPath(rollback);
    EXPECT_EQ(runUntilComplete(readable->run([](Tx& tx) { return tx.connection().queryInteger("SELECT count(*) FROM devices"); })),
              3);
    EXPECT_TRUE(readable->unwritable().has_value());
}

// A file that opened but takes no writes: the notice says why, names the file and where it is,
// and that the data is only shown, in each language.
TEST(DatabaseErrorTexts, TheUnwritableNoticeSaysWhyWhichFileAndWhere) {
    struct Case {
        bool folder;
        Language language;
        std::string why;
    };
    const std::vector<Case> cases{
        {false, Language::en, "is read-only, so Kestrova only shows your data"},
        {true, Language::en, "the folder of the data file kestrova.db cannot be written"},
        {false, Language::zh, "只读"},
        {true, Language::ja, "フォルダーに書き込めない"},
        {false, Language::es, "es de solo lectura"},
    };
    const std::filesystem::path file = "/home/someone/Documents/kestrova.db";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AppLocalizations::setCurrent(c.language);
        const std::string text = databaseUnwritableNotice(c.folder, file);
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_NE(text.find("kestrova.db"), std::string::npos) << text;
        EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    }
    AppLocalizations::setCurrent(Language::en);
}

}  // namespace
}  // namespace ksv
