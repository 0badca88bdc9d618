/*
 * Builds the widgets once in the constructor and leaves the title and body empty; render() then
 * fills them from a route state and may be called again whenever that state changes. Until the
 * first render(), title() returns an empty string. The widgets live in Parts on the heap, at an
 * address that stays the same for the view's whole life.
 */
#include "tasks/task_edit_page_loading.hpp"

#include <gtkmm.h>

#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/app_bar_title.hpp"
#include "platform/texts.hpp"

namespace ksv {

struct TaskEditLoadingView::Parts {
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button back;
    Gtk::Label title;
    Gtk::Box middle{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Spinner spinner;
    Gtk::Label body;
    std::function<void()> onBack;
};

TaskEditLoadingView::TaskEditLoadingView(std::function<void()> back) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.onBack = std::move(back);
    p.bar.set_border_width(8);
    p.bar.get_style_context()->add_class("app-bar");
    p.back.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    p.back.set_relief(Gtk::RELIEF_NONE);
    // The handler stays valid after the constructor returns, because p refers to the heap object
    // that also owns this button. An empty callback makes a click do nothing.
    p.back.signal_clicked().connect([&p] {
        if (p.onBack) p.onBack();
    });
    styleAppBarTitle(p.title);
    p.title.set_xalign(0);
    p.bar.pack_start(p.back, Gtk::PACK_SHRINK);
    p.bar.pack_start(p.title, Gtk::PACK_EXPAND_WIDGET);
    p.root.pack_start(p.bar, Gtk::PACK_SHRINK);
    p.root.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
    p.spinner.set_size_request(32, 32);
    p.body.set_line_wrap(true);
    p.body.set_justify(Gtk::JUSTIFY_CENTER);
    p.middle.set_valign(Gtk::ALIGN_CENTER);
    p.middle.set_halign(Gtk::ALIGN_CENTER);
    p.middle.pack_start(p.spinner, Gtk::PACK_SHRINK);
    p.middle.pack_start(p.body, Gtk::PACK_SHRINK);
    p.root.pack_start(p.middle, Gtk::PACK_EXPAND_WIDGET);
    // This shows the spinner too; render() hides it again for a state other than loading.
    p.root.show_all();
}

TaskEditLoadingView::~TaskEditLoadingView() = default;

Gtk::Widget& TaskEditLoadingView::widget() { return parts_->root; }

std::string TaskEditLoadingView::title() const { return parts_->title.get_text(); }

void TaskEditLoadingView::render(const RoutePageState& state) {
    Parts& p = *parts_;
    const RoutePageTexts texts = routePageTexts(state);
    p.title.set_text(texts.title);
    p.body.set_text(texts.body);
    setAccessibleName(p.body, texts.body);
    // Translated here and not in the constructor, so a render() after a language change renews it.
    setAccessibleName(p.back, tr("Back", "返回", "戻る", "Atrás"));
    const bool loading = state.kind == RoutePageKind::loading;
    p.spinner.set_visible(loading);
    if (loading) p.spinner.start();
    else p.spinner.stop();
}

}  // namespace ksv
