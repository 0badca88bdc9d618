// What a device without a key pays to know that the account's data at the service holds no
// sealed value before it sends in clear, for accounts of 10,000 and 100,000 tasks (each with its
// order row) held by the project's test sync service on 127.0.0.1: the look once per sign-in (the
// account's whole document, scanned for envelopes as it streams in and not applied), the same
// look done the earlier way (the whole answer buffered, parsed into one document and walked, as
// `fullDownload` and `noteLookedDocument` still do it) for comparison, and the catching up before
// each later clear upload (the pages after the download cursor; here none are new).
//
// The service runs in a child process forked before anything else starts, so that its own
// building of the answer counts neither in this process's memory nor on its loop. Counters per
// look: requests and answer bytes; peak_extra_mb, the rise of this process's peak resident set
// (VmHWM, reset through /proc/self/clear_refs) over its resident set (VmRSS) just before the look;
// peak_per_answer, that rise over the answer's size; longest_step_ms, the latest a 5 ms timer on
// the loop came while the look ran.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "database/all_data_document.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "platform/http_client.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_account_server.hpp"
#include "support/test_sync_server.hpp"
#include "sync/sync_api_client.hpp"
#include "sync/sync_engine.hpp"

using namespace ksv;

namespace {

constexpr const char* kUser = "ada";

// One service process holding an account as another device's full upload left it.
struct ServiceProcess {
    std::string syncUrl;
    std::string statsUrl;
    std::string accessToken;
    std::int64_t cursor = 0;
    pid_t pid = 0;
};

[[noreturn]] void serveAccount(int tasks, int out) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    test::TestAccountServer accounts;
    test::TestSyncServer sync{accounts};
    test::HttpTestServer stats;
    accounts.addUser(kUser, "lovelace-1815");
    const std::string token = accounts.issueTokens(kUser).first;
    {
        auto source = AppDatabase::forPath(bench::tempFile("source.db"));
        std::vector<TaskModel> made;
        for (int i = 0; i < tasks; ++i) {
            TaskModel t = TaskModel::create(DateTime::now());
            t.content = "Task number " + std::to_string(i) + " of the account, with a few words more";
            made.push_back(std::move(t));
        }
        runUntilComplete(source->taskDao().insertTasks(std::move(made)));
        const nlohmann::ordered_json document =
            runUntilComplete(exportAllData(*source, nullptr, AllDataForm::withSync));
        for (const auto& [entity, rows] : document.items()) {
            if (!rows.is_array()) continue;
            for (const auto& row : rows)
                if (row.is_object() && row.contains("uuid"))
                    sync.putRow(kUser, entity, row.at("uuid").get<std::string>(), nlohmann::json::parse(row.dump()), 1,
                                "client-other");
        }
    }
    stats.on("/stats", [&sync](const test::RecordedRequest&, test::ServerReply& reply) {
        reply.json({{"requests", sync.requests().size()}});
    });
    const std::string line = nlohmann::json{{"sync", sync.url("")},
                                            {"stats", stats.url("/stats")},
                                            {"token", token},
                                            {"cursor", sync.cursor(kUser)}}
                                 .dump() +
                             "\n";
    if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    close(out);
    test::runLoopUntil([] { return getppid() == 1; }, std::chrono::hours(24));
    _exit(0);
}

ServiceProcess startService(int tasks) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        serveAccount(tasks, fds[1]);
    }
    close(fds[1]);
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    const nlohmann::json j = nlohmann::json::parse(line);
    return ServiceProcess{j.at("sync"), j.at("stats"), j.at("token"), j.at("cursor"), pid};
}

std::map<int, ServiceProcess>& services() {
    static std::map<int, ServiceProcess> s;
    return s;
}

std::size_t statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string name;
    while (in >> name) {
        if (name == field) {
            std::size_t kb = 0;
            in >> kb;
            return kb;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

// The resident set now, with the peak reset to it.
std::size_t resetPeakKb() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmRSS:");
}

// The latest a 5 ms tick of the loop came while it lives.
class LatenessProbe {
public:
    LatenessProbe() : last_(g_get_monotonic_time()) { id_ = g_timeout_add(5, &LatenessProbe::tick, this); }
    ~LatenessProbe() { g_source_remove(id_); }
    double longestMs() const { return static_cast<double>(longest_) / 1000.0; }

private:
    static gboolean tick(gpointer self) {
        auto* p = static_cast<LatenessProbe*>(self);
        const gint64 now = g_get_monotonic_time();
        p->longest_ = std::max(p->longest_, now - p->last_);
        p->last_ = now;
        return G_SOURCE_CONTINUE;
    }
    guint id_ = 0;
    gint64 last_ = 0;
    gint64 longest_ = 0;
};

// A device that has signed in without a key.
struct Device {
    const ServiceProcess& service;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(bench::tempFile("look.db"));
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(bench::tempFile("look_prefs.json"));
    HttpClient stats;

    explicit Device(const ServiceProcess& s) : service(s) {
        // This device's download cursor: the service's present.
        const std::string appId = runUntilComplete(db->deviceDao().syncServer())->appId;
        runUntilComplete(db->transaction([&](Tx& tx) { db->deviceDao().setLastDownloadAt(tx, s.cursor, appId); }));
    }

    SyncApiClient client() const {
        SyncApiClientConfig c;
        c.baseUrl = service.syncUrl;
        c.clientId = "client-this";
        const std::string token = service.accessToken;
        c.accessToken = [token]() -> Task<std::optional<std::string>> { co_return token; };
        return SyncApiClient(std::move(c));
    }

    std::size_t requestsSoFar() {
        HttpRequest r = HttpRequest::get(service.statsUrl);
        const HttpResponse answer = runUntilComplete(stats.send(std::move(r)));
        return nlohmann::json::parse(answer.body).at("requests").get<std::size_t>();
    }

    SyncEngine::AccountLook look() {
        const SyncEngine::Sender sender{*db, client(), *prefs, nullptr, nullptr, nullptr, false};
        return runUntilComplete(SyncEngine::lookAtAccount(sender));
    }
};

struct Cost {
    std::size_t requests = 0;
    double bytes = 0;
    std::vector<double> peakMb;
    std::vector<double> perAnswer;
    std::vector<double> stepMs;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void recordCost(benchmark::State& state, const Cost& cost) {
    const double n = static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(cost.requests) / n;
    state.counters["answer_bytes"] = cost.bytes / n;
    state.counters["peak_extra_mb"] = median(cost.peakMb);
    state.counters["peak_extra_mb_max"] = cost.peakMb.empty() ? 0 : *std::max_element(cost.peakMb.begin(), cost.peakMb.end());
    state.counters["peak_per_answer"] = median(cost.perAnswer);
    state.counters["longest_step_ms"] = median(cost.stepMs);
    state.counters["longest_step_ms_max"] = cost.stepMs.empty() ? 0 : *std::max_element(cost.stepMs.begin(), cost.stepMs.end());
}

// Runs one look and measures it; `run` gives the answer's size in bytes.
template <typename Run>
void measure(benchmark::State& state, Device& d, Cost& cost, Run run) {
    state.PauseTiming();
    const std::size_t r0 = d.requestsSoFar();
    const std::size_t base = resetPeakKb();
    state.ResumeTiming();
    std::size_t bytes = 0;
    double step = 0;
    {
        LatenessProbe probe;
        bytes = run();
        step = probe.longestMs();
    }
    state.PauseTiming();
    const double peak = static_cast<double>(statusKb("VmHWM:") - std::min(statusKb("VmHWM:"), base)) / 1024.0;
    cost.requests += d.requestsSoFar() - r0;  // the counts go to a server of their own
    cost.bytes += static_cast<double>(bytes);
    cost.peakMb.push_back(peak);
    cost.perAnswer.push_back(bytes ? peak * 1024.0 * 1024.0 / static_cast<double>(bytes) : 0);
    cost.stepMs.push_back(step);
    state.ResumeTiming();
}

// The look after signing in, nothing known yet: streamed and scanned.
void BM_LookOncePerSignIn(benchmark::State& state) {
    Device d(services().at(static_cast<int>(state.range(0))));
    Cost cost;
    for (auto _ : state) {
        runUntilComplete(SyncEngine::forgetAccount(*d.db));
        measure(state, d, cost, [&] {
            const DocumentLook look = runUntilComplete(d.client().lookAtFullDocument());
            if (!look.complete || look.sealed) state.SkipWithError("the look did not find the account clear");
            return look.bytes;
        });
    }
    // The engine's own path gives the same verdict.
    if (d.look() != SyncEngine::AccountLook::clear) state.SkipWithError("the engine's look did not find the account clear");
    recordCost(state, cost);
}
BENCHMARK(BM_LookOncePerSignIn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The earlier look: the whole answer buffered, parsed and walked.
void BM_BufferedLookForComparison(benchmark::State& state) {
    Device d(services().at(static_cast<int>(state.range(0))));
    // The answer is the same document either way; its size is taken once, outside the measure.
    const std::size_t answerBytes = runUntilComplete(d.client().lookAtFullDocument()).bytes;
    Cost cost;
    for (auto _ : state) {
        runUntilComplete(SyncEngine::forgetAccount(*d.db));
        measure(state, d, cost, [&] {
            const FullDownloadResponse reply = runUntilComplete(d.client().fullDownload());
            if (!reply.success) state.SkipWithError("the full download failed");
            runUntilComplete(SyncEngine::noteLookedDocument(*d.db, *d.prefs, reply.data, reply.cursor));
            if (runUntilComplete(SyncEngine::accountLook(*d.db, *d.prefs)) != SyncEngine::AccountLook::clear)
                state.SkipWithError("the look did not find the account clear");
            return answerBytes;
        });
    }
    recordCost(state, cost);
}
BENCHMARK(BM_BufferedLookForComparison)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Catching up before a later clear upload, once the account is known clear.
void BM_CatchUpBeforeEachClearUpload(benchmark::State& state) {
    Device d(services().at(static_cast<int>(state.range(0))));
    if (d.look() != SyncEngine::AccountLook::clear) state.SkipWithError("the look did not find the account clear");
    Cost cost;
    for (auto _ : state) {
        measure(state, d, cost, [&] {
            if (d.look() != SyncEngine::AccountLook::clear) state.SkipWithError("catching up lost the account's state");
            return std::size_t{0};
        });
    }
    recordCost(state, cost);
}
BENCHMARK(BM_CatchUpBeforeEachClearUpload)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // Before anything starts a thread: a fork of a process with threads is not safe to go on in.
    for (int tasks : {10000, 100000}) services().emplace(tasks, startService(tasks));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [tasks, s] : services()) {
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
    }
    return 0;
}
