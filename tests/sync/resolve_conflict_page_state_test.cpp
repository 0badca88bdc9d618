// The Resolve Conflict page without its widgets: the task comparison, and the page's states after
// each answer of the test sync service on 127.0.0.1.
#include <gtest/gtest.h>

#include "sync/conflict_fixture.hpp"
#include "model/task_date_time.hpp"
#include "sync/resolve_conflict_page_state.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

TaskModel comparedTask() {
    TaskModel t = TaskModel::create(wallDate(CivilDate{2024, 6, 1}));
    t.uuid = Uuid::generate();
    t.content = "Write";
    t.startTime = wallDateTime(CivilDateTime{{2024, 6, 1}, 9, 30, 0});
    return t;
}

std::vector<std::string> diffLabels(const std::vector<ConflictFieldDiff>& diffs) {
    std::vector<std::string> out;
    for (const auto& d : diffs) out.push_back(d.label);
    return out;
}

// The fault: fields listed out of order, differences outside the table shown, or "no duration"
// and "zero duration" told apart.
TEST(TaskConflictDiffs, ListsTheShownFieldsThatDiffer) {
    const TaskModel base = comparedTask();
    struct Case {
        const char* name;
        std::function<void(TaskModel&)> changeCloud;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"the same task", [](TaskModel&) {}, {}},
        {"only the seq and the assignment", [](TaskModel& t) {
             t.seq = 99;
             t.assign = Assign::fromJson(nlohmann::ordered_json::parse(R"({"target": "machine"})"));
         }, {}},
        {"a zero duration against no style", [](TaskModel& t) {
             t.style = StyleModel{};
             t.style->timeTaken = Duration::zero();
         }, {}},
        {"content and start time", [](TaskModel& t) {
             t.content = "Read";
             t.startTime = wallDateTime(CivilDateTime{{2024, 6, 1}, 10, 0, 0});
         }, {"Task", "Start Time"}},
        {"every other field", [](TaskModel& t) {
             t.date = wallDate(CivilDate{2024, 6, 2});
             t.done = true;
             t.timezone = "Europe/Berlin";
             t.style = StyleModel{};
             t.style->timeTaken = std::chrono::minutes(30);
             t.style->reminder = true;
             t.tag = {"a", "b"};
             t.planPk = Uuid::generate();
         }, {"Date", "Completed", "Timezone", "Duration", "Reminder", "Tags", "Plan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskModel cloud = base;
        c.changeCloud(cloud);
        EXPECT_EQ(diffLabels(taskConflictDiffs(base, cloud)), c.labels);
    }
    TaskModel cloud = base;
    cloud.style = StyleModel{};
    cloud.style->timeTaken = std::chrono::minutes(90);
    cloud.tag = {"x", "y"};
    const auto diffs = taskConflictDiffs(base, cloud);
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0], (ConflictFieldDiff{"Duration", "—", "1h30m"}));
    EXPECT_EQ(diffs[1], (ConflictFieldDiff{"Tags", "", "x, y"}));
}

class ResolvePageStateTest : public ConflictServiceTest {
protected:
    std::shared_ptr<ResolveConflictPageState> page(ConflictDevice& d, SyncRecordType type, const Uuid& u) {
        ResolveConflictPageState::Hooks hooks;
        hooks.repository = [repo = d.repo]() -> Task<std::shared_ptr<SyncRepository>> { co_return repo; };
        hooks.confirm = [this](std::string, std::string message, std::string) -> Task<bool> {
            questions.push_back(message);
            co_return answer;
        };
        hooks.onChange = [this] { ++changes; };
        hooks.onClose = [this](bool result) { closedWith = result; };
        return std::make_shared<ResolveConflictPageState>(type, u, *d.db, std::move(hooks));
    }

    bool answer = true;
    std::vector<std::string> questions;
    int changes = 0;
    std::optional<bool> closedWith;
};

// The fault: a page that offers the choices before the cloud version is there, after a failure,
// or that closes without the choice having written anything.
TEST_F(ResolvePageStateTest, StatesAfterEachAnswer) {
    ConflictDevice d("page-states");
    enable(d);
    const Uuid u = conflictedTask(d, 2, 5);
    auto state = page(d, SyncRecordType::task, u);
    EXPECT_TRUE(state->view().loading);
    EXPECT_TRUE(state->view().busy());
    awaitOnLoop(state->load());
    ASSERT_TRUE(state->view().cloud.has_value());
    ASSERT_TRUE(state->view().local.has_value());
    EXPECT_FALSE(state->view().busy());
    EXPECT_EQ(std::get<TaskModel>(state->view().cloud->record).content, "cloud content");

    // Declined: nothing is sent.
    answer = false;
    awaitOnLoop(state->localOverridesCloud());
    EXPECT_EQ(resolveRequests(), 0u);
    EXPECT_FALSE(closedWith.has_value());

    // The service holds a newer version: it is shown, with the message, and both choices return.
    answer = true;
    awaitOnLoop(state->localOverridesCloud());
    EXPECT_FALSE(closedWith.has_value());
    EXPECT_EQ(state->view().info, cloudNewerText());
    EXPECT_FALSE(state->view().busy());
    EXPECT_EQ(std::get<TaskModel>(state->view().cloud->record).sync.version, 5);

    // Chosen again at the new version: accepted, the page closes.
    awaitOnLoop(state->localOverridesCloud());
    EXPECT_EQ(closedWith, true);
    EXPECT_EQ(row(d, u).syncStatus, SyncStatus::applied);
    EXPECT_EQ(row(d, u).version, 6);
    EXPECT_EQ(questions.size(), 3u);
}

TEST_F(ResolvePageStateTest, CloudOverridesLocalAndItsFailures) {
    ConflictDevice d("page-cloud");
    enable(d);
    const Uuid u = conflictedTask(d, 2, 5);
    auto state = page(d, SyncRecordType::task, u);
    awaitOnLoop(state->load());
    awaitOnLoop(state->cloudOverridesLocal());
    EXPECT_EQ(closedWith, true);
    EXPECT_EQ(row(d, u).content, "cloud content");
    EXPECT_EQ(row(d, u).syncStatus, SyncStatus::applied);

    // The service has no such record: the load fails and the choices stay off.
    closedWith.reset();
    auto missing = page(d, SyncRecordType::plan, Uuid::generate());
    awaitOnLoop(missing->load());
    EXPECT_FALSE(missing->view().cloud.has_value());
    EXPECT_EQ(missing->view().error, failedToFetchCloudText());
    EXPECT_TRUE(missing->view().busy());

    // The service has it, this device does not: the choice is reported, not a success.
    const Uuid cloudOnly = Uuid::generate();
    sync.putRow(kUser, "independentTasks", cloudOnly.toJson(), SyncJson::parse(R"({"content": "elsewhere"})"), 1, "b");
    auto absent = page(d, SyncRecordType::task, cloudOnly);
    awaitOnLoop(absent->load());
    ASSERT_TRUE(absent->view().cloud.has_value());
    EXPECT_FALSE(absent->view().local.has_value());
    awaitOnLoop(absent->cloudOverridesLocal());
    EXPECT_FALSE(closedWith.has_value());
    EXPECT_EQ(absent->view().error, nothingStoredLocallyText());
    EXPECT_TRUE(absent->view().busy());
    EXPECT_FALSE(awaitOnLoop(d.db->taskDao().getTask(cloudOnly)).has_value());
}

// The fault: a page that was left still changing its state or closing whatever is shown then.
TEST_F(ResolvePageStateTest, NothingHappensAfterThePageClosed) {
    ConflictDevice d("page-left");
    enable(d);
    const Uuid u = conflictedTask(d, 2, 2);
    auto state = page(d, SyncRecordType::task, u);
    Job load = start(state->load(), [](Result<void>) {});
    state->markClosed();
    ASSERT_TRUE(runLoopUntil([&] { return load.done(); }, std::chrono::seconds(10)));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(state->view().loading);
}

}  // namespace
