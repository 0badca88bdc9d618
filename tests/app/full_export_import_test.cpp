// The Full Export and Full Import commands over real database files: the export text's form and
// file name, delivery by length to the clipboard or the downloads directory, the bar's messages
// in the four languages, the busy flag, and the results of the import for good and bad texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <glib.h>

#include "app/full_export_import.hpp"
#include "database/all_data_document.hpp"
#include "database/bulk_progress.hpp"
#include "database/app_database.hpp"
#include "database/database_errors.hpp"
#include "database/user_pref_store.hpp"
#include "model/uuid.hpp"
#include "platform/clipboard.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using ExportDoc = nlohmann::ordered_json;

namespace {

class RecordingClipboard : public Clipboard {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

class RecordingExportPage : public FullExportPage {
public:
    void setExporting(bool exporting) override { flags.push_back(exporting); }
    std::vector<bool> flags;
};

class RecordingMessenger : public TransientMessenger {
public:
    void show(std::vector<std::string> lines, std::chrono::milliseconds duration) override {
        shown.push_back(std::move(lines));
        durations.push_back(duration);
    }
    std::vector<std::vector<std::string>> shown;
    std::vector<std::chrono::milliseconds> durations;
};

class RecordingProgress : public BulkProgress {
public:
    struct Report {
        BulkStep step;
        std::size_t done;
        std::size_t total;
        int ticks;  // timer ticks seen when it came
    };
    void progressed(BulkStep step, std::size_t done, std::size_t total) override {
        reports.push_back({step, done, total, ticks});
        if (onReport) onReport();
    }
    std::vector<Report> reports;
    int ticks = 0;
    std::function<void()> onReport;
};

// `count` task objects with the members an export gives, each with a distinct uuid.
std::string exportedTasksText(int count) {
    std::string text = R"({"independentTasks":[)";
    text.reserve(static_cast<std::size_t>(count) * 420);
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"uuid":")" + Uuid::generate().toJson() +
                R"(","updated_at":1767225600000,"created_at":1767225600000,"enable_sync":false,)"
                R"("timezone":"Europe/Berlin","time_type":"floating","start_at_utc":0,"local_date":"2026-03-01",)"
                R"("local_time":"08:00:00","seq":)" + std::to_string(i) +
                R"(,"content":"Task number )" + std::to_string(i) +
                R"( with a description of ordinary length","assign":"{}","tags_joined":"a,b","done":false,)"
                R"("deleted":false,"pg_reason":"proposed"})";
    }
    return text + "]}";
}

std::string exportFileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FullExportImportTest : public ::testing::Test {
protected:
    void TearDown() override { AppLocalizations::setCurrent(Language::en); }
    FullDataTarget target() {
        return {db.get(), &userPrefs, &clipboard, [this] { return downloads; }, {}, {}};
    }
    std::string import(const std::string& text) { return runUntilComplete(runFullImport(text, target())); }
    std::int64_t count(const std::string& sql) {
        return runUntilComplete(db->run([sql](Tx& tx) { return tx.connection().queryInteger(sql); }));
    }
    void addTask(const std::string& content) {
        auto add = [this, content](Tx& tx) {
            db->independentTasks().insert(
                tx, IndependentTasksCompanion::insert({.uuid = Uuid::generate(), .timezone = std::nullopt,
                                                       .timeType = "floating", .startAtUtc = 0,
                                                       .localDate = std::optional<std::string>("2026-01-01"),
                                                       .localTime = std::nullopt, .seq = 1, .content = content,
                                                       .assign = "{}", .tagsJoined = "", .done = false,
                                                       .deleted = false}));
        };
        runUntilComplete(db->batch(add));
    }

    test::FakeClockScope clock;
    std::filesystem::path downloads = test::freshDir("downloads");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("db") / "kestrova.db");
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(test::freshDir("prefs") / "shared_preferences.json");
    UserPrefStore userPrefs{prefs};
    RecordingClipboard clipboard;
};

}  // namespace

// Sync members left at some depth, enable_sync or the uuid taken too, or arrays not walked.
TEST(FullExportTextTest, StripSyncFieldsRemovesTheThreeMembersAtEveryDepth) {
    ExportDoc d = ExportDoc::parse(R"({"version":1,"a":[{"sync_status":"x","uuid":"u","enable_sync":true,
        "b":{"last_modified_by":"","version":2,"keep":[{"version":3}]}}],"keep":null})");
    stripSyncFields(d);
    EXPECT_EQ(d.dump(), R"({"a":[{"uuid":"u","enable_sync":true,"b":{"keep":[{}]}}],"keep":null})");
}

// An encoding that escapes non-ASCII, writes whole reals as integers (they would read back as
// the wrong kind), indents otherwise than by two spaces, or fails on a damaged text.
TEST(FullExportTextTest, ExportTextIsIndentedUtf8WithRealsKeptAsReals) {
    ExportDoc d = ExportDoc::object();
    d["a"] = ExportDoc::array();
    d["b"] = ExportDoc::array({ExportDoc{{"sum", 2.0}, {"name", "读书"}}});
    d["c"] = ExportDoc::object();
    EXPECT_EQ(encodeExportText(d), "{\n  \"a\": [],\n  \"b\": [\n    {\n      \"sum\": 2.0,\n      \"name\": \"读书\"\n"
                                   "    }\n  ],\n  \"c\": {}\n}");
    EXPECT_EQ(encodeExportText(ExportDoc(std::string("x\xff"))), "\"x\xEF\xBF\xBD\"");
}

// File names with ":" or "." left in, the milliseconds dropped, or microseconds written as zeros.
TEST(FullExportTextTest, FileNameCarriesTheLocalTimeWithoutColonsOrPoints) {
    const std::vector<std::pair<DateTime, std::string>> cases{
        {DateTime::local(2024, 3, 5, 14, 7, 9, 123, 456), "kestrova_export_2024-03-05T14-07-09-123456.json"},
        {DateTime::local(2024, 3, 5, 14, 7, 9, 120), "kestrova_export_2024-03-05T14-07-09-120.json"},
        {DateTime::local(2024, 12, 31, 0, 0, 0), "kestrova_export_2024-12-31T00-00-00-000.json"},
    };
    for (const auto& [time, name] : cases) EXPECT_EQ(exportFileName(time), name);
}

// The threshold counted in bytes or code points instead of UTF-16 units, off by one, a file
// that exists not replaced, or a half-written temporary file left beside it.
TEST_F(FullExportImportTest, LongTextsGoToAFileShortOnesToTheClipboard) {
    struct DeliveryCase {
        std::string text;
        bool toFile;
    };
    std::string emoji;
    std::string accents;
    for (int i = 0; i < 51'200; ++i) emoji += "📖";  // two UTF-16 units each
    for (int i = 0; i < 60'000; ++i) accents += "é";  // 120,000 bytes, one unit each
    const std::vector<DeliveryCase> cases{{std::string(102'400, 'x'), true},
                                          {std::string(102'399, 'x'), false},
                                          {emoji, true},
                                          {accents, false}};
    std::filesystem::path name = "kestrova_export_same.json";
    std::ofstream(downloads / name) << "old";
    for (const auto& c : cases) {
        clipboard.texts.clear();
        const ExportResult r = runUntilComplete(deliverExportText(c.text, name.string(), target()));
        if (c.toFile) {
            EXPECT_EQ(r, ExportResult(ExportSavedToFile{(downloads / name).string()}));
            EXPECT_EQ(exportFileText(downloads / name), c.text);
            EXPECT_TRUE(clipboard.texts.empty());
        } else {
            EXPECT_EQ(r, ExportResult(ExportCopiedToClipboard{}));
            EXPECT_EQ(clipboard.texts, std::vector<std::string>{c.text});
        }
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(downloads)) ++files;
    EXPECT_EQ(files, 1u);
}

// A bar in the wrong language or of the wrong form, the busy flag left set, or the export text
// still carrying the sync bookkeeping.
TEST_F(FullExportImportTest, ExportOfASmallDatabaseIsCopiedAndReported) {
    addTask("Lesen");
    auto page = std::make_shared<RecordingExportPage>();
    auto messenger = std::make_shared<RecordingMessenger>();
    AppLocalizations::setCurrent(Language::ja);
    runUntilComplete(runFullExport(page, messenger, target()));
    EXPECT_EQ(page->flags, (std::vector<bool>{true, false}));
    ASSERT_EQ(messenger->shown.size(), 1u);
    EXPECT_EQ(messenger->shown[0], std::vector<std::string>{"クリップボードにコピーしました"});
    EXPECT_EQ(messenger->durations[0], std::chrono::milliseconds(4000));
    ASSERT_EQ(clipboard.texts.size(), 1u);
    const std::string& text = clipboard.texts[0];
    EXPECT_EQ(text.find("\"version\""), std::string::npos);
    EXPECT_EQ(text.find("\"sync_status\""), std::string::npos);
    EXPECT_EQ(text.find("\"last_modified_by\""), std::string::npos);
    EXPECT_NE(text.find("\"enable_sync\": false"), std::string::npos);
    EXPECT_NE(text.find("\"content\": \"Lesen\""), std::string::npos);

    // The text restores into an empty file, as applied rows of version 0.
    db = AppDatabase::forPath(test::freshDir("restored") / "kestrova.db");
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(import(text), "success");
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks WHERE content = 'Lesen' AND sync_status = 'applied' "
                    "AND version = 0 AND last_modified_by = ''"),
              1);
}

// A closed page touched after the export, the saved message without its path line, or a
// failure (no downloads directory) copying the text anyway or reported without the prefix.
TEST_F(FullExportImportTest, SavedAndFailedExportsAreReportedInTheBar) {
    for (int i = 0; i < 400; ++i) addTask(std::string(300, 'a'));
    auto messenger = std::make_shared<RecordingMessenger>();
    AppLocalizations::setCurrent(Language::es);
    std::weak_ptr<FullExportPage> closedPage;
    {
        auto page = std::make_shared<RecordingExportPage>();
        closedPage = page;
    }
    runUntilComplete(runFullExport(closedPage, messenger, target()));
    ASSERT_EQ(messenger->shown.size(), 1u);
    ASSERT_EQ(messenger->shown[0].size(), 2u);
    EXPECT_EQ(messenger->shown[0][0], "Exportación guardada en archivo");
    ASSERT_TRUE(messenger->shown[0][1].starts_with("Archivo: " + downloads.string() + "/kestrova_export_2026-01-01T"));
    const std::string path = messenger->shown[0][1].substr(std::string("Archivo: ").size());
    EXPECT_EQ(ExportDoc::parse(exportFileText(path))["independentTasks"].size(), 400u);

    AppLocalizations::setCurrent(Language::zh);
    FullDataTarget noDownloads = target();
    noDownloads.downloadsPath = []() -> std::filesystem::path {
        throw MissingDirectoryError("Cannot get downloads directory");
    };
    auto page = std::make_shared<RecordingExportPage>();
    runUntilComplete(runFullExport(page, messenger, noDownloads));
    EXPECT_EQ(messenger->shown.back(), std::vector<std::string>{"错误: Cannot get downloads directory"});
    EXPECT_EQ(page->flags, (std::vector<bool>{true, false}));
    EXPECT_TRUE(clipboard.texts.empty());
}

// Import results: empty text doing work, success claimed for something that is no backup, the
// format errors of the data reported as a general failure or the reverse, and messages in
// another language than the current one.
TEST_F(FullExportImportTest, ImportAnswersWithTheDialogsResult) {
    struct ImportResultCase {
        Language language;
        std::string text;
        std::string result;  // a prefix of the answer
    };
    const std::string lettersTime =
        R"({"independentTasks":[{"time_type":"floating","seq":1,"content":"x","assign":"{}","tags_joined":"",)"
        R"("done":false,"updated_at":"abc"}]})";
    const std::vector<ImportResultCase> cases{
        {Language::en, "", ""},
        {Language::en, "{}", "success"},
        {Language::en, "[]", "Import failed: "},
        {Language::en, R"({"planInfos": [)", "Invalid JSON format"},
        {Language::zh, R"({"planInfos": [)", "JSON 格式错误"},
        {Language::ja, "nonsense", "JSON形式が無効です"},
        {Language::es, "{\"x\":1", "Formato JSON inválido"},
        {Language::en, lettersTime, "Invalid JSON format"},
        {Language::en, R"({"independentTasks":[{"seq":1}]})", "Import failed: independentTasks[0]: "},
        {Language::es, R"({"independentTasks":[3]})", "Error al importar: "},
        {Language::zh, R"({"independentTasks":[3]})", "导入失败: "},
        {Language::ja, R"({"independentTasks":[3]})", "インポートに失敗しました: "},
        {Language::en, R"({"tasks":[{"content":"x"}]})", "Import failed: The text holds none of the sections"},
        {Language::en, R"({"independentTasks":[{"seq":1e400}]})", "Invalid JSON format"},
        {Language::ja, R"({"planInfos":[],"x":-1e400})", "JSON形式が無効です"},
    };
    for (const auto& c : cases) {
        AppLocalizations::setCurrent(c.language);
        const std::string answer = import(c.text);
        EXPECT_TRUE(answer.starts_with(c.result) && (answer.empty() == c.result.empty()))
            << c.text << " -> " << answer;
    }
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks"), 0);
}

// A complete import tells what it brought in (tasks and plans always, other kinds when any) and
// leaves the database file complete (its log emptied into it); a failed one tells nothing.
TEST_F(FullExportImportTest, CompleteImportReportsItsCountsAndFillsTheFile) {
    std::vector<std::string> reports;
    FullDataTarget t = target();
    t.reportImported = [&](const std::string& summary) { reports.push_back(summary); };
    EXPECT_EQ(runUntilComplete(runFullImport(exportedTasksText(2), t)), "success");
    EXPECT_EQ(reports, std::vector<std::string>{"Imported 2 tasks, 0 plans"});
    const std::filesystem::path wal = db->path()->string() + "-wal";
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);

    EXPECT_NE(runUntilComplete(runFullImport(R"({"independentTasks":[3]})", t)), "success");
    EXPECT_EQ(reports.size(), 1u);

    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(exportedTasksText(1));
    doc["planCategories"] = nlohmann::ordered_json::array({{{"x", 1}}, {{"x", 2}}});
    EXPECT_EQ(fullImportSummary(doc), "Imported 1 task, 0 plans, 2 categories");
    AppLocalizations::setCurrent(Language::zh);
    EXPECT_EQ(fullImportSummary(doc), "已导入 1 个任务、0 个计划、2 个分类");
    AppLocalizations::setCurrent(Language::es);
    EXPECT_EQ(fullImportSummary(doc), "Importado: 1 tarea, 0 planes, 2 categorías");
}

// The text made member by member and element by element must be the text of the whole: a
// separator, an indent or a nested line out of place would make a backup that reads otherwise.
TEST(FullExportTextTest, StepwiseEncodingGivesTheTextOfTheWholeDocument) {
    ExportDoc many = ExportDoc::object();
    many["rows"] = ExportDoc::array();
    for (int i = 0; i < 2'500; ++i) many["rows"].push_back(ExportDoc{{"n", i}, {"x", 0.5}});
    many["last"] = ExportDoc::array({1});
    const std::vector<ExportDoc> docs{
        ExportDoc::object(),
        ExportDoc::parse(R"({"a":[],"b":[{"sum":2.0,"name":"读书"}],"c":{}})"),
        ExportDoc::parse(R"({"a":[{"deep":[{"k":[1,[2,{"z":null}]]},[]],"t":"line\nbreak"}],"b":"x","c":[3,"y"]})"),
        many,
    };
    for (const auto& doc : docs) {
        RecordingProgress progress;
        EXPECT_EQ(runUntilComplete(encodeExportTextInSteps(doc, &progress)), encodeExportText(doc)) << doc.dump();
    }
    RecordingProgress progress;
    runUntilComplete(encodeExportTextInSteps(many, &progress));
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back().done, 2'501u);
    EXPECT_EQ(progress.reports.back().total, 2'501u);
}

// A backup leaves the sync bookkeeping out of every row and preference entry, and keeps the rest.
TEST_F(FullExportImportTest, ExportTextHoldsNoSyncBookkeeping) {
    addTask("kept");
    runUntilComplete(runFullExport(std::make_shared<RecordingExportPage>(), nullptr, target()));
    ASSERT_EQ(clipboard.texts.size(), 1u);
    const ExportDoc doc = ExportDoc::parse(clipboard.texts.front());
    ASSERT_EQ(doc["independentTasks"].size(), 1u);
    const ExportDoc& task = doc["independentTasks"][0];
    EXPECT_EQ(task["content"], "kept");
    for (const char* key : {"version", "sync_status", "last_modified_by", "notification_id", "completed_at"})
        EXPECT_FALSE(task.contains(key)) << key;
    EXPECT_TRUE(task.contains("enable_sync"));
    EXPECT_TRUE(task.contains("uuid"));
}

// The import of a large backup runs in steps on the loop: a timer keeps firing from the first
// row converted to the last row written, the figures climb to their totals, a second import
// meanwhile is refused without writing, and the first one still lands whole.
TEST_F(FullExportImportTest, LargeImportKeepsTheLoopTurningAndRefusesASecondOne) {
    constexpr int kTasks = 100'000;
    auto progress = std::make_shared<RecordingProgress>();
    FullDataTarget withProgress = target();
    withProgress.progress = progress;

    const guint timer = g_timeout_add(
        5, [](gpointer data) -> gboolean {
            ++static_cast<RecordingProgress*>(data)->ticks;
            return G_SOURCE_CONTINUE;
        },
        progress.get());
    std::optional<std::string> second;
    std::optional<Job> secondJob;
    progress->onReport = [&] {
        // Started from inside the first import's run, as a second click of the screen would be.
        if (second || progress->reports.back().step != BulkStep::writing || progress->reports.back().done == 0) return;
        second = "";
        secondJob.emplace(
            start(runFullImport(exportedTasksText(1), target()), [&](Result<std::string> r) { second = r.take(); }));
    };
    const std::string answer = runUntilComplete(runFullImport(exportedTasksText(kTasks), withProgress));
    g_source_remove(timer);

    EXPECT_EQ(answer, "success");
    EXPECT_EQ(second, "An import is already running");
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks"), kTasks);

    const auto& reports = progress->reports;
    auto firstOf = [&](BulkStep step) {
        return std::find_if(reports.begin(), reports.end(), [&](const auto& r) { return r.step == step; });
    };
    auto lastOf = [&](BulkStep step) {
        return std::find_if(reports.rbegin(), reports.rend(), [&](const auto& r) { return r.step == step; });
    };
    for (BulkStep step : {BulkStep::converting, BulkStep::writing}) {
        ASSERT_NE(firstOf(step), reports.end());
        EXPECT_EQ(firstOf(step)->done, 0u);
        EXPECT_EQ(lastOf(step)->done, static_cast<std::size_t>(kTasks));
        EXPECT_EQ(lastOf(step)->total, static_cast<std::size_t>(kTasks));
        EXPECT_GT(lastOf(step)->ticks, firstOf(step)->ticks) << "the loop stood still while rows were handled";
    }
    for (std::size_t i = 1; i < reports.size(); ++i) {
        if (reports[i].step == reports[i - 1].step) {
            EXPECT_GE(reports[i].done, reports[i - 1].done);
        }
    }

    // Once it is over, imports are taken again.
    EXPECT_EQ(import(exportedTasksText(1)), "success");
}

// A stored row that does not read (a text where its column holds numbers, as another program or
// a damaged file may leave) must not fail the whole export: it is left out, the other rows are
// exported, and the report says how many were left out.
TEST_F(FullExportImportTest, UnreadableRowsAreLeftOutAndCounted) {
    runUntilComplete(db->run([](Tx& tx) {
        tx.connection().exec(
            "INSERT INTO plan_categories (uuid, updated_at, created_at, name, desc, seq, closed, deleted) VALUES "
            "(x'01000000000000000000000000000000', 0, 0, 'Readable', '', 1, 0, 0), "
            "(x'02000000000000000000000000000000', 0, 0, 'Damaged', '', 'not a number', 0, 0)");
    }));
    std::size_t skipped = 99;
    auto doc = runUntilComplete(exportAllData(*db, nullptr, AllDataForm::backup, nullptr, &skipped));
    EXPECT_EQ(skipped, 1u);
    ASSERT_EQ(doc["planCategories"].size(), 1u);
    EXPECT_EQ(doc["planCategories"][0]["name"], "Readable");
    std::string text = runUntilComplete(exportAllDataText(*db, nullptr, AllDataForm::backup, nullptr, &skipped));
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(ExportDoc::parse(text)["planCategories"].size(), 1u) << "the text must stay valid JSON";

    auto messenger = std::make_shared<RecordingMessenger>();
    runUntilComplete(runFullExport({}, messenger, target()));
    ASSERT_EQ(messenger->shown.size(), 1u);
    EXPECT_EQ(messenger->shown[0], (std::vector<std::string>{"Copied to clipboard", "Unreadable rows left out: 1"}));
    ASSERT_EQ(clipboard.texts.size(), 1u);
    EXPECT_EQ(clipboard.texts[0].find("Damaged"), std::string::npos);
}

// A row in sync conflict keeps its local values through a Full Import, and the report says how
// many were left so, in the current language; the other rows take the file's values.
TEST_F(FullExportImportTest, ImportReportCountsTheRowsLeftInConflict) {
    std::vector<std::string> reports;
    FullDataTarget t = target();
    t.reportImported = [&](const std::string& summary) { reports.push_back(summary); };
    const std::string text = exportedTasksText(3);
    ASSERT_EQ(runUntilComplete(runFullImport(text, t)), "success");
    runUntilComplete(db->run([](Tx& tx) {
        tx.execute("UPDATE independent_tasks SET content = 'Local edit', sync_status = 'conflict' WHERE seq < 2");
        tx.execute("UPDATE independent_tasks SET content = 'Older' WHERE seq = 2");
    }));
    struct Case {
        Language language;
        std::string second;
    } cases[] = {
        {Language::en, "2 entries are in sync conflict and kept the values of this device."},
        {Language::zh, "2 个条目处于同步冲突中"},
        {Language::ja, "2 件の項目が同期の競合中"},
        {Language::es, "2 entradas están en conflicto de sincronización"},
    };
    for (const auto& c : cases) {
        AppLocalizations::setCurrent(c.language);
        reports.clear();
        ASSERT_EQ(runUntilComplete(runFullImport(text, t)), "success");
        ASSERT_EQ(reports.size(), 1u);
        const auto lineBreak = reports[0].find('\n');
        ASSERT_NE(lineBreak, std::string::npos) << reports[0];
        EXPECT_TRUE(reports[0].substr(lineBreak + 1).starts_with(c.second)) << reports[0];
    }
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks WHERE content = 'Local edit' AND sync_status = 'conflict'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks WHERE seq = 2 AND content LIKE 'Task number 2%'"), 1);
}
