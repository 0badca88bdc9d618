/*
 * Shows the tile that picks a task's parent and fills it with candidates read from the database in
 * the background. reload() starts the read and its callback fills and shows the tile, or hides it
 * on failure. refresh() reads again only when the form's date, zone or task has changed, and
 * otherwise just repeats the form's parent.
 */
#include "tasks/parent_task_picker.hpp"

#include <gtkmm/widget.h>

#include "platform/logger.hpp"
#include "platform/task.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"
#include "tasks/parent_task_picker_rules.hpp"
#include "tasks/task_edit_controller.hpp"

namespace ksv {

namespace {

// What the candidates depend on: a task on another day (or zone) has other neighbours.
struct ParentPickerDay {
    std::optional<DateTime> date;
    std::optional<std::string> zone;
    std::optional<Uuid> uuid;
    friend bool operator==(const ParentPickerDay&, const ParentPickerDay&) = default;
};

ParentPickerDay parentPickerDayOf(const TaskModel& task) { return {task.date, task.timezone, task.uuid}; }

}  // namespace

// The callbacks capture this object's address, so it must stay where it was built; the owner holds
// it by pointer.
struct ParentTaskPicker::Parts {
    AppDatabase& db;
    TaskEditController& form;
    SelectPickerTile tile;
    std::optional<std::vector<TaskModel>> candidates;
    std::optional<ParentPickerDay> loadedFor;
    Job load;

    Parts(ParentTaskPicker& owner, AppDatabase& d, TaskEditController& f)
        : db(d), form(f),
          tile("system-users-symbolic", [] { return tr("Parent Task", "父任务", "親タスク", "Tarea principal"); },
               [] { return tr("None", "无", "なし", "Ninguna"); },
               [this, &owner](std::optional<Uuid> parent) {
                   setParentLink(form, parent);
                   // Read back from the form, so the tile shows the link the form really holds.
                   tile.set(form.parentId());
                   if (owner.onPicked) owner.onPicked();
               }) {}

    void reload() {
        // Noted before the read starts, so a refresh() meanwhile does not start a second one. A
        // failed read is likewise not repeated until the day, zone or task changes.
        loadedFor = parentPickerDayOf(form.current());
        load = start(loadParentTaskCandidates(db, form.current()), [this](Result<std::vector<TaskModel>> r) {
            if (r.error()) {
                try {
                    std::rethrow_exception(r.error());
                } catch (const std::exception& e) {
                    Logger::instance().warning("The parent task candidates could not be read", e.what());
                }
                // Makes candidates() return null, which tells a failed read from an empty list.
                candidates.reset();
                tile.widget().hide();
                return;
            }
            candidates = r.take();
            std::vector<PickerChoice> choices;
            for (const TaskModel& t : *candidates)
                if (t.uuid) choices.push_back({*t.uuid, t.content});
            tile.setChoices(std::move(choices));
            tile.set(form.parentId());
            tile.widget().show();
        });
    }
};

ParentTaskPicker::ParentTaskPicker(AppDatabase& db, TaskEditController& form)
    : parts_(std::make_unique<Parts>(*this, db, form)) {
    // Keeps a show_all() on a surrounding container from revealing the tile before its choices are
    // there.
    parts_->tile.widget().set_no_show_all(true);
    parts_->tile.widget().hide();
    parts_->reload();
}

ParentTaskPicker::~ParentTaskPicker() = default;

Gtk::Widget& ParentTaskPicker::widget() { return parts_->tile.widget(); }

void ParentTaskPicker::refresh() {
    Parts& p = *parts_;
    if (p.loadedFor != parentPickerDayOf(p.form.current())) {
        p.reload();
        return;
    }
    p.tile.set(p.form.parentId());
}

void ParentTaskPicker::retitle() { parts_->tile.retitle(); }

const std::vector<TaskModel>* ParentTaskPicker::candidates() const {
    return parts_->candidates ? &*parts_->candidates : nullptr;
}

}  // namespace ksv
