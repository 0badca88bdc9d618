// Interim body: an empty section until the trigger section is built.
#include "plans/plan_triggers_section.hpp"

#include <gtkmm.h>

namespace ksv {

struct PlanTriggersSection::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
};

PlanTriggersSection::PlanTriggersSection(ProviderContainer&, PlanEditController&) : parts_(std::make_unique<Parts>()) {}
PlanTriggersSection::~PlanTriggersSection() = default;
Gtk::Widget& PlanTriggersSection::widget() { return parts_->box; }
void PlanTriggersSection::refresh() {}
void PlanTriggersSection::languageChanged() {}

}  // namespace ksv
