// Interim body until the section's rows land: the section's title only.
#include "tasks/sub_task_section.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "platform/texts.hpp"

namespace ksv {

struct SubTaskSection::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label title;
    std::function<void(std::size_t)> countChanged;
};

SubTaskSection::SubTaskSection(ProviderContainer&, AppDatabase&, Router*, TaskEditController&)
    : parts_(std::make_unique<Parts>()) {
    languageChanged();
    parts_->box.pack_start(parts_->title, Gtk::PACK_SHRINK);
    parts_->box.show_all();
}
SubTaskSection::~SubTaskSection() = default;
Gtk::Widget& SubTaskSection::widget() { return parts_->box; }
std::size_t SubTaskSection::count() const { return 0; }
void SubTaskSection::setCountChanged(std::function<void(std::size_t)> changed) {
    parts_->countChanged = std::move(changed);
}
void SubTaskSection::refresh() {}
void SubTaskSection::languageChanged() { parts_->title.set_text(tr("Sub Tasks", "子任务", "サブタスク", "Subtareas")); }

}  // namespace ksv
