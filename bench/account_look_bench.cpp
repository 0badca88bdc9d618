// What a device without a key pays to know that the account's data at the service holds no
// sealed value before it sends in clear, for an account of 10,000 tasks (each with its order
// row) held by the project's test sync service on 127.0.0.1: the look once per sign-in (the
// account's whole document, read for envelopes and not applied) and the catching up before each
// later clear upload (the pages after the download cursor; here none are new). The counters give
// the requests and the answer bytes of one of each; the times are of the loopback service.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "database/all_data_document.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_account_server.hpp"
#include "support/test_sync_server.hpp"
#include "sync/sync_api_client.hpp"
#include "sync/sync_engine.hpp"

using namespace ksv;

namespace {

constexpr int kTasks = 10000;
constexpr const char* kUser = "ada";

// The service holding the account as another device's full upload left it, and a device that
// has signed in without a key.
struct LookFixture {
    test::TestAccountServer accounts;
    test::TestSyncServer sync{accounts};
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(bench::tempFile("look.db"));
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(bench::tempFile("look_prefs.json"));
    std::string accessToken;

    LookFixture() {
        accounts.addUser(kUser, "lovelace-1815");
        accessToken = accounts.issueTokens(kUser).first;
        // The other device's rows, as its full upload stores them.
        auto source = AppDatabase::forPath(bench::tempFile("source.db"));
        std::vector<TaskModel> tasks;
        for (int i = 0; i < kTasks; ++i) {
            TaskModel t = TaskModel::create(DateTime::now());
            t.content = "Task number " + std::to_string(i) + " of the account, with a few words more";
            tasks.push_back(std::move(t));
        }
        runUntilComplete(source->taskDao().insertTasks(std::move(tasks)));
        const nlohmann::ordered_json document =
            runUntilComplete(exportAllData(*source, nullptr, AllDataForm::withSync));
        for (const auto& [entity, rows] : document.items()) {
            if (!rows.is_array()) continue;
            for (const auto& row : rows)
                if (row.is_object() && row.contains("uuid"))
                    sync.putRow(kUser, entity, row.at("uuid").get<std::string>(), nlohmann::json::parse(row.dump()), 1,
                                "client-other");
        }
        // This device's download cursor: the service's present.
        const std::string appId = runUntilComplete(db->deviceDao().syncServer())->appId;
        const std::int64_t cursor = sync.cursor(kUser);
        runUntilComplete(db->transaction([&](Tx& tx) { db->deviceDao().setLastDownloadAt(tx, cursor, appId); }));
    }

    SyncApiClient client() const {
        SyncApiClientConfig c;
        c.baseUrl = sync.url("");
        c.clientId = "client-this";
        const std::string token = accessToken;
        c.accessToken = [token]() -> Task<std::optional<std::string>> { co_return token; };
        return SyncApiClient(std::move(c));
    }

    SyncEngine::AccountLook look() {
        const SyncEngine::Sender sender{*db, client(), *prefs, nullptr, nullptr, nullptr, false};
        return runUntilComplete(SyncEngine::lookAtAccount(sender));
    }
};

LookFixture& fixture() {
    static LookFixture f;
    return f;
}

void recordCost(benchmark::State& state, std::size_t requests, std::size_t bytes) {
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
    state.counters["answer_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// The look after signing in: nothing known yet.
void BM_LookOncePerSignIn_10000Tasks(benchmark::State& state) {
    LookFixture& f = fixture();
    std::size_t requests = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runUntilComplete(SyncEngine::forgetAccount(*f.db));
        const std::size_t r0 = f.sync.requests().size(), b0 = f.sync.http().answeredBytes();
        state.ResumeTiming();
        const SyncEngine::AccountLook look = f.look();
        state.PauseTiming();
        if (look != SyncEngine::AccountLook::clear) state.SkipWithError("the look did not find the account clear");
        requests += f.sync.requests().size() - r0;
        bytes += f.sync.http().answeredBytes() - b0;
        state.ResumeTiming();
    }
    recordCost(state, requests, bytes);
}
BENCHMARK(BM_LookOncePerSignIn_10000Tasks)->Unit(benchmark::kMillisecond)->Iterations(5);

// Catching up before a later clear upload, once the account is known clear.
void BM_CatchUpBeforeEachClearUpload_10000Tasks(benchmark::State& state) {
    LookFixture& f = fixture();
    if (f.look() != SyncEngine::AccountLook::clear) state.SkipWithError("the look did not find the account clear");
    std::size_t requests = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t r0 = f.sync.requests().size(), b0 = f.sync.http().answeredBytes();
        state.ResumeTiming();
        const SyncEngine::AccountLook look = f.look();
        state.PauseTiming();
        if (look != SyncEngine::AccountLook::clear) state.SkipWithError("catching up lost the account's state");
        requests += f.sync.requests().size() - r0;
        bytes += f.sync.http().answeredBytes() - b0;
        state.ResumeTiming();
    }
    recordCost(state, requests, bytes);
}
BENCHMARK(BM_CatchUpBeforeEachClearUpload_10000Tasks)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
