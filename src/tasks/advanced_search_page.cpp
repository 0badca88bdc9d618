// The page of "/search": the search form in a collapsing header over the results of the query in
// searchProvider. The header floats over the top of the results; scrolling shrinks it, fades the
// form out and, past the switch point, shows the query's banner in the bar that stays. The rows
// are the task rows of the day lists without their leading control; the list is kept by uuid, so
// a further page only appends rows.
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>

#include <glibmm/main.h>

#include "app/app_messenger.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_button.hpp"
#include "app/widgets/filter_header.hpp"
#include "app/widgets/list_row.hpp"
#include "app/widgets/search_form.hpp"
#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/advanced_search.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/task_row_menu_actions.hpp"
#include "tasks/task_tile.hpp"

namespace ksv {

namespace {

constexpr const char* kAdvancedSearchCss = R"css(
list.search-results, list.search-results row { background-color: transparent; }
list.search-results row { padding: 0; }
.search-form-header { background-color: @ksv_surface; border-bottom: 1px solid alpha(@ksv_outlineVariant, 0.6); }
label.search-total { color: @ksv_onSurfaceVariant; font-size: smaller; }
label.search-error { color: @ksv_error; }
)css";

void ensureAdvancedSearchStyle() {
    static Glib::RefPtr<Gtk::CssProvider> provider;
    auto screen = Gdk::Screen::get_default();
    if (provider || !screen) return;
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kAdvancedSearchCss);
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

struct SearchResultRow {
    Uuid uuid;
    Gtk::ListBoxRow row;
    std::unique_ptr<TaskTile> tile;
};

// The page's collapsing header: the search form bound to searchProvider in the large area, the
// query's banner in the bar that stays. Its owner places it (height()) from the scroll offset.
class SearchFormHeader {
public:
    SearchFormHeader(ProviderContainer& container, AppDatabase& db) : container_(container), db_(db) {
        // An event box of its own paints the header's background over the rows scrolled below it.
        // Filled: the owner's placement decides its height, not its natural size.
        box_.set_valign(Gtk::ALIGN_FILL);
        box_.get_style_context()->add_class("search-form-header");
        build();
    }

    Gtk::Widget& widget() { return box_; }
    // The form's texts are set when it is made: a new one starts from the current query.
    void rebuild() {
        header_.reset();
        form_.reset();
        build();
        box_.show_all();
        setShrinkOffset(offset_);
    }
    void setFilter(const SearchModel& query) { header_->setFilter(query); }
    Gtk::Widget* keywordField() { return form_->keywordField(); }
    void setShrinkOffset(double offset) {
        offset_ = offset;
        header_->setShrinkOffset(offset);
    }
    // The expanded height for the width: the form's own height with the header's padding.
    int expandedHeight(int width) const {
        int minimum = 0, natural = 0;
        form_->widget().get_preferred_height_for_width(std::max(1, width - 32), minimum, natural);
        return std::max(natural + 32, kFilterHeaderBarHeight);
    }
    // The height at the scroll offset: shrinking from the expanded height down to the bar.
    int height(int expanded) const {
        const int shrink = static_cast<int>(std::min<double>(offset_, std::max(0, expanded - kFilterHeaderBarHeight)));
        return std::max(kFilterHeaderBarHeight, expanded - shrink);
    }

private:
    void build() {
        SearchFormFields fields;
        fields.start = container_.read(searchProvider);
        fields.options = {.simple = false, .showTags = true, .closeOnClear = false};
        ProviderContainer* container = &container_;
        fields.onConfirm = [container](const SearchModel& q) { container->notifier(searchProvider).setQuery(q); };
        fields.clearSource = [container] { container->notifier(searchProvider).clear(); };
        AppDatabase* db = &db_;
        fields.planTags = [db]() -> Task<std::vector<std::string>> { co_return co_await db->planDao().getAllPlanTags(); };
        form_ = std::make_unique<SearchForm>(std::move(fields));
        header_ = std::make_unique<FilterHeader>(form_->widget(), container_.read(searchProvider),
                                                 [container] { container->notifier(searchProvider).clear(); });
        box_.add(header_->widget());
    }

    ProviderContainer& container_;
    AppDatabase& db_;
    std::unique_ptr<SearchForm> form_;
    Gtk::EventBox box_;
    std::unique_ptr<FilterHeader> header_;
    double offset_ = 0;
};

// The results of the query in searchProvider: its member of advancedSearchProvider rendered as
// the total, the rows (kept by uuid, so a further page only appends) and "Load more" / "No more".
class SearchResultsList {
public:
    SearchResultsList(ProviderContainer& container, Router& router, AppDatabase& db)
        : container_(container), router_(router), db_(db) {
        busy_.set_size_request(32, 32);
        busy_.set_halign(Gtk::ALIGN_CENTER);
        busy_.set_valign(Gtk::ALIGN_CENTER);
        for (Gtk::Label* l : {&message_, &total_, &noMore_, &footerError_}) {
            l->set_line_wrap(true);
            l->set_justify(Gtk::JUSTIFY_CENTER);
        }
        message_.set_valign(Gtk::ALIGN_CENTER);
        message_.set_margin_top(24);
        message_.get_style_context()->add_class("search-message");
        total_.set_xalign(0);
        total_.set_margin_start(16);
        total_.set_margin_top(4);
        total_.set_margin_bottom(4);
        total_.get_style_context()->add_class("search-total");
        total_.set_size_request(-1, 8);
        rows_.set_selection_mode(Gtk::SELECTION_NONE);
        rows_.set_activate_on_single_click(false);
        rows_.set_margin_start(8);
        rows_.set_margin_end(8);
        rows_.get_style_context()->add_class("search-results");
        footer_.set_margin_top(8);
        footer_.set_margin_bottom(16);
        footer_.set_halign(Gtk::ALIGN_CENTER);
        footerError_.get_style_context()->add_class("search-error");
        more_.set_relief(Gtk::RELIEF_NONE);
        more_.signal_clicked().connect([this] { loadMore(); });
        moreBox_.pack_start(moreSpinner_, Gtk::PACK_SHRINK);
        moreBox_.pack_start(moreLabel_, Gtk::PACK_SHRINK);
        more_.add(moreBox_);
        footer_.pack_start(footerError_, Gtk::PACK_SHRINK);
        footer_.pack_start(more_, Gtk::PACK_SHRINK);
        footer_.pack_start(noMore_, Gtk::PACK_SHRINK);
        results_.pack_start(total_, Gtk::PACK_SHRINK);
        results_.pack_start(rows_, Gtk::PACK_SHRINK);
        results_.pack_start(footer_, Gtk::PACK_SHRINK);
        column_.pack_start(busy_, Gtk::PACK_EXPAND_WIDGET);
        column_.pack_start(message_, Gtk::PACK_EXPAND_WIDGET);
        column_.pack_start(results_, Gtk::PACK_SHRINK);
        column_.show_all();
        // render() decides what shows; the page's own show_all() must not undo it. With results
        // already loaded when the page is built (another page set the query), it showed the
        // stopped spinner and the empty message, pushing the rows down, and a second "No more".
        column_.set_no_show_all(true);
        showQuery(container_.read(searchProvider));
        querySub_ = container_.listen(searchProvider,
                                      [this](const std::optional<SearchModel>&, const SearchModel& q) { showQuery(q); });
    }
    ~SearchResultsList() { *alive_ = false; }

    Gtk::Widget& widget() { return column_; }
    void languageChanged() {
        if (member_) render(container_.read(*member_));
        for (auto& r : rowList_) r->tile->update(r->tile->entry(), tileContext());
    }

private:
    void showQuery(const SearchModel& query) {
        if (member_ && member_->key() == advancedSearchProvider(query).key()) return;
        clearRows();
        member_.emplace(advancedSearchProvider(query));
        memberSub_ = container_.listen(
            *member_, [this](const std::optional<AsyncValue<SearchState>>&, const AsyncValue<SearchState>& v) { render(v); },
            nullptr, true);
    }

    void loadMore() {
        if (!member_) return;
        if (container_.read(*member_).hasError()) {
            container_.invalidate(*member_);  // the first page failed: build the member again
            return;
        }
        // Unowned: the notifier drops a page that comes back after its member is gone.
        spawn(container_.notifier(*member_).loadMore(), "load more search results");
    }

    void render(const AsyncValue<SearchState>& value) {
        using Kind = SearchResultsView::Kind;
        using Footer = SearchResultsView::Footer;
        const SearchResultsView view = searchResultsView(value);
        busy_.set_visible(view.kind == Kind::loading);
        if (view.kind == Kind::loading) busy_.start();
        else busy_.stop();
        message_.set_visible(view.kind == Kind::failed || view.kind == Kind::noResults);
        message_.set_text(view.message);
        const bool listed = view.kind == Kind::results;
        results_.set_visible(listed || view.kind == Kind::failed);
        if (!listed) clearRows();
        if (listed) renderRows(value.requireValue().items);
        total_.set_text(view.totalText);
        total_.set_visible(listed);
        const bool button = view.footer == Footer::loadMore || view.footer == Footer::loadingMore ||
                            view.footer == Footer::retry;
        more_.set_visible(button);
        more_.set_sensitive(view.footer != Footer::loadingMore);
        moreSpinner_.set_visible(view.footer == Footer::loadingMore);
        if (view.footer == Footer::loadingMore) moreSpinner_.start();
        else moreSpinner_.stop();
        moreLabel_.set_visible(view.footer != Footer::loadingMore);
        moreLabel_.set_text(view.footerText);
        const std::string busyName = tr("Loading", "加载中", "読み込み中", "Cargando");
        if (button) setAccessibleName(more_, view.footer == Footer::loadingMore ? busyName : view.footerText);
        footerError_.set_visible(!view.footerError.empty());
        footerError_.set_text(view.footerError);
        noMore_.set_visible(view.footer == Footer::noMore);
        noMore_.set_text(view.footer == Footer::noMore ? view.footerText : "");
    }

    TaskTileContext tileContext() const {
        TaskTileContext c;
        c.now = DateTime::now();
        return c;
    }

    void renderRows(const std::vector<TaskWrapper>& items) {
        // A further page extends the list; anything else is a new list.
        bool prefix = rowList_.size() <= items.size();
        for (std::size_t i = 0; prefix && i < rowList_.size(); ++i) prefix = rowList_[i]->uuid == items[i].uuid();
        if (!prefix) clearRows();
        const TaskTileContext context = tileContext();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i < rowList_.size()) {
                if (!(rowList_[i]->tile->entry() == items[i])) {
                    rowList_[i]->tile->update(items[i], context);
                    setAccessibleName(rowList_[i]->row, rowList_[i]->tile->view().title);
                }
                continue;
            }
            auto r = std::make_unique<SearchResultRow>();
            r->uuid = items[i].uuid();
            r->tile = std::make_unique<TaskTile>(TaskTileOptions{.hideControls = true}, tileHandlers());
            r->tile->update(items[i], context);
            setAccessibleName(r->row, r->tile->view().title);
            r->row.add(r->tile->widget());
            r->row.set_activatable(false);
            // The tile is the result's one Tab stop, named and described by itself.
            passRowFocusToContent(r->row);
            r->row.show_all();
            rows_.append(r->row);
            rowList_.push_back(std::move(r));
        }
    }
    void clearRows() {
        for (auto& r : rowList_) rows_.remove(r->row);
        rowList_.clear();
    }

    TaskTileHandlers tileHandlers() {
        TaskTileHandlers h;
        h.open = [this](const TaskWrapper& e) { openTaskEditor(router_, e); };
        h.act = [this](const TaskWrapper& e, const TaskRowActionItem& item) { act(e, item); };
        return h;
    }

    // The row's menu acts as in the day lists; the results were taken when the pages loaded, so
    // the row then shows the task as it is stored now (or goes, when it is gone for ever).
    void act(const TaskWrapper& e, const TaskRowActionItem& item) {
        if (item.action == TaskRowAction::deleteForever) {
            confirmJob_ = start(confirmDeleteForever(e, item));
            return;
        }
        spawn(runRowAction(e, item), item.label);
    }
    Task<void> confirmDeleteForever(TaskWrapper e, TaskRowActionItem item) {
        // Awaited into a local first: GCC 12 miscompiles a co_await inside the condition.
        const bool confirmed = co_await confirmDeleteTaskForever(&column_, e, item.label);
        if (confirmed) spawn(runRowAction(e, item), item.label);
    }
    // Spawned: a write that started finishes even when the list is gone meanwhile.
    Task<void> runRowAction(TaskWrapper e, TaskRowActionItem item) {
        const Uuid uuid = e.uuid();
        const std::weak_ptr<bool> alive = alive_;
        try {
            co_await runTaskRowAction(db_, e, item);
        } catch (const std::exception& error) {
            Logger::instance().warning(item.label + " failed", error.what());
            appMessengerKey.showMessage(error.what());
            co_return;
        }
        const auto list = alive.lock();
        if (!list || !*list || !member_) co_return;
        co_await container_.notifier(*member_).refreshResult(uuid);
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& db_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Spinner busy_;
    Gtk::Label message_;
    Gtk::Box results_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Label total_;
    Gtk::ListBox rows_;
    Gtk::Box footer_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label footerError_;
    Gtk::Button more_;
    Gtk::Box moreBox_{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Spinner moreSpinner_;
    Gtk::Label moreLabel_;
    Gtk::Label noMore_;
    std::optional<AsyncNotifierProvider<AdvancedSearchNotifier>> member_;
    std::vector<std::unique_ptr<SearchResultRow>> rowList_;
    ProviderSubscription querySub_;
    ProviderSubscription memberSub_;
    Job confirmJob_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The header floats over the top of the scrolled results; a spacer as high as the expanded header
// keeps the first rows below it until the user scrolls.
class AdvancedSearchPage final : public RoutePage {
public:
    explicit AdvancedSearchPage(const RoutePageContext& context)
        : container_(context.container), filterButton_(context.container, FilterPopupFields{}),
          header_(context.container, context.database), results_(context.container, context.router, context.database) {
        ensureAdvancedSearchStyle();
        root_.set_name("advanced-search-page");
        scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // With no results nothing inside takes the focus, and the pane would be an unnamed stop.
        scroll_.set_can_focus(false);
        spacer_.set_size_request(-1, expanded_);
        content_.pack_start(spacer_, Gtk::PACK_SHRINK);
        content_.pack_start(results_.widget(), Gtk::PACK_EXPAND_WIDGET);
        scroll_.add(content_);
        root_.add(scroll_);
        root_.add_overlay(header_.widget());
        // The header's height follows the scroll, not the other way round, so shrinking it never
        // moves the scroll position it is computed from. The C signal: its rectangle is the one
        // the overlay allocates from.
        g_signal_connect(root_.gobj(), "get-child-position", G_CALLBACK(&AdvancedSearchPage::placeHeader), this);
        scroll_.get_vadjustment()->signal_value_changed().connect([this] { followScroll(); });
        root_.show_all();
        querySub_ = container_.listen(
            searchProvider, [this](const std::optional<SearchModel>&, const SearchModel& q) { header_.setFilter(q); });
    }
    ~AdvancedSearchPage() override { *alive_ = false; }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return routeTitle("search"); }
    // The list filter's button stays here until the day pages offer their own.
    Gtk::Widget* appBarActions() override { return &filterButton_.widget(); }
    // The user came to type what they look for.
    Gtk::Widget* firstFocus() override { return header_.keywordField(); }
    void languageChanged() override {
        filterButton_.languageChanged();
        header_.rebuild();
        results_.languageChanged();
    }

private:
    // Measured while the overlay places the header, before the header is given its rectangle: a
    // height measured after the placing would leave the header one layout behind the form.
    void measureHeader(int width) {
        const int expanded = header_.expandedHeight(width);
        if (expanded == expanded_) return;
        expanded_ = expanded;
        // Not inside this allocation: the spacer's new size is laid out on the next turn.
        std::weak_ptr<bool> alive = alive_;
        Glib::signal_idle().connect_once([this, alive] {
            if (auto a = alive.lock(); a && *a) spacer_.set_size_request(-1, expanded_);
        });
    }
    static gboolean placeHeader(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* place, gpointer self) {
        auto* page = static_cast<AdvancedSearchPage*>(self);
        if (child != GTK_WIDGET(page->header_.widget().gobj())) return FALSE;
        const int width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
        page->measureHeader(width);
        *place = GdkRectangle{0, 0, width, page->header_.height(page->expanded_)};
        return TRUE;
    }
    void followScroll() {
        header_.setShrinkOffset(scroll_.get_vadjustment()->get_value());
        root_.queue_allocate();
    }

    ProviderContainer& container_;
    FilterButton filterButton_;
    Gtk::Overlay root_;
    Gtk::ScrolledWindow scroll_;
    Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box spacer_;
    SearchFormHeader header_;
    SearchResultsList results_;
    int expanded_ = 240;
    ProviderSubscription querySub_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

KSV_ROUTE_PAGE(search, [](const RoutePageContext& c) { return std::make_unique<AdvancedSearchPage>(c); });

}  // namespace ksv
