// The generic edit page of one stored record without its widgets: the title with its change
// mark, the check before saving, Save, leaving, Copy, Delete, Restore and Del Forever with their
// questions, what the bottom row offers, and the route of "Resolve Conflict". It never writes
// the database itself; every effect goes through the owner's callbacks, and the dialogs are
// injected, so tests script the answers.
//
// Saving happens while the page is open: the page closes only once the owner's save completed,
// and stays open with the error when it failed (or when the form does not pass its check, also
// after Save in the leave dialog), so an edit is never dropped without the user seeing why.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/date_time.hpp"
#include "model/sync_model.hpp"
#include "platform/task.hpp"

namespace ksv {

// What the page does after an action.
enum class FrameOutcome {
    stay,
    closeSaved,    // the page's result is true
    closeDeleted,  // false
    close,         // no result
};

struct FrameConfirm {
    std::string title;
    std::string message;
    std::string confirmLabel;
    bool showCancel = true;
};

struct EntityEditFrameActions {
    std::function<Task<void>()> save;
    std::function<Task<void>()> remove;
    // True when a copy was made (the page then closes).
    std::function<Task<bool>()> copy;
    // Either missing: a deleted record shows "Has been deleted." instead of the two buttons.
    std::function<Task<void>()> restore;
    std::function<Task<void>()> deleteForever;
};

struct EntityEditFrameAsk {
    // The unsaved-changes dialog (create-copy form when asked): true Save, false Discard.
    std::function<Task<std::optional<bool>>(bool createCopy)> unsavedChanges;
    std::function<Task<std::optional<bool>>(FrameConfirm)> confirm;
};

struct EntityEditFrameOptions {
    std::string title;
    std::string deleteTitle;
    std::string confirmMessage;
    std::string copyText;
    bool showDelete = true;
    bool showActions = true;
    bool inConflict = false;
};

// The bottom row.
struct FrameActionRow {
    enum class Kind { none, live, deletedNotice, deletedActions };
    Kind kind = Kind::none;
    bool showDelete = false;
    std::string deleteLabel;
    bool showCopy = false;
};

class EntityEditFrameState {
public:
    EntityEditFrameState(EditControllerBase& controller, EntityEditFrameOptions options, EntityEditFrameActions actions,
                         EntityEditFrameAsk ask);

    EditControllerBase& controller() { return controller_; }
    const EntityEditFrameOptions& options() const { return options_; }
    void setOptions(EntityEditFrameOptions options) { options_ = std::move(options); }
    void setAsk(EntityEditFrameAsk ask) { ask_ = std::move(ask); }

    // The title, with " *" while the form has unsaved changes.
    std::string title() const;
    // The message above the action row: the form's errors, or a failed action's text.
    const std::optional<std::string>& message() const { return message_; }
    FrameActionRow actionRow() const;
    // The "syncResolve" route's parameters, when "Resolve Conflict" is offered.
    std::optional<std::map<std::string, std::string>> resolveConflictParams() const;

    // Passes without changes; else the form's errors, joined by line breaks, become the message.
    bool saveCheck();

    Task<FrameOutcome> pressSave();
    // Back, Escape and every other way out but Cancel.
    Task<FrameOutcome> requestClose();
    Task<FrameOutcome> pressCopy();
    Task<FrameOutcome> pressDelete();
    Task<FrameOutcome> pressRestore();
    Task<FrameOutcome> pressDeleteForever();

private:
    Task<bool> confirmed(FrameConfirm request);
    // Asks, then runs the callback; `done` once it succeeded.
    Task<FrameOutcome> confirmThenRun(FrameConfirm question, const std::function<Task<void>()>& action,
                                      FrameOutcome done);
    // Runs an owner's callback; a failure becomes the message and the page stays.
    Task<bool> ran(const std::function<Task<void>()>& action);

    EditControllerBase& controller_;
    EntityEditFrameOptions options_;
    EntityEditFrameActions actions_;
    EntityEditFrameAsk ask_;
    std::optional<std::string> message_;
};

// The delete button's label for a kind of record, in the current language.
std::string deleteButtonLabel(std::optional<DraftType> kind);
// The trash row's texts: the permanent delete and the notice in place of the buttons.
std::string frameDelForeverText();
std::string frameDeletedNoticeText();

// One row of the record info ("More") section.
struct RecordInfoRow {
    std::string icon;
    std::string caption;
    std::string value;
    friend bool operator==(const RecordInfoRow&, const RecordInfoRow&) = default;
};

// The rows of a record's sync part. "Last Modified By" shows "Local" for an empty id, else the
// client's name when `clientNames` knows it, else the id itself.
std::vector<RecordInfoRow> syncInfoTiles(const SyncModel& sync,
                                         const std::map<std::string, std::string>* clientNames = nullptr);
// "Update At" and "Create At" ("null" when absent), then the sync rows.
std::vector<RecordInfoRow> recordInfoRows(const std::optional<DateTime>& updatedAt,
                                          const std::optional<DateTime>& createdAt, const SyncModel& sync,
                                          const std::map<std::string, std::string>* clientNames = nullptr);

}  // namespace ksv
