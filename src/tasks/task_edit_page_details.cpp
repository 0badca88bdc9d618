/*
 * Fills one section from whichever form controller it was given: both constructors store their
 * pointer in Parts and then call build(), so one of taskForm and pTaskForm is set and the other
 * stays null. With a task form, the switch follows two sources, the form's listener and the
 * shortcut provider, and both end in renderPreset(). A user's toggle runs the other way, through
 * presetToggled() to the provider's notifier. The callbacks hold a bare this, so the destructor
 * has to undo each registration.
 */
#include "tasks/task_edit_page_details.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "app/app_messenger.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/client_names.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "model/task_date_time.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_shortcuts.hpp"

namespace ksv {

namespace {

std::string detailsPresetText() { return tr("As preset task", "作为预设任务", "プリセットタスクにする", "Como tarea predefinida"); }

}  // namespace

struct TaskDetailsSection::Parts {
    explicit Parts(ProviderContainer& c) : container(c) {}

    ProviderContainer& container;
    // Not owned. The form must outlive the section, whose destructor still calls removeListener()
    // on it.
    TaskEditController* taskForm = nullptr;
    PTaskEditController* pTaskForm = nullptr;
    std::size_t listener = 0;
    // Copied into the completion of a list write, which can then test it even when this struct is
    // gone. It has to be tested before any member is read.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ProviderSubscription shortcutsWatch;
    // What the provider's list last said about this task, which can differ from what the switch
    // shows while a write is under way.
    bool isShortcut = false;
    // True while renderPreset() sets the switch: set_active() emits the same signal as a click,
    // and without this flag a redraw would write the list.
    bool writing = false;
    Job job;

    Gtk::Box presetRow{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Image presetIcon;
    Gtk::Label presetTitle;
    Gtk::Switch preset;
    // After the row it holds, so it lets the row go first.
    RecordInfoSection info;

    void build() {
        info.widget().set_name("task-details-section");
        presetRow.set_border_width(8);
        presetIcon.set_from_icon_name("user-bookmarks-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        presetTitle.set_xalign(0);
        preset.set_valign(Gtk::ALIGN_CENTER);
        presetRow.pack_start(presetIcon, Gtk::PACK_SHRINK);
        presetRow.pack_start(presetTitle, Gtk::PACK_EXPAND_WIDGET);
        presetRow.pack_end(preset, Gtk::PACK_SHRINK);
        presetRow.show_all();
        // Set after show_all(), which would skip a row already marked this way. From here on a
        // show_all() on a parent leaves the row as renderPreset() set it.
        presetRow.set_no_show_all(true);
        info.setLeading(presetRow);
        preset.property_active().signal_changed().connect([this] {
            if (!writing) presetToggled(preset.get_active());
        });
        // For a potential task nothing is watched and listener stays 0, so the destructor tests
        // the same pointer before removing it.
        if (taskForm) {
            listener = taskForm->addListener([this] { renderPreset(); });
            shortcutsWatch = container.listen(
                taskShortcutsProvider,
                [this](const std::optional<AsyncValue<std::vector<TaskModel>>>&, const AsyncValue<std::vector<TaskModel>>& v) {
                    // A state without a value leaves isShortcut at its last answer.
                    if (const auto* list = v.valueOrNull()) shortcutsChanged(*list);
                },
                [](std::exception_ptr e) { Logger::instance().error("The task shortcuts could not be read", e); }, true);
        }
        renderTexts();
        render();
    }

    void shortcutsChanged(const std::vector<TaskModel>& list) {
        const std::optional<Uuid> uuid = taskForm->current().uuid;
        // The uuid is tested first because two empty optionals compare equal: a task without one
        // would otherwise match a list entry without one.
        isShortcut = uuid && std::any_of(list.begin(), list.end(), [&](const TaskModel& t) { return t.uuid == uuid; });
        renderPreset();
    }

    void presetToggled(bool on) {
        const std::optional<Uuid> uuid = taskForm ? taskForm->current().uuid : std::nullopt;
        if (!uuid) return;
        auto& shortcuts = container.notifier(taskShortcutsProvider);
        // isShortcut is left alone here, as shortcutsChanged() is what updates it. After a failed
        // write, renderPreset() therefore moves the switch back to what the list last said.
        Task<void> writingList = on ? shortcuts.addShortcut(*uuid) : shortcuts.removeShortcut(*uuid);
        job = start(std::move(writingList), [this, alive = alive](Result<void> r) {
            if (!*alive || !r.error()) return;
            Logger::instance().error("The task shortcut list could not be written", r.error());
            appMessengerKey.showMessage(describeError(r.error()));
            renderPreset();
        });
    }

    void renderTexts() {
        info.languageChanged();
        presetTitle.set_text(detailsPresetText());
        setAccessibleName(preset, detailsPresetText());
    }

    void renderPreset() {
        // Also runs for a potential task, where the null taskForm keeps the row hidden.
        presetRow.set_visible(taskForm && taskForm->current().uuid.has_value());
        writing = true;
        preset.set_active(isShortcut);
        writing = false;
    }

    void render() {
        renderPreset();
        std::vector<RecordInfoRow> rows;
        if (taskForm) {
            const TaskModel& t = taskForm->current();
            const ClientNames names = knownClientNames();
            rows = recordInfoRows(t.updatedAt, t.createdAt, t.sync, &names);
        } else if (pTaskForm) {
            rows.push_back({"x-office-calendar-symbolic", tr("Which Day", "哪一天", "日付", "Qué día"),
                            formatDate(pTaskForm->current().whichDay)});
        }
        info.show(rows);
    }
};

TaskDetailsSection::TaskDetailsSection(ProviderContainer& container, TaskEditController& form)
    : parts_(std::make_unique<Parts>(container)) {
    parts_->taskForm = &form;
    parts_->build();
}

TaskDetailsSection::TaskDetailsSection(ProviderContainer& container, PTaskEditController& form)
    : parts_(std::make_unique<Parts>(container)) {
    parts_->pTaskForm = &form;
    parts_->build();
}

// The flag falls first, so a write that completes during or after the cancel returns before it
// touches a member.
TaskDetailsSection::~TaskDetailsSection() {
    *parts_->alive = false;
    parts_->job.cancel();
    parts_->shortcutsWatch.close();
    if (parts_->taskForm) parts_->taskForm->removeListener(parts_->listener);
}

Gtk::Widget& TaskDetailsSection::widget() { return parts_->info.widget(); }

void TaskDetailsSection::languageChanged() {
    // New captions are not enough: the record rows hold strings translated when they were made, so
    // render() makes them again.
    parts_->renderTexts();
    parts_->render();
}

}  // namespace ksv
