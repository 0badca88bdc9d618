// What the day generation tests and the benchmark share: a database file with plan rows and
// progress accounts (and plan packages with their categories) written straight into its tables,
// and an inference service on 127.0.0.1
// that answers every plan it is sent on every day of the asked range. A plan tagged "quiet"
// is handled (no task); a plan tagged "broken-diff" outputs with a diff that does not read.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/app_database.hpp"
#include "database/task_rows.hpp"
#include "engine/infer_client.hpp"
#include "engine/infer_core.hpp"
#include "model/json_read.hpp"
#include "model/task_date_time.hpp"
#include "platform/errors.hpp"
#include "platform/task.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"

namespace ksv::test {

// Runs the task with the loop spinning on real I/O (a fake clock is never jumped); rethrows.
template <typename T>
T runSpinning(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::optional<Result<T>> result;
    Job job = start(std::move(task), [&](Result<T> r) { result.emplace(std::move(r)); });
    if (!spinUntil([&] { return result.has_value(); }, limit)) throw TimeoutError("the task did not finish");
    if constexpr (std::is_void_v<T>)
        result->take();
    else
        return result->take();
}

inline void ensureInferCore() {
    try {
        InferCore::instance();
    } catch (const StateError&) {
        runSpinning(InferCore::init());
    }
}

struct DayPlanRow {
    Uuid uuid = Uuid::generate();
    PlanModel model{};
    std::int64_t seq = 0;
    std::optional<Uuid> parent{};
    std::optional<Uuid> progress{};
    std::string pgReason = "planned";
    std::string timezone{};
    std::optional<Uuid> category{};
    std::string packPlanPath{};
};

inline PlanModel everyDayPlanModel(std::string desc, std::optional<std::string> at = std::nullopt) {
    PlanModel m;
    m.desc = std::move(desc);
    DateRP rule;
    rule.every = TextList{"day"};
    m.trigger = {rule};
    m.at = std::move(at);
    return m;
}

inline void insertDayPlan(Tx& tx, AppDatabase& db, const DayPlanRow& p) {
    auto c = PlanInfosCompanion::insert({.uuid = p.uuid,
                                         .timezone = p.timezone,
                                         .seq = p.seq,
                                         .json = p.model.toJsonText(),
                                         .tagsJoined = joinTags(p.model.tag),
                                         .off = p.model.off,
                                         .deleted = false,
                                         .comment = p.model.comment});
    c.parentId = p.parent;
    c.progressId = p.progress;
    c.pgReason = p.pgReason;
    c.category = p.category;
    c.packPlanPath = p.packPlanPath;
    db.planInfos().insert(tx, c);
}

// A plan package with its variables and templates as the column texts, and an open category
// bound to it with the given values of the variables.
struct DayPackRows {
    Uuid pack = Uuid::generate();
    Uuid category = Uuid::generate();
    nlohmann::json variables = nlohmann::json::array();
    nlohmann::json templates = nlohmann::json::array();
    nlohmann::json values = nlohmann::json::object();
    bool packDeleted = false;
    bool categoryClosed = false;
    bool withPackRow = true;  // false: the category names a package that is not stored
};

inline void insertDayPack(Tx& tx, AppDatabase& db, const DayPackRows& p) {
    if (p.withPackRow) {
        auto pkg = PlanPackagesCompanion::insert({.uuid = p.pack, .name = "Pack", .description = "", .seq = 1});
        pkg.variablesJson = p.variables.dump();
        pkg.plansJson = p.templates.dump();
        pkg.deleted = p.packDeleted;
        db.planPackages().insert(tx, pkg);
    }
    auto cat = PlanCategoriesCompanion::insert(
        {.uuid = p.category, .name = "Packed", .desc = "", .seq = 1, .closed = p.categoryClosed, .deleted = false});
    cat.planPackId = std::optional<Uuid>(p.pack);
    cat.variablesJson = p.values.dump();
    db.planCategories().insert(tx, cat);
}

// The plan object of a package template: the definition with its id.
inline nlohmann::json dayTemplateOf(const PlanModel& model, nlohmann::json id) {
    nlohmann::json t = nlohmann::json::parse(model.toJsonText());
    t["id"] = std::move(id);
    return t;
}

inline void insertProgressAccount(Tx& tx, AppDatabase& db, const Uuid& uuid) {
    auto c = TaskProgressSituationsCompanion::insert({.uuid = uuid,
                                                      .name = "Running",
                                                      .desc = "",
                                                      .duration = 0,
                                                      .times = 0,
                                                      .mode = "time",
                                                      .seq = 1,
                                                      .deleted = false});
    db.taskProgressSituations().insert(tx, c);
}

// One integer the statement selects.
inline std::int64_t countOf(AppDatabase& db, const std::string& sql) {
    auto body = [sql](Tx& tx) {
        std::int64_t n = 0;
        tx.query(sql, {}, [&](const ResultRow& r) { n = r.cellAt(0).integer; });
        return n;
    };
    return runSpinning(db.run(body));
}

// The text of the first cell the statement selects ("" for none or NULL).
inline std::string textOf(AppDatabase& db, const std::string& sql) {
    auto body = [sql](Tx& tx) {
        std::string out;
        tx.query(sql, {}, [&](const ResultRow& r) {
            if (r.cellAt(0).type != SqlType::null) out = std::string(r.cellAt(0).bytes);
        });
        return out;
    };
    return runSpinning(db.run(body));
}

inline void execSql(AppDatabase& db, const std::string& sql) {
    auto body = [sql](Tx& tx) { tx.execute(sql); };
    runSpinning(db.run(body));
}

// The inference service: one day object per asked day, one state per sent plan.
class FakeInferService {
public:
    FakeInferService() {
        server.on("/infer_state/", [this](const RecordedRequest& request, ServerReply& reply) {
            if (failStatus) {
                ++failures;
                reply.json({{"detail", "service down"}}, failStatus);
                return;
            }
            nlohmann::json answer = nlohmann::json::array();
            // A request it cannot read is answered 400 with the reason; thrown through the
            // server's C callback it would end the process (the stand-alone server's too).
            try {
                const auto body = parseJsonBounded(request.body);
                const auto days = body.at("range").at("last_for_days").get<int>();
                const auto first =
                    parseLocalDate(body.at("range").at("start_from").get<std::string>().substr(0, 10)).value();
                for (int j = 0; j < days; ++j) {
                    nlohmann::json states = nlohmann::json::array();
                    for (const auto& plan : body.at("plans")) states.push_back(stateFor(plan));
                    answer.push_back({{"date", formatDate(first.plusDays(j)) + "T00:00:00"},
                                      {"plan_states", states},
                                      {"tables", {{"city", "Lyon"}}}});
                }
            } catch (const std::exception& e) {
                reply.status(400);
                reply.body(std::string("unreadable inference request: ") + e.what());
                return;
            }
            if (hold) {
                held = reply.stream(200, "application/json");
                heldBody = answer.dump();
                return;
            }
            reply.json(answer);
        });
    }

    std::shared_ptr<InferClient> client(const std::string& zone) const {
        InferApiConfig c;
        c.baseUrl = server.url("/");
        c.apiVersion = "jsonv1";
        c.timezone = zone;
        return std::make_shared<InferClient>(c);
    }

    void release() {
        if (!held) return;
        held->write(heldBody);
        held->end();
        held.reset();
    }

    HttpTestServer server;
    bool hold = false;  // the next answers wait for release()
    int failStatus = 0;  // not 0: every answer is this status with a reason, counted in failures
    int failures = 0;
    std::shared_ptr<ServerStream> held;
    std::string heldBody;

private:
    static nlohmann::json stateFor(const nlohmann::json& plan) {
        bool quiet = false, brokenDiff = false;
        if (plan.contains("tag"))
            for (const auto& t : plan["tag"]) {
                quiet = quiet || t == "quiet";
                brokenDiff = brokenDiff || t == "broken-diff";
            }
        nlohmann::json diff = nullptr;
        if (brokenDiff) diff = {{"trigger", nlohmann::json::array({{{"pattern", "NoSuchPattern"}}})}};
        return {{"status", quiet ? 0 : 1}, {"need_del", nullptr}, {"diff", diff}, {"code", 0}, {"content", ""}};
    }
};

}  // namespace ksv::test
