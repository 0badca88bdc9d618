// Interim body: an empty editor until the description editor is built.
#include "plans/description_editor.hpp"

#include <gtkmm.h>

namespace ksv {

struct DescriptionEditor::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
};

DescriptionEditor::DescriptionEditor(ProviderContainer&, Router*, PlanEditController&) : parts_(std::make_unique<Parts>()) {}
DescriptionEditor::~DescriptionEditor() = default;
Gtk::Widget& DescriptionEditor::widget() { return parts_->box; }
void DescriptionEditor::refresh() {}
void DescriptionEditor::languageChanged() {}

Task<bool> changeDescriptionSource(ProviderContainer&, Gtk::Widget&, PlanEditController&) { co_return false; }

}  // namespace ksv
