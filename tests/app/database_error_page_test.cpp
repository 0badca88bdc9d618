#include "app/database_error_page.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/database_errors.hpp"
#include "platform/texts.hpp"

namespace ksv {
namespace {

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
