// The form that edits one filter (SearchModel): the keyword, optionally the tag picker, the three
// switches, and Clear and Confirm; or, in the simple form, only "Show Deleted". It edits a copy;
// the source hears of it only through onConfirm and its clear (see SearchFormState).
#pragma once

#include <functional>
#include <memory>

#include "app/widgets/search_form_state.hpp"
#include "app/widgets/tag_picker_dialog.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct SearchFormFields {
    std::function<void(const SearchModel&)> onConfirm;
    // The source the form starts from and the clear() of its notifier.
    SearchModel start;
    std::function<void()> clearSource;
    SearchFormOptions options;
    // Closes the surrounding popup (Clear of a form with closeOnClear).
    std::function<void()> close;
    TagSource planTags;
};

class SearchForm {
public:
    explicit SearchForm(SearchFormFields fields);
    ~SearchForm();
    SearchForm(const SearchForm&) = delete;
    SearchForm& operator=(const SearchForm&) = delete;

    Gtk::Widget& widget();
    // The keyword field, where a search page opens with the focus; null in the simple form.
    Gtk::Widget* keywordField();
    const SearchFormState& state() const;

private:
    struct View;
    std::unique_ptr<View> view_;
};

}  // namespace ksv
