/*
 * Turns the whole database into a text and back for the export and import commands. An export
 * encodes the data, then picks the file or the clipboard by text length and reports the outcome in
 * the message bar. An import parses the text within limits, checks its shape, writes it to the
 * database and returns a result string. Both work as coroutines on the objects in FullDataTarget
 * and turn exceptions into messages. They share the progress relay, while a file-wide flag keeps
 * imports from overlapping.
 */
#include "app/full_export_import.hpp"

#include <glib.h>

#include <algorithm>

#include "database/all_data_document.hpp"
#include "database/all_data_import.hpp"
#include "database/app_database.hpp"
#include "database/bulk_progress.hpp"
#include "database/database_errors.hpp"
#include "model/json_read.hpp"
#include "platform/async.hpp"
#include "platform/clipboard.hpp"
#include "platform/directories.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// The form of a text in a language taken once, at the start of a command, so that its report
// keeps the language the command was started in.
std::string fullDataText(Language language, std::string_view en, std::string_view zh, std::string_view ja,
                       std::string_view es) {
    switch (language) {
        case Language::zh: return std::string(zh);
        case Language::ja: return std::string(ja);
        case Language::es: return std::string(es);
        default: return std::string(en);
    }
}

// A backup of a large database is tens of megabytes; the bounds keep a hostile text from
// exhausting memory while leaving room for that.
constexpr JsonLimits kFullImportLimits{512u << 20, 64, 40'000'000};

// Uses the language current at the time of the failure, unlike fullDataText, which is given the
// language taken at the start.
std::string fullImportFailed(std::string_view detail) {
    return tr("Import failed", "导入失败", "インポートに失敗しました", "Error al importar") + ": " + std::string(detail);
}

// Passes the steps on to the screen's progress while the screen is still there.
class ScreenProgress final : public BulkProgress {
public:
    explicit ScreenProgress(std::weak_ptr<BulkProgress> screen) : screen_(std::move(screen)) {}
    void progressed(BulkStep step, std::size_t done, std::size_t total) override {
        // Locking keeps the screen alive for the length of the call. When it is gone the step is
        // dropped and the command carries on.
        if (auto p = screen_.lock()) p->progressed(step, done, total);
    }

private:
    std::weak_ptr<BulkProgress> screen_;
};

// One import at a time: a second one would interleave its steps with the first one's.
bool fullImportRunning = false;

// Encodes the value as if it stood at the outermost level, then shifts every line after the first
// by two spaces per depth. The first line gets none because the caller has already written what
// precedes it. At depth 2, {"a":1} becomes "{", then "a" behind 4 + 2 spaces, then "}" behind 4.
// Line breaks inside strings are escaped by the encoder, so each one found here is layout.
std::string exportIndented(const nlohmann::ordered_json& value, std::size_t depth) {
    std::string text = encodeExportText(value);
    if (text.find('\n') == std::string::npos) return text;
    const std::string indent(2 * depth, ' ');
    std::string out;
    // Room for the added indentation is a guess of one eighth; a deeper text only costs a
    // reallocation.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

// The rows the file named that stayed in sync conflict with this device's values: the user is
// told where they are settled and that the file's values come in by importing it again after.
std::string fullImportConflictNote(std::size_t kept) {
    const std::string n = std::to_string(kept);
    return tr(n + (kept == 1 ? " entry is" : " entries are") +
                  " in sync conflict and kept the values of this device. Resolve the conflicts, then import "
                  "the file again to take its values.",
              n + " 个条目处于同步冲突中，保留了本设备上的内容。请先解决冲突，然后再次导入该文件以采用其中的内容。",
              n + " 件の項目が同期の競合中のため、この端末の内容を残しました。競合を解決してから、ファイルを"
                  "もう一度インポートするとその内容が反映されます。",
              n + (kept == 1 ? " entrada está" : " entradas están") +
                  " en conflicto de sincronización y conservan los valores de este dispositivo. Resuelve los "
                  "conflictos y vuelve a importar el archivo para tomar sus valores.");
}

// Looks at top-level keys alone: a section that is present counts even when its list is empty.
bool holdsAnySection(const nlohmann::ordered_json& document) {
    return std::any_of(kAllDataSections.begin(), kAllDataSections.end(),
                       [&](std::string_view key) { return document.contains(key); });
}

}  // namespace

// Works in place. The keys are erased before the descent, so their values are not walked, and
// erasing an absent key does nothing. Scalars are left as they are.
void stripSyncFields(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        value.erase("version");
        value.erase("sync_status");
        value.erase("last_modified_by");
        for (auto& member : value) stripSyncFields(member);
    } else if (value.is_array()) {
        for (auto& e : value) stripSyncFields(e);
    }
}

std::string encodeExportText(const nlohmann::ordered_json& document) {
    // The library's default error handler throws on invalid UTF-8, so one bad byte in one row
    // would end the whole export; the replacing handler keeps going.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Writes the outer braces, keys and list brackets by hand and leaves the rest to the encoder, so
// the layout must follow encodeExportText exactly. The document is held by reference across
// suspensions: the caller must keep it alive and unchanged until the task ends.
Task<std::string> encodeExportTextInSteps(const nlohmann::ordered_json& document, BulkProgress* progress) {
    // An empty object is encoded as "{}" on one line, which the loop below would break over two.
    if (!document.is_object() || document.empty()) co_return encodeExportText(document);
    // Only elements of list members count towards the total; other members are written without
    // moving the progress.
    std::size_t total = 0;
    for (const auto& member : document)
        if (member.is_array()) total += member.size();
    if (progress) progress->progressed(BulkStep::encoding, 0, total);
    std::string out = "{\n";
    std::size_t done = 0;
    std::size_t left = document.size();
    for (auto it = document.begin(); it != document.end(); ++it) {
        // The key goes through the encoder too, which adds its quotes and escapes.
        out += "  " + encodeExportText(nlohmann::ordered_json(it.key())) + ": ";
        // An empty list takes the other branch, where it comes out as "[]" on one line, as the
        // encoder writes it.
        if (it->is_array() && !it->empty()) {
            out += "[\n";
            std::size_t elements = it->size();
            for (const auto& element : *it) {
                // The counter reaches zero on the last element, which therefore gets no comma.
                // Depth 2 stands for the object and the list around the element.
                out += "    " + exportIndented(element, 2) + (--elements ? ",\n" : "\n");
                // The count runs on across lists. With a step of 100, lists of 60 and 70 elements
                // would pause once, at the 40th element of the second.
                if (++done % kBulkRowsPerStep == 0) {
                    if (progress) progress->progressed(BulkStep::encoding, done, total);
                    co_await loopIdle();
                }
            }
            out += "  ]";
        } else {
            out += exportIndented(*it, 1);
        }
        out += --left ? ",\n" : "\n";
    }
    out += "}";
    // Reports the end even when the last elements did not fill a step.
    if (progress) progress->progressed(BulkStep::encoding, done, total);
    co_return out;
}

std::string exportFileName(const DateTime& localTime) {
    // Colons are not allowed in file names on some systems, and extra dots would blur the
    // extension: 14:07:09.123 becomes 14-07-09-123.
    std::string stamp = localTime.toLocal().toIso8601();
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    std::replace(stamp.begin(), stamp.end(), '.', '-');
    return "kestrova_export_" + stamp + ".json";
}

// Counts lead bytes and skips the rest, so it expects valid UTF-8. One ASCII letter, one two-byte
// letter and one four-byte emoji are 7 bytes and give 1 + 1 + 2 = 4 units.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // characters beyond the BMP take a surrogate pair
    }
    return units;
}

// Whatever the lookup throws becomes one fixed error for the user; the actual reason goes to the
// log.
std::filesystem::path downloadsPath() {
    try {
        return dirs::downloads();
    } catch (const std::exception& e) {
        Logger::instance().warning("No downloads directory", e.what());
        throw MissingDirectoryError("Cannot get downloads directory");
    }
}

std::filesystem::path writeExportFile(const std::string& text, const std::filesystem::path& directory,
                                      const std::string& fileName) {
    const std::filesystem::path path = directory / fileName;
    GError* error = nullptr;
    // GLib writes a temporary file beside the target, syncs it and renames it over the target.
    const gboolean ok = g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                                 G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error);
    if (!ok) {
        // The message is copied before the GError that owns it is freed.
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw StateError("Cannot write " + path.string() + ": " + message);
    }
    return path;
}

Task<ExportResult> deliverExportText(std::string text, std::string fileName, FullDataTarget target) {
    // The limit itself belongs to the file: 102,399 units go to the clipboard, 102,400 to a file.
    // The target's own directory function is preferred over the desktop's.
    if (utf16Length(text) >= kExportFileThreshold) {
        const std::filesystem::path directory = target.downloadsPath ? target.downloadsPath() : downloadsPath();
        co_return ExportSavedToFile{writeExportFile(text, directory, fileName).string()};
    }
    // Checked only for short texts, so a long export works without a clipboard.
    if (!target.clipboard) throw StateError("The clipboard is not available");
    target.clipboard->setText(text);
    co_return ExportCopiedToClipboard{};
}

// The clipboard gives one line; a file gives two, the second with its path.
std::vector<std::string> exportResultLines(Language language, const ExportResult& result) {
    if (std::holds_alternative<ExportCopiedToClipboard>(result))
        return {fullDataText(language, "Copied to clipboard", "已复制到剪贴板", "クリップボードにコピーしました",
                           "Copiado al portapapeles")};
    const auto& saved = std::get<ExportSavedToFile>(result);
    return {fullDataText(language, "Export saved to file", "导出已保存到文件", "エクスポートをファイルに保存しました",
                       "Exportación guardada en archivo"),
            fullDataText(language, "File: ", "文件：", "ファイル：", "Archivo: ") + saved.path};
}

Task<void> runFullExport(std::weak_ptr<FullExportPage> page, std::shared_ptr<TransientMessenger> messenger,
                         FullDataTarget target) {
    const Language language = AppLocalizations::current().language();
    // The page is locked for single calls and not held across the awaits, so an export does not
    // keep a closed page alive.
    if (auto p = page.lock()) p->setExporting(true);
    std::vector<std::string> report;
    try {
        if (!target.database) throw StateError("No database to export");
        // Lives in the coroutine's frame, so the pointer passed below stays valid while the export
        // is suspended.
        ScreenProgress progress(target.progress);
        std::size_t skipped = 0;
        std::string text = co_await exportAllDataText(*target.database, target.preferences, AllDataForm::backup,
                                                      &progress, &skipped);
        std::string fileName = exportFileName(DateTime::now());
        const ExportResult result = co_await deliverExportText(std::move(text), std::move(fileName), target);
        report = exportResultLines(language, result);
        // The user must know the backup is not whole: the rows are named in the log.
        if (skipped > 0)
            report.push_back(fullDataText(language, "Unreadable rows left out: ", "已略过无法读取的行：",
                                          "読み取れない行を除外しました：", "Filas ilegibles omitidas: ") +
                             std::to_string(skipped));
    } catch (const std::exception& e) {
        Logger::instance().error("Full export failed", e.what());
        // Replaces the report as a whole, so an error is not shown next to lines of success.
        report = {fullDataText(language, "Error", "错误", "エラー", "Error") + ": " + e.what()};
    }
    // Stands after the try block so that success and failure both reach the bar and both release
    // the page's busy flag.
    if (messenger) messenger->show(std::move(report), kExportMessageDuration);
    if (auto p = page.lock()) p->setExporting(false);
}

std::string fullImportQuestionTitle() {
    return tr("Import all data?", "导入全部数据？", "すべてのデータをインポートしますか？", "¿Importar todos los datos?");
}

std::string fullImportQuestion() {
    return tr("Entries with the same id are overwritten with the imported ones, new entries are added, and entries "
              "the file does not mention stay as they are. The days' generation records are replaced completely.",
              "具有相同 ID 的条目将被导入的条目覆盖，新条目将被添加，文件中未提及的条目保持不变。每天的生成记录将被完全替换。",
              "同じ ID のエントリはインポートしたもので上書きされ、新しいエントリは追加され、ファイルに含まれない"
              "エントリはそのまま残ります。日ごとの生成記録はすべて置き換えられます。",
              "Las entradas con el mismo id se sobrescriben con las importadas, las nuevas se añaden y las que el "
              "archivo no menciona se quedan como están. Los registros de generación de los días se sustituyen por "
              "completo.");
}

// Counts the rows the document lists, not the rows written. Three tasks, no plans and one clipping
// give "Imported 3 tasks, 0 plans, 1 clipping".
std::string fullImportSummary(const nlohmann::ordered_json& document) {
    struct Kind {
        const char* section;
        // Kinds with this set are named even at zero; the others are left out when they have no
        // rows.
        bool always;
        const char *one, *many, *zh, *ja, *es1, *es;
    };
    static const Kind kinds[] = {
        {"independentTasks", true, "task", "tasks", "个任务", "件のタスク", "tarea", "tareas"},
        {"planInfos", true, "plan", "plans", "个计划", "件のプラン", "plan", "planes"},
        {"planCategories", false, "category", "categories", "个分类", "件のカテゴリー", "categoría", "categorías"},
        {"taskProgressSituations", false, "progress account", "progress accounts", "个进度账户", "件の進捗アカウント",
         "cuenta de progreso", "cuentas de progreso"},
        {"taskProgressLogs", false, "progress entry", "progress entries", "条进度记录", "件の進捗記録",
         "registro de progreso", "registros de progreso"},
        {"clippingItems", false, "clipping", "clippings", "条剪藏", "件のクリップ", "recorte", "recortes"},
        {"planPackages", false, "plan package", "plan packages", "个计划包", "件のプランパッケージ",
         "paquete de planes", "paquetes de planes"},
    };
    std::vector<std::string> en, zh, ja, es;
    for (const Kind& k : kinds) {
        std::size_t n = 0;
        // A section that is missing or is not a list counts as zero.
        if (auto it = document.find(k.section); it != document.end() && it->is_array()) n = it->size();
        if (n == 0 && !k.always) continue;
        const std::string count = std::to_string(n);
        // Only English and Spanish have a singular form, used for exactly one; the Chinese and
        // Japanese counters do not change.
        en.push_back(count + " " + (n == 1 ? k.one : k.many));
        zh.push_back(count + " " + k.zh);
        ja.push_back(count + " " + k.ja);
        es.push_back(count + " " + (n == 1 ? k.es1 : k.es));
    }
    const auto joined = [](const std::vector<std::string>& parts, const std::string& between) {
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : between) + p;
        return out;
    };
    // Japanese puts the verb after the list, so its list comes first instead of following a
    // prefix.
    return tr("Imported " + joined(en, ", "), "已导入 " + joined(zh, "、"), joined(ja, "、") + "をインポートしました",
              "Importado: " + joined(es, ", "));
}

Task<std::string> runFullImport(std::string text, FullDataTarget target) {
    // Tested before the running flag, so an empty text gives "" even during another import.
    if (text.empty()) co_return std::string();
    if (fullImportRunning) {
        const std::string busy = tr("An import is already running", "已有导入正在进行", "インポートはすでに実行中です",
                                    "Ya hay una importación en curso");
        Logger::instance().warning("Full import refused", busy);
        co_return busy;
    }
    // Nothing is awaited between the test and this line, so a second import on the same loop
    // cannot slip in between.
    fullImportRunning = true;
    struct RunningMark {
        // Clears the flag when the coroutine's frame ends, by a return, an exception or its
        // destruction. Without it one failed import would block later ones.
        ~RunningMark() { fullImportRunning = false; }
    } running;
    ScreenProgress progress(target.progress);
    std::string failure;
    try {
        progress.progressed(BulkStep::reading, 0, 1);
        nlohmann::ordered_json document = parseJsonBounded(text, kFullImportLimits);
        progress.progressed(BulkStep::reading, 1, 1);
        text.clear();
        // Valid JSON may still be a list or a bare value; the section lookups below need an
        // object.
        jsonRequireObject(document, "The imported data");
        // An object that names no section is not a backup; reporting it as imported would tell
        // the user their data is restored when nothing was.
        if (!document.empty() && !holdsAnySection(document))
            throw JsonTypeError(tr("The text holds none of the sections of a full export",
                                   "该文本不包含完整导出的任何部分",
                                   "このテキストには完全エクスポートのセクションが含まれていません",
                                   "El texto no contiene ninguna sección de una exportación completa"));
        if (!target.database) throw StateError("No database to import into");
        // Must be made here: the next call moves the document away.
        std::string summary = fullImportSummary(document);
        const std::size_t kept = co_await importAllData(*target.database, std::move(document), target.preferences,
                                                        &progress);
        // Rows kept in conflict do not make the import a failure; they add a second line to the
        // summary.
        if (kept > 0) summary += "\n" + fullImportConflictNote(kept);
        // A restored backup is the moment a copy of the one database file is most likely taken.
        co_await target.database->checkpoint();
        if (target.reportImported) target.reportImported(summary);
        // Not translated, unlike the failures, so a caller can recognise success by its value.
        co_return std::string("success");
    } catch (const JsonTypeError& e) {
        // The message tells what is wrong with the data's shape, so it is shown to the user.
        failure = fullImportFailed(e.what());
    } catch (const FormatError& e) {
        // The parser's detail goes to the log alone; the user gets a general text.
        Logger::instance().warning("Full import: invalid data", e.what());
        failure = tr("Invalid JSON format", "JSON 格式错误", "JSON形式が無効です", "Formato JSON inválido");
    } catch (const std::exception& e) {
        failure = fullImportFailed(e.what());
    }
    // Reached only from the handlers above, since a completed import returns inside the try block.
    Logger::instance().warning("Full import failed", failure);
    co_return failure;
}

}  // namespace ksv
