// Interim body: an empty section until the relations section is built.
#include "plans/plan_relations_section.hpp"

#include <gtkmm.h>

namespace ksv {

struct PlanRelationsSection::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
};

PlanRelationsSection::PlanRelationsSection(ProviderContainer&, AppDatabase&, Router*, PlanEditController&,
                                           std::function<Task<bool>()>)
    : parts_(std::make_unique<Parts>()) {}
PlanRelationsSection::~PlanRelationsSection() = default;
Gtk::Widget& PlanRelationsSection::widget() { return parts_->box; }
void PlanRelationsSection::setSubPlanCount(std::size_t) {}
void PlanRelationsSection::refresh() {}
void PlanRelationsSection::languageChanged() {}

}  // namespace ksv
