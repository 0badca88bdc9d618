// The Resolve Conflict page without its widgets: what it shows (loading, the cloud and local
// versions, the banners, which choice runs) and its three operations, load and the two choices.
// Every operation continues after a wait only while the page is still open, and changes the
// shown state in one step; nothing is retried by itself. The page renders `view()` whenever
// `onChange` fires and closes itself when `onClose` fires.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.hpp"
#include "sync/cloud_record.hpp"

namespace ksv {

class AppDatabase;
class SyncRepository;

// One field in which the local and the cloud task differ, as shown.
struct ConflictFieldDiff {
    std::string label;
    std::string local;
    std::string cloud;
    friend bool operator==(const ConflictFieldDiff&, const ConflictFieldDiff&) = default;
};

// The differing fields of two tasks in the order of the page's table: "Task", "Date", "Start
// Time", "Completed", "Timezone", "Duration", "Reminder", "Tags", "Plan". "—" stands for none.
std::vector<ConflictFieldDiff> taskConflictDiffs(const TaskModel& local, const TaskModel& cloud);

struct ResolveConflictView {
    bool loading = true;
    std::optional<CloudEntity> cloud;
    std::optional<CloudRecord> local;
    bool uploading = false;
    bool downloading = false;
    std::optional<std::string> info;
    std::optional<std::string> error;

    // While busy both choices are disabled; an error keeps them so until the page is opened again.
    bool busy() const { return loading || uploading || downloading || error.has_value(); }
};

// The confirmation the choices ask for; none or false ends the choice.
using ResolveConfirm = std::function<Task<bool>(std::string title, std::string message, std::string confirmLabel)>;
// The configured sync repository (it may fail, or time out, with the error the page shows).
using ResolveRepositorySource = std::function<Task<std::shared_ptr<SyncRepository>>()>;

class ResolveConflictPageState : public std::enable_shared_from_this<ResolveConflictPageState> {
public:
    struct Hooks {
        ResolveRepositorySource repository;
        ResolveConfirm confirm;
        std::function<void()> onChange;
        std::function<void(bool result)> onClose;
    };

    ResolveConflictPageState(SyncRecordType type, Uuid uuid, AppDatabase& db, Hooks hooks);

    SyncRecordType type() const { return type_; }
    const Uuid& uuid() const { return uuid_; }
    const ResolveConflictView& view() const { return view_; }
    bool closed() const { return closed_; }
    // The user left: nothing after a wait changes the state or closes the page any more.
    void markClosed() { closed_ = true; }

    Task<void> load();
    Task<void> localOverridesCloud();
    Task<void> cloudOverridesLocal();

private:
    Task<std::optional<CloudRecord>> readLocal();
    void changed();
    void finish();

    SyncRecordType type_;
    Uuid uuid_;
    AppDatabase& db_;
    Hooks hooks_;
    ResolveConflictView view_;
    bool closed_ = false;
};

// The page's texts.
std::string resolveConflictTitleText();
std::string localOverridesCloudText();
std::string cloudOverridesLocalText();
std::string cloudNewerText();
std::string failedToFetchCloudText();
std::string failedToResolveText();
std::string noDifferencesText();
std::string diffsNotSupportedText();
std::string localLabelText();
std::string cloudLabelText();

}  // namespace ksv
