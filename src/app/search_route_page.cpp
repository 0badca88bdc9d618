// The page of "/search" until the advanced search comes: it shows the active list filter in its
// banner and offers the filter button in the app bar, so the filter can be edited and cleared in
// the main window.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/filter_providers.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_banner.hpp"
#include "app/widgets/filter_button.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Shows whether a list filter is active and lets the user change or clear it. The page keeps no
// copy of the filter: clearing goes through the notifier of filterProvider, and the listener then
// hands the new value to render, which sets the banner and the note together.
class SearchRoutePage final : public RoutePage {
public:
    // The members are built in the order they are declared below, not in the order written here.
    // The banner's callback uses container_, which is declared first and so is already bound.
    explicit SearchRoutePage(const RoutePageContext& context)
        : container_(context.container), filterButton_(context.container, FilterPopupFields{}),
          banner_([this] { container_.notifier(filterProvider).clear(); }) {
        body_.set_orientation(Gtk::ORIENTATION_VERTICAL);
        body_.set_spacing(12);
        body_.set_border_width(16);
        body_.set_name("search-page");
        note_.set_line_wrap(true);
        note_.set_xalign(0);
        note_.get_style_context()->add_class("dim-label");
        body_.pack_start(banner_.widget(), Gtk::PACK_SHRINK);
        body_.pack_start(note_, Gtk::PACK_SHRINK);
        // This has to come before any render: show_all also shows the banner, which render hides
        // again when no filter is set.
        body_.show_all();
        // The callback captures this, so the page must stay at one address for as long as the
        // subscription lives.
        subscription_ = container_.listen(
            filterProvider, [this](const std::optional<SearchModel>&, const SearchModel& filter) { render(filter); },
            nullptr, true);
    }

    Gtk::Widget& widget() override { return body_; }
    std::string title() const override { return routeTitle("search"); }
    Gtk::Widget* appBarActions() override { return &filterButton_.widget(); }
    // The note's texts are picked by tr when render runs, so a new language needs another render;
    // the filter is read afresh from the container.
    void languageChanged() override {
        filterButton_.languageChanged();
        render(container_.read(filterProvider));
    }

private:
    void render(const SearchModel& filter) {
        banner_.setFilter(filter);
        // Asked once for both uses, so the banner and the wording of the note cannot disagree.
        const bool active = filter.hasCriterion();
        banner_.widget().set_visible(active);
        const std::string note = active ? tr("The list filter above applies to the task and plan lists.",
                                             "上面的过滤条件作用于任务和计划列表。",
                                             "上のフィルタはタスクと計画のリストに適用されます。",
                                             "El filtro de arriba se aplica a las listas de tareas y planes.")
                                        : tr("No filter is active. Use the filter button to set one.",
                                             "当前没有过滤条件。使用过滤按钮来设置。",
                                             "フィルタは設定されていません。フィルタボタンで設定できます。",
                                             "No hay ningún filtro activo. Usa el botón de filtro para definir uno.");
        const std::string later = tr("The advanced search comes in a later version.", "高级搜索将在后续版本中提供。",
                                     "詳細検索は今後のバージョンで追加されます。",
                                     "La búsqueda avanzada llegará en una versión posterior.");
        note_.set_text(note + "\n" + later);
        // The accessible name is the filter sentence alone, without the line about the later
        // version.
        setAccessibleName(note_, note);
    }

    // Held by reference, so the container must outlive the page.
    ProviderContainer& container_;
    FilterButton filterButton_;
    Gtk::Box body_;
    FilterBanner banner_;
    Gtk::Label note_;
    // Declared last and so destroyed first, before the banner and the note that its callback
    // writes to.
    ProviderSubscription subscription_;
};

}  // namespace

KSV_ROUTE_PAGE(search, [](const RoutePageContext& c) { return std::make_unique<SearchRoutePage>(c); });

}  // namespace ksv
