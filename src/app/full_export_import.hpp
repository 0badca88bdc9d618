// The Full Export and Full Import commands of the data-management page over the all-data
// document. Export writes the document without the sync bookkeeping (version, sync status, last
// modifier) as indented JSON, a long text as a file in the downloads directory, a short one on
// the clipboard; Import writes a pasted or loaded text into the database and answers "success"
// or the message the import dialog shows.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/date_time.hpp"
#include "platform/task.hpp"
#include "platform/texts.hpp"

namespace ksv {

class AppDatabase;
class BulkProgress;
class Clipboard;
class UserPrefStore;

struct ExportCopiedToClipboard {
    friend bool operator==(const ExportCopiedToClipboard&, const ExportCopiedToClipboard&) = default;
};
struct ExportSavedToFile {
    std::string path;
    friend bool operator==(const ExportSavedToFile&, const ExportSavedToFile&) = default;
};
using ExportResult = std::variant<ExportCopiedToClipboard, ExportSavedToFile>;

// Texts of this many UTF-16 code units or more go to a file, shorter ones to the clipboard.
inline constexpr std::size_t kExportFileThreshold = 102'400;
inline constexpr std::chrono::milliseconds kExportMessageDuration{4000};

// The page the commands run for: its busy flag, and whether it is still shown.
class FullExportPage {
public:
    virtual ~FullExportPage() = default;
    virtual void setExporting(bool exporting) = 0;
};

// The transient bar of the application: shown lines, left-aligned, without a close control.
class TransientMessenger {
public:
    virtual ~TransientMessenger() = default;
    virtual void show(std::vector<std::string> lines, std::chrono::milliseconds duration) = 0;
};

// What the commands work on; the process's own objects in the program, others in tests.
struct FullDataTarget {
    AppDatabase* database = nullptr;
    UserPrefStore* preferences = nullptr;  // none where the synced preferences are not set up
    Clipboard* clipboard = nullptr;
    // The downloads directory; throws "Cannot get downloads directory" when there is none.
    std::function<std::filesystem::path()> downloadsPath;
    // Where the steps of a running command are reported; the screen may be gone meanwhile.
    std::weak_ptr<BulkProgress> progress;
    // Told what a complete import brought in (fullImportSummary); none: nobody is told.
    std::function<void(const std::string&)> reportImported;
};

// Removes "version", "sync_status" and "last_modified_by" from every object at any depth.
void stripSyncFields(nlohmann::ordered_json& value);
// Two spaces per level, non-ASCII written as it is, invalid UTF-8 replaced; whole reals keep
// their fraction ("2.0"), so they read back as reals.
std::string encodeExportText(const nlohmann::ordered_json& document);
// The same text for an object document, made a member, and each element of a list member, at a
// time, with the loop given back after every kBulkRowsPerStep elements.
Task<std::string> encodeExportTextInSteps(const nlohmann::ordered_json& document, BulkProgress* progress);
// "kestrova_export_2024-03-05T14-07-09-123456.json" for that local time.
std::string exportFileName(const DateTime& localTime);
// The length of a UTF-8 text in UTF-16 code units.
std::size_t utf16Length(std::string_view text);

// The downloads directory of the desktop.
std::filesystem::path downloadsPath();
// Writes the file under a temporary name beside it and renames it when complete, so an export
// that fails midway never leaves a truncated file under the real name (nor replaces the old one).
std::filesystem::path writeExportFile(const std::string& text, const std::filesystem::path& directory,
                                      const std::string& fileName);
Task<ExportResult> deliverExportText(std::string text, std::string fileName, FullDataTarget target);
// The lines of the bar that reports a result, in the given language.
std::vector<std::string> exportResultLines(Language language, const ExportResult& result);

// The Full Export control's action. Never fails outward: every error is reported in the bar.
// The page is cleared of its busy flag only when it is still there at the end.
Task<void> runFullExport(std::weak_ptr<FullExportPage> page, std::shared_ptr<TransientMessenger> messenger,
                         FullDataTarget target);
// The question before a Full Import: its title and what the import does to the stored data.
std::string fullImportQuestionTitle();
std::string fullImportQuestion();
// "Imported 3 tasks, 2 plans": the rows of the document's tasks and plans, then of its other
// kinds that hold any (categories, progress accounts and entries, clippings, plan packages), in
// the current language.
std::string fullImportSummary(const nlohmann::ordered_json& document);

// "success" after a complete import (its summary then goes to the target's reportImported, with
// a second line that counts the rows left in sync conflict when the file named any), ""
// for an empty text, else the message in the current language; while another import runs, "An import is already running" (in the current language)
// without touching the database. Never fails outward.
Task<std::string> runFullImport(std::string text, FullDataTarget target);

}  // namespace ksv
