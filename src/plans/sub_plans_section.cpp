// Interim body: an empty section until the sub-plan section is built.
#include "plans/sub_plans_section.hpp"

#include <gtkmm.h>

namespace ksv {

struct SubPlansSection::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
};

SubPlansSection::SubPlansSection(ProviderContainer&, AppDatabase&, Router*, PlanEditController&)
    : parts_(std::make_unique<Parts>()) {}
SubPlansSection::~SubPlansSection() = default;
Gtk::Widget& SubPlansSection::widget() { return parts_->box; }
std::size_t SubPlansSection::count() const { return 0; }
void SubPlansSection::setCountChanged(std::function<void(std::size_t)>) {}
void SubPlansSection::refresh() {}
void SubPlansSection::languageChanged() {}
std::vector<Uuid> SubPlansSection::shownOrder() const { return {}; }
bool SubPlansSection::moveRow(std::size_t, std::size_t) { return false; }

Task<bool> addSubPlan(ProviderContainer&, AppDatabase&, Gtk::Window&, Router*, Plan) { co_return false; }

}  // namespace ksv
