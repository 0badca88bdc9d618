/*
 * Fills a combo box from the category provider and reports the user's picks through onPicked.
 * Provider updates go to Parts::fill, which switches a stack between spinner, error text and
 * combo. The chosen id lives in Parts::value, apart from the combo, so set() works before the list
 * has loaded and the next fill selects it.
 */
#include "clippings/clipping_category_chooser.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "clippings/clipping_providers.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

struct ClippingCategoryChooser::Parts {
    ClippingCategoryChooser* owner = nullptr;
    ProviderContainer& container;
    Gtk::Stack stack;
    Gtk::ComboBoxText combo;
    Gtk::Spinner spinner;
    Gtk::Label error;
    std::optional<Uuid> value;
    // True while code changes the combo: remove_all and set_active_id emit the same changed signal
    // as a pick, and the handler must not report those.
    bool filling = false;
    // Declared last, so it is destroyed before the widgets its callback fills.
    ProviderSubscription subscription;

    explicit Parts(ProviderContainer& c) : container(c) {}

    static std::string idOf(const std::optional<Uuid>& id) { return id ? id->toString() : std::string("none"); }

    void fill(const AsyncValue<std::vector<ClippingCatg>>& list) {
        if (list.isLoading()) {
            spinner.start();
            stack.set_visible_child(spinner);
            return;
        }
        if (list.hasError()) {
            error.set_text(tr("Error: ", "错误：", "エラー：", "Error: ") + describeError(list.error()));
            stack.set_visible_child(error);
            return;
        }
        filling = true;
        combo.remove_all();
        combo.append("none", tr("Uncategorized", "未分类", "未分類", "Sin categoría"));
        for (const ClippingCatg& c : *list.valueOrNull())
            if (c.uuid) combo.append(c.uuid->toString(), c.name);
        // A value missing from the list shows "none" but stays in value, so a later list that
        // contains it selects it again.
        if (!combo.set_active_id(idOf(value))) combo.set_active_id("none");
        filling = false;
        stack.set_visible_child(combo);
    }
};

ClippingCategoryChooser::ClippingCategoryChooser(ProviderContainer& container)
    : parts_(std::make_unique<Parts>(container)) {
    Parts& p = *parts_;
    p.owner = this;
    setAccessibleName(p.combo, tr("Category", "分类", "カテゴリ", "Categoría"));
    p.combo.set_tooltip_text(tr("Category", "分类", "カテゴリ", "Categoría"));
    if (auto* cell = dynamic_cast<Gtk::CellRendererText*>(p.combo.get_first_cell())) {
        cell->property_ellipsize() = Pango::ELLIPSIZE_END;
        cell->property_width_chars() = 12;
    }
    p.error.set_xalign(0);
    p.error.set_line_wrap(true);
    p.stack.add(p.spinner);
    p.stack.add(p.combo);
    p.stack.add(p.error);
    p.stack.set_size_request(-1, 40);
    // Capturing p by reference works because Parts sits on the heap behind parts_ and keeps its
    // address.
    p.combo.signal_changed().connect([&p] {
        if (p.filling) return;
        const std::string id = p.combo.get_active_id();
        // The combo gives an empty id when no entry is active; that is not a choice.
        if (id.empty()) return;
        p.value = id == "none" ? std::nullopt : std::optional<Uuid>(Uuid::parse(id));
        if (p.owner->onPicked) p.owner->onPicked(p.value);
    });
    p.stack.show_all();
    p.subscription = container.listen(
        clippingCatgsProvider,
        [&p](const std::optional<AsyncValue<std::vector<ClippingCatg>>>&, const AsyncValue<std::vector<ClippingCatg>>& v) {
            p.fill(v);
        },
        [](std::exception_ptr e) { Logger::instance().error("The clipping categories could not be read", e); }, true);
}

ClippingCategoryChooser::~ClippingCategoryChooser() = default;

Gtk::Widget& ClippingCategoryChooser::widget() { return parts_->stack; }

// Before the first list the combo has no entries and both selections fail; value still holds the
// id for fill.
void ClippingCategoryChooser::set(const std::optional<Uuid>& categoryId) {
    Parts& p = *parts_;
    p.value = categoryId;
    p.filling = true;
    if (!p.combo.set_active_id(Parts::idOf(categoryId))) p.combo.set_active_id("none");
    p.filling = false;
}

void ClippingCategoryChooser::setLocked(bool locked) { parts_->combo.set_sensitive(!locked); }

}  // namespace ksv
