// Interim body until the countdown's presentations land: its name only.
#include "tasks/countdown_page.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "engine/task_countdown.hpp"

namespace ksv {

struct CountdownPage::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label name;
    std::shared_ptr<TaskCountdown> countdown;
    CountdownPageHandlers handlers;
};

CountdownPage::CountdownPage(ProviderContainer&, std::shared_ptr<TaskCountdown> countdown, CountdownPresentation,
                             CountdownPageHandlers handlers)
    : parts_(std::make_unique<Parts>()) {
    parts_->countdown = std::move(countdown);
    parts_->handlers = std::move(handlers);
    parts_->name.set_text(parts_->countdown ? parts_->countdown->name : std::string());
    parts_->box.pack_start(parts_->name, Gtk::PACK_SHRINK);
    parts_->box.show_all();
}
CountdownPage::~CountdownPage() = default;
Gtk::Widget& CountdownPage::widget() { return parts_->box; }
void CountdownPage::languageChanged() {}

}  // namespace ksv
