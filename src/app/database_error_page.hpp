// The page shown instead of the application when the database file cannot be opened: what is
// wrong with which file, that it was left unchanged, where it is, and a way out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace ksv {

class DatabaseOpenError;

// readOnly: the file must be created or brought up to date, and it cannot be written;
// readOnlyFolder: the files SQLite keeps beside it cannot be made.
enum class DatabaseProblem { notADatabase, newerSchema, readOnly, readOnlyFolder, cannotOpen };

DatabaseProblem databaseProblemOf(const DatabaseOpenError& error);

// The texts of the page in the current language.
struct DatabaseErrorTexts {
    std::string title;
    std::string problem;    // what is wrong, naming the file
    std::string unchanged;  // that the file was left as it was
    std::string location;   // where the file is
    std::string quit;
};

DatabaseErrorTexts databaseErrorTexts(DatabaseProblem problem, const std::filesystem::path& file);

// The main window's standing notice for a file that opened but takes no writes: why, which file
// and where, and that the data is shown but changes are not saved.
std::string databaseUnwritableNotice(bool folderIsTheCause, const std::filesystem::path& file);

// The root widget; `quit` ends the program.
GtkWidget* createDatabaseErrorRoot(const DatabaseErrorTexts& texts, std::function<void()> quit);

}  // namespace ksv
