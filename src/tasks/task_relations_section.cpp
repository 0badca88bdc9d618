// Interim body until the section's rows land: the section's title only.
#include "tasks/task_relations_section.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "platform/texts.hpp"

namespace ksv {

struct TaskRelationsSection::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label title;
};

namespace {
std::unique_ptr<TaskRelationsSection::Parts> makeRelationsParts() {
    auto parts = std::make_unique<TaskRelationsSection::Parts>();
    parts->title.set_text(tr("Relationship", "关联", "関連", "Relaciones"));
    parts->box.pack_start(parts->title, Gtk::PACK_SHRINK);
    parts->box.show_all();
    return parts;
}
}  // namespace

TaskRelationsSection::TaskRelationsSection(ProviderContainer&, AppDatabase&, Router*, TaskEditController&)
    : parts_(makeRelationsParts()) {}
TaskRelationsSection::TaskRelationsSection(ProviderContainer&, AppDatabase&, Router*, PTaskEditController&)
    : parts_(makeRelationsParts()) {}
TaskRelationsSection::~TaskRelationsSection() = default;
Gtk::Widget& TaskRelationsSection::widget() { return parts_->box; }
void TaskRelationsSection::refresh() {}
void TaskRelationsSection::languageChanged() {
    parts_->title.set_text(tr("Relationship", "关联", "関連", "Relaciones"));
}

}  // namespace ksv
