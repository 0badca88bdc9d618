// The all-data document of a database with 100,000 tasks (each with its order row): building it
// with exportAllData, encoding it as the export text, parsing that text (bounded and plain),
// importing it into an empty file (as a document, and as the text the Full Import command
// parses) and over the same rows again, and the Full Export command followed by the Full Import
// of the file it wrote.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/full_export_import.hpp"
#include "database/all_data_document.hpp"
#include "database/all_data_import.hpp"
#include "database/app_database.hpp"
#include "model/json_read.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "bench_files.hpp"

using namespace ksv;

namespace {

// Moves one large database through export, encoding, parsing and import, and times each stage. One
// source database is filled on first use; the document and the text are both made from it on first
// use too, and later benchmarks share them. Benchmarks fetch these before their timed loop, so the
// cost of making them is not measured. Imports write to databases of their own: emptyAllDataTarget
// opens one with the timer paused, and timedFullImport runs the command, then drains the event
// loop and closes the file with the timer paused again.
constexpr int kAllDataBenchTasks = 100'000;

std::filesystem::path allDataBenchFile(const std::string& name) { return bench::tempFile(name); }

// Writes two rows per task, so 200,000 in all, in one batch. With i % 3 == 0 marking a task done,
// the tasks 0, 3, 6 up to 99,999 are done, which is 33,334 of them.
std::unique_ptr<AppDatabase> filledDatabase() {
    auto db = AppDatabase::forPath(allDataBenchFile("source.db"));
    auto fill = [&db](Tx& tx) {
        for (int i = 0; i < kAllDataBenchTasks; ++i) {
            const Uuid u = Uuid::generate();
            auto t = IndependentTasksCompanion::insert({.uuid = u, .timezone = std::nullopt, .timeType = "floating",
                                                        .startAtUtc = 0, .localDate = "2026-03-01",
                                                        .localTime = "08:00:00", .seq = i,
                                                        .content = "Task number " + std::to_string(i),
                                                        .assign = "{}", .tagsJoined = "a,b", .done = i % 3 == 0,
                                                        .deleted = false});
            // The order row points back at the task through entityUuid = u and carries the same
            // seq, so both inserts must use the same uuid.
            db->independentTasks().insert(tx, t);
            db->globalOrders().insert(tx, GlobalOrdersCompanion::insert({.uuid = Uuid::generate(),
                                                                         .entityType = TaskType::task,
                                                                         .entityUuid = u, .seq = i}));
        }
    };
    // The batch refers to the local db by reference, so it has to reach its end here, before db is
    // moved out to the caller.
    runUntilComplete(db->batch(fill));
    return db;
}

AppDatabase& sourceDatabase() {
    // Filling the database calls tempFile, whose list of directories is thus complete before this
    // static is. Statics are destroyed in reverse order, so the database closes before its
    // directory is removed.
    static std::unique_ptr<AppDatabase> db = filledDatabase();
    return *db;
}

// Uses the default form of exportAllData, while sourceText asks for the backup form. It is handed
// out as const, so an import that consumes its document has to be given a copy.
const nlohmann::ordered_json& sourceDocument() {
    static const nlohmann::ordered_json doc = runUntilComplete(exportAllData(sourceDatabase(), nullptr));
    return doc;
}

const std::string& sourceText() {
    static const std::string text =
        encodeExportText(runUntilComplete(exportAllData(sourceDatabase(), nullptr, AllDataForm::backup)));
    return text;
}

void BM_ExportAllData100k(benchmark::State& state) {
    AppDatabase& db = sourceDatabase();
    for (auto _ : state) {
        // The document goes out of scope at the end of each pass with the timer running, so the
        // figure includes freeing it.
        auto doc = runUntilComplete(exportAllData(db, nullptr));
        benchmark::DoNotOptimize(doc);
    }
    // Counts tasks and leaves out their order rows: three passes give 300,000 items.
    state.SetItemsProcessed(state.iterations() * kAllDataBenchTasks);
}
BENCHMARK(BM_ExportAllData100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EncodeExportText100k(benchmark::State& state) {
    // Built ahead of the loop, so a pass covers the encoding and the freeing of the text but not
    // the database reads.
    const nlohmann::ordered_json doc = runUntilComplete(exportAllData(sourceDatabase(), nullptr, AllDataForm::backup));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = encodeExportText(doc);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // A plain counter in units of 1,000,000 bytes, taken from the last pass; it gives the size of
    // the text, not a rate.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EncodeExportText100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Shares its text and its number of passes with the plain parse below, so the gap between the two
// times is what parseJsonBounded costs over nlohmann's own parser.
void BM_ParseExportTextBounded100k(benchmark::State& state) {
    const std::string& text = sourceText();
    for (auto _ : state) {
        auto doc = parseJsonBounded(text, {512u << 20, 64, 40'000'000});
        benchmark::DoNotOptimize(doc);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseExportTextBounded100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ParseExportTextPlain100k(benchmark::State& state) {
    const std::string& text = sourceText();
    for (auto _ : state) {
        auto doc = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseExportTextPlain100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole file in one read, as a file chooser's loader would take it (a stream read character
// by character would time the iterator rather than the import).
std::string allDataBenchFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::filesystem::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to what was really read. Without this a short read would leave zero bytes at
    // the end, which the parser would meet as part of the text.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A new, opened database file to import into (outside the timing).
std::unique_ptr<AppDatabase> emptyAllDataTarget(const std::string& name) {
    auto target = AppDatabase::forPath(allDataBenchFile(name));
    // An empty run still makes the database open its file, so that work is over before the caller
    // starts the timer again.
    runUntilComplete(target->run([](Tx&) {}));
    return target;
}

// The Full Import command of `text` into `target`, then the target closed outside the timing.
void timedFullImport(benchmark::State& state, std::string text, std::unique_ptr<AppDatabase>& target) {
    // The text is moved in, but the target goes in as a bare pointer, so the database must stay
    // alive until the command has answered.
    const std::string answer =
        runUntilComplete(runFullImport(std::move(text), FullDataTarget{target.get(), nullptr, nullptr, {}, {}, {}}));
    if (answer != "success") state.SkipWithError(answer.c_str());
    state.PauseTiming();
    // Work still queued on the loop may refer to the database, so it is run to its end before
    // reset() destroys it.
    EventLoop::instance().runUntilIdle();
    target.reset();
    state.ResumeTiming();
}

void BM_FullImportText100kIntoEmptyFile(benchmark::State& state) {
    const std::string& text = sourceText();
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = emptyAllDataTarget("command.db");
        state.ResumeTiming();
        // The shared text is const and the parameter is taken by value, so each pass makes a full
        // copy here with the timer running.
        timedFullImport(state, text, target);
    }
    state.SetItemsProcessed(state.iterations() * kAllDataBenchTasks);
}
BENCHMARK(BM_FullImportText100kIntoEmptyFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullExportThenImport100k(benchmark::State& state) {
    AppDatabase& source = sourceDatabase();
    const std::filesystem::path downloads = allDataBenchFile("downloads");
    std::filesystem::create_directories(downloads);
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the folder so that the export of this pass is the one file in it; the import
        // below simply takes the first entry the directory gives.
        for (const auto& old : std::filesystem::directory_iterator(downloads)) std::filesystem::remove(old.path());
        auto target = emptyAllDataTarget("round.db");
        state.ResumeTiming();
        runUntilComplete(
            runFullExport({}, nullptr, FullDataTarget{&source, nullptr, nullptr, [&] { return downloads; }, {}, {}}));
        // Finding and reading the file back is timed along with the import, as part of the round
        // trip.
        timedFullImport(state, allDataBenchFileText(std::filesystem::directory_iterator(downloads)->path()), target);
    }
    state.SetItemsProcessed(state.iterations() * kAllDataBenchTasks);
}
BENCHMARK(BM_FullExportThenImport100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportAllData100kIntoEmptyFile(benchmark::State& state) {
    const nlohmann::ordered_json& doc = sourceDocument();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = AppDatabase::forPath(allDataBenchFile("target.db"));
        runUntilComplete(target->run([](Tx&) {}));
        // importAllData consumes its document, so each pass needs its own copy, made while the
        // timer is paused.
        nlohmann::ordered_json copy = doc;
        state.ResumeTiming();
        runUntilComplete(importAllData(*target, std::move(copy), nullptr));
        state.PauseTiming();
        EventLoop::instance().runUntilIdle();
        target.reset();
        // The timer must run again by the end of the pass, because the next pass begins by pausing
        // it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAllDataBenchTasks);
}
BENCHMARK(BM_ImportAllData100kIntoEmptyFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportAllData100kOverSameRows(benchmark::State& state) {
    const nlohmann::ordered_json& doc = sourceDocument();
    auto target = AppDatabase::forPath(allDataBenchFile("again.db"));
    // Fills the target once, untimed, so that every timed import meets rows with the same uuids.
    // The document is passed without std::move, which leaves the shared one whole.
    runUntilComplete(importAllData(*target, doc, nullptr));
    for (auto _ : state) {
        state.PauseTiming();
        nlohmann::ordered_json copy = doc;
        state.ResumeTiming();
        runUntilComplete(importAllData(*target, std::move(copy), nullptr));
    }
    EventLoop::instance().runUntilIdle();
    state.SetItemsProcessed(state.iterations() * kAllDataBenchTasks);
}
BENCHMARK(BM_ImportAllData100kOverSameRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
