// The clippings of one category ("/clippings/category/:catId"; "uncategorized" for those without
// one): its own bar (back, the title, the filter, the menu of "Edit Category", "Export to
// Clipboard", "Fetch title" and "Clear"), the rows in key order updated in place by uuid, new
// rows of this device fading in, drag and drop (and "Move up"/"Move down" from the keyboard) to
// reorder, the row actions in a context menu, and "New Clipping". The clipping editor and the
// category editor open in the page's place and Back goes to them first. The rules are
// ClippingCategoryPageState's.
#include <gtkmm.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/app_bar_title.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/filter_button.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "clippings/clipping_category_page_state.hpp"
#include "clippings/clipping_catg_dialogs.hpp"
#include "clippings/clipping_edit_page.hpp"
#include "clippings/clipping_providers.hpp"
#include "clippings/clipping_title_fetcher.hpp"
#include "clippings/new_clipping_dialog.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// One clipboard for every page, made on first use and kept until the program ends, so the pointer
// put into the hooks stays valid after a page is gone.
Clipboard& clippingPageClipboard() {
    static SystemClipboard clipboard;
    return clipboard;
}

// done takes the result of addScreenCss, so a false result lets the next page try again, while a
// true one keeps the rules from being added twice.
void installClippingPageCss() {
    static bool done = false;
    if (done) return;
    done = addScreenCss(R"(
.ksv-clipping-row { border-radius: 4px; padding: 8px 12px; margin: 2px 12px; background-color: @ksv_surfaceContainerLow; }
.ksv-clipping-row label.ksv-clipping-content { color: @ksv_onSurface; }
.ksv-clipping-row.deleted label.ksv-clipping-content { color: alpha(@ksv_onSurfaceVariant, 0.6); }
.ksv-clipping-row label.ksv-clipping-title, .ksv-clipping-row label.ksv-clipping-trailing { color: @ksv_onSurfaceVariant; font-size: 0.85em; }
.ksv-clipping-list { background: transparent; }
.ksv-clipping-empty { color: @ksv_onSurfaceVariant; }
.ksv-clipping-error { color: @ksv_error; }
.ksv-clipping-fab { border-radius: 16px; padding: 12px; background: @ksv_primary; color: @ksv_onPrimary; border: none; }
.ksv-clipping-fab image { color: @ksv_onPrimary; }
)");
}

// A missing, empty or "uncategorized" catId gives nullopt, which stands for the clippings without
// a category; anything else goes through decodeRouteId.
std::optional<Uuid> clippingPageCategoryOf(const RouteLocation& location) {
    auto it = location.params.find("catId");
    if (it == location.params.end() || it->second.empty() || it->second == "uncategorized") return std::nullopt;
    return decodeRouteId(it->second);
}

// TARGET_SAME_APP keeps drags from other programs out. A row dragged from elsewhere in this
// program can still arrive, and dropOnto ignores its id if it is not in shown_.
const std::vector<Gtk::TargetEntry>& clippingRowTargets() {
    static const std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry("ksv-clipping-row", Gtk::TARGET_SAME_APP, 0)};
    return targets;
}

// Provider updates drive the page: followHead subscribes to the head of the clippings, renderList
// takes each new list into shown_ and drops gone rows, and placeRows makes or moves the rest in
// timed steps. User actions go the other way, through state_, and do not touch the rows
// themselves; those change when the next list arrives. The container, router and database are held
// by reference and must outlive the page.
class ClippingCategoryPage : public RoutePage {
public:
    // hooks() runs while state_ is being built, before alive_, root_ and the other later members
    // exist. It may therefore only capture this in its lambdas, not read those members itself.
    explicit ClippingCategoryPage(const RoutePageContext& c)
        : container_(c.container), router_(c.router), db_(c.database), serial_(c.location.serial),
          state_(c.database, clippingPageCategoryOf(c.location), hooks()), filter_(c.container, FilterPopupFields{.simple = true, .showTags = true}) {
        ensureSharedWidgetCss();
        installClippingPageCss();
        build();
        categories_ = container_.listen(
            clippingCatgsProvider,
            [this](const std::optional<AsyncValue<std::vector<ClippingCatg>>>&, const AsyncValue<std::vector<ClippingCatg>>& v) {
                // Stored before renderBar, because title() works out the text from catgs_.
                catgs_ = v;
                renderBar();
            },
            logged(), true);
        followHead();
        // Renders the last list again rather than reading a new one: the message for an empty list
        // depends on the filter's includeDeleted.
        filterSub_ = container_.listen(
            filterProvider, [this](const std::optional<SearchModel>&, const SearchModel&) { renderList(lastList_); }, logged());
    }

    // Callbacks that can run after the page is gone hold a copy of alive_ and check it. The idle
    // step of placeRows captures only this, so it has to be disconnected here.
    ~ClippingCategoryPage() override {
        *alive_ = false;
        pendingRows_.disconnect();
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return state_.title(catgs_); }
    bool showsAppBar() const override { return false; }

    // An open editor decides about Back itself. False means the page has nothing of its own to
    // close and the caller goes on with its usual handling.
    bool handleBack() override {
        if (clippingEditor_) return clippingEditor_->handleBack();
        if (catgEditor_) return catgEditor_->handleBack();
        return false;
    }

    void languageChanged() override {
        filter_.languageChanged();
        renderTexts();
        renderBar();
        renderList(lastList_);
    }

private:
    struct Row {
        Gtk::ListBoxRow row;
        Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 12};
        Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
        Gtk::Label content;
        Gtk::Label pageTitle;
        Gtk::Label trailing;
        // The clipping the widgets currently show. placeRows compares it with the new one to skip
        // unchanged rows, and the row's menu and drag handlers read the uuid from it.
        Clipping clipping;
        // A connection does not end with its owner: a row let go mid-fade (the page left, the
        // row removed) would otherwise be painted by the timer after it is gone.
        sigc::connection fade;
        ~Row() { fade.disconnect(); }
    };

    // Gives state_ its ways to ask, tell and copy, so that the rules need no widgets. The confirm
    // and fetchTitles lambdas use the page through this and are valid only as long as it lives.
    ClippingCategoryPageHooks hooks() {
        ClippingCategoryPageHooks h;
        h.confirm = [this](std::string title, std::string message) {
            return showConfirmDialog(&root_, title, message, tr("Confirm", "确认", "確認", "Confirmar"));
        };
        h.message = [](const std::string& text) { appMessengerKey.showMessage(text); };
        h.fetchTitles = [this](TitleFetchRequest r) { startClippingTitleFetch(container_, r); };
        h.clipboard = &clippingPageClipboard();
        return h;
    }

    // Static and without a capture, so the error handler does not depend on the page still being
    // there.
    static std::function<void(std::exception_ptr)> logged() {
        return [](std::exception_ptr e) { Logger::instance().error("The clippings page could not read its state", e); };
    }

    void build() {
        root_.set_name("clipping-category-page");
        back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
        back_.set_relief(Gtk::RELIEF_NONE);
        back_.signal_clicked().connect([this] {
            if (router_.canPop()) router_.pop();
        });
        titleLabel_.set_xalign(0);
        titleLabel_.set_ellipsize(Pango::ELLIPSIZE_END);
        styleAppBarTitle(titleLabel_);
        menuButton_.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
        menuButton_.set_relief(Gtk::RELIEF_NONE);
        menuButton_.signal_clicked().connect([this] { openMenu(); });
        bar_.set_margin_start(8);
        bar_.set_margin_end(8);
        bar_.set_margin_top(4);
        bar_.set_margin_bottom(4);
        bar_.pack_start(back_, Gtk::PACK_SHRINK);
        bar_.pack_start(titleLabel_, Gtk::PACK_EXPAND_WIDGET);
        bar_.pack_start(filter_.widget(), Gtk::PACK_SHRINK);
        bar_.pack_start(menuButton_, Gtk::PACK_SHRINK);

        spinner_.set_size_request(32, 32);
        message_.set_line_wrap(true);
        list_.set_selection_mode(Gtk::SELECTION_NONE);
        list_.set_activate_on_single_click(true);
        list_.get_style_context()->add_class("ksv-clipping-list");
        list_.set_margin_bottom(88);
        list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
            if (Row* r = rowOf(row)) openClipping(r->clipping);
        });
        // A right click anywhere on a row opens its menu (the rows have no window of their own).
        list_.signal_button_press_event().connect(
            [this](GdkEventButton* e) {
                // Only the first press of the right button counts; double-click events have
                // another type. Returning false lets other clicks go on to the list's own
                // handling. Below the last row get_row_at_y gives null, which rowOf turns into
                // null as well.
                if (e->type != GDK_BUTTON_PRESS || e->button != 3) return false;
                Row* r = rowOf(list_.get_row_at_y(static_cast<int>(e->y)));
                if (!r) return false;
                openRowMenu(*r, reinterpret_cast<GdkEvent*>(e));
                return true;
            },
            false);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(list_);
        scroller_.get_vadjustment()->signal_value_changed().connect([this] { makeRowsNearTheEnd(); });
        body_.add(spinner_, "loading");
        body_.add(message_, "message");
        body_.add(scroller_, "list");
        add_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        add_.get_style_context()->add_class("ksv-clipping-fab");
        add_.set_halign(Gtk::ALIGN_END);
        add_.set_valign(Gtk::ALIGN_END);
        add_.set_margin_end(24);
        add_.set_margin_bottom(24);
        add_.signal_clicked().connect([this] { openNewClipping(); });
        overlay_.add(body_);
        overlay_.add_overlay(add_);
        listPage_.pack_start(bar_, Gtk::PACK_SHRINK);
        listPage_.pack_start(separator_, Gtk::PACK_SHRINK);
        listPage_.pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);
        root_.add(listPage_, "list");
        renderTexts();
        root_.show_all();
        // Has to come after show_all, which would make the button visible again on a page with
        // nothing to go back to.
        back_.set_visible(router_.canPop());
    }

    void renderTexts() {
        setAccessibleName(back_, tr("Back", "返回", "戻る", "Atrás"));
        back_.set_tooltip_text(tr("Back", "返回", "戻る", "Atrás"));
        setAccessibleName(menuButton_, tr("More", "更多", "その他", "Más"));
        menuButton_.set_tooltip_text(tr("More", "更多", "その他", "Más"));
        const std::string newClipping = tr("New Clipping", "新建摘录", "新しいクリッピング", "Nuevo recorte");
        setAccessibleName(add_, newClipping);
        add_.set_tooltip_text(newClipping);
    }

    void renderBar() { titleLabel_.set_text(title()); }

    // The page reads one row more than it makes, so it knows whether scrolling has more to show;
    // a change re-reads only that head, however long the category is.
    void followHead() {
        // Assigning the new subscription replaces the one for the shorter head. With rowLimit_ at
        // 50 the provider is asked for 51 clippings, and a 51st in the answer means there is more
        // to make.
        clippings_ = container_.listen(
            clippingsHeadOfProvider({state_.categoryId(), rowLimit_ + 1}),
            [this](const std::optional<AsyncValue<std::vector<Clipping>>>&, const AsyncValue<std::vector<Clipping>>& v) {
                // A longer head loads while the rows made so far stay on screen.
                if (v.isLoading() && !firstList_) return;
                renderList(v);
            },
            logged(), true);
    }

    // Finds the Row by the address of its widget, with a walk over all the rows made. A null
    // pointer matches none and gives null.
    Row* rowOf(Gtk::ListBoxRow* row) {
        for (auto& [id, r] : rows_)
            if (&r->row == row) return r.get();
        return nullptr;
    }

    // Shows one of three children of body_: the spinner, a message or the rows. Loading and error
    // return early and leave shown_ and the rows as they were, so the next good list is compared
    // with them and only the differences are laid out.
    void renderList(const AsyncValue<std::vector<Clipping>>& value) {
        // value may be lastList_ itself, when the filter or the language changes, so nothing
        // before the end of this method may clear lastList_.
        lastList_ = value;
        if (value.isLoading()) {
            spinner_.start();
            body_.set_visible_child("loading");
            return;
        }
        spinner_.stop();
        if (value.hasError()) {
            message_.get_style_context()->add_class("ksv-clipping-error");
            message_.set_text(tr("Error", "错误", "エラー", "Error") + ": " + describeError(value.error()));
            body_.set_visible_child("message");
            return;
        }
        message_.get_style_context()->remove_class("ksv-clipping-error");
        const std::vector<Clipping>& list = *value.valueOrNull();
        shown_ = list;
        // Rows are made for the head of the list only; scrolling near its end makes the next
        // ones. Gone rows are taken out first, so that the rows after them keep their places
        // and only a row that really moved is put anew.
        const std::size_t made = std::min(list.size(), rowLimit_);
        std::set<Uuid> present;
        for (std::size_t i = 0; i < made; ++i)
            if (list[i].uuid) present.insert(*list[i].uuid);
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (present.contains(it->first)) {
                ++it;
                continue;
            }
            it->second->fade.disconnect();
            list_.remove(it->second->row);
            it = rows_.erase(it);
        }
        // A step still waiting from the previous list would go on with the old position; the pass
        // starts again from the top over the new shown_.
        pendingRows_.disconnect();
        // Rows of the first list do not fade, or the whole page would fade in on opening; later
        // lists may fade in rows that are new.
        placing_ = {0, 0, made, !firstList_};
        // The first list gets 20 rows whatever the time taken. With 0 the step still places one
        // row, as the clock is looked at only after a row is done.
        placeRows(firstList_ ? kRowsAtOnce : 0);
        firstList_ = false;
        if (list.empty()) {
            // With deleted clippings included the message is left blank instead of claiming that
            // there are none yet.
            const bool deletedShown = container_.read(filterProvider).includeDeleted;
            message_.get_style_context()->add_class("ksv-clipping-empty");
            message_.set_text(deletedShown ? "" : tr("No clippings here yet.", "这里还没有摘录。", "まだクリッピングがありません。", "Aún no hay recortes aquí."));
            body_.set_visible_child("message");
        } else {
            body_.set_visible_child("list");
        }
    }

    // Puts the rows of shown_ in place in order, making the missing ones, until the step has used
    // its time (past the first `atLeast` rows), and the rest on later turns of the loop: a batch
    // of new rows never holds the loop for the whole batch.
    void placeRows(std::size_t atLeast) {
        const gint64 until = g_get_monotonic_time() + kRowStepUs;
        while (placing_.next < placing_.end) {
            const Clipping& clip = shown_[placing_.next++];
            // A clipping without a uuid cannot be keyed in rows_. It gets no row, and index does
            // not advance for it.
            if (!clip.uuid) continue;
            auto it = rows_.find(*clip.uuid);
            bool fresh = false;
            if (it == rows_.end()) {
                it = rows_.emplace(*clip.uuid, makeRow()).first;
                fresh = true;
            }
            Row& r = *it->second;
            // A row whose clipping did not change is left as it is: setting the same texts again
            // would lay every row out anew on each change of the list.
            if (fresh || !(r.clipping == clip)) fillRow(r, clip);
            // Going from A, B, C to C, A, B: C is at 2 instead of 0, so it is taken out and
            // inserted at 0; A and B are then at 1 and 2 already and stay untouched. The row must
            // leave the list before it is inserted again, since a widget has one parent at a time.
            if (r.row.get_parent() && r.row.get_index() != placing_.index) list_.remove(r.row);
            if (!r.row.get_parent()) {
                list_.insert(r.row, placing_.index);
                r.row.show_all();
            }
            if (fresh && placing_.fades && state_.fadesIn(clip)) fadeIn(r);
            ++placing_.index;
            // For a first list of 50, rows 1 to 20 are placed even when the 6 ms are over; from
            // the 20th on, the step ends as soon as they are. The rest waits in placing_ for the
            // next turn.
            if (placing_.next >= atLeast && g_get_monotonic_time() >= until) break;
        }
        if (placing_.next >= placing_.end) return;
        // Each idle callback runs once. The placeRows call inside it may already have put the next
        // connection into pendingRows_; returning false ends only the source now running, not the
        // new one.
        pendingRows_ = Glib::signal_idle().connect(
            [this] {
                placeRows(0);
                return false;
            },
            Glib::PRIORITY_DEFAULT_IDLE);
    }

    // Within a screen of the end of the rows made, the next batch is made.
    void makeRowsNearTheEnd() {
        // This also stops repeated growth: after a step from 50 to 100, shown_ still has 51
        // entries until the longer head arrives, so further scroll signals return here. It ends
        // the growth too when the category has no more rows.
        if (rowLimit_ >= shown_.size()) return;
        const auto adj = scroller_.get_vadjustment();
        // Measured in pixels below the visible part. With upper 3000, value 1900 and a page of
        // 600, 500 remain, less than a page, so the next batch is asked for; at value 1000, 1400
        // remain and nothing happens.
        if (adj->get_upper() - adj->get_value() - adj->get_page_size() > adj->get_page_size()) return;
        rowLimit_ += kRowBatch;
        followHead();
    }

    // Builds the widgets and handlers of a row without any content; fillRow adds that. The
    // handlers keep the raw pointer, which stays valid because the Row is on the heap and its
    // address does not change when ownership moves into rows_.
    std::unique_ptr<Row> makeRow() {
        auto r = std::make_unique<Row>();
        Row* raw = r.get();
        r->content.set_xalign(0);
        r->content.set_line_wrap(true);
        r->content.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        r->content.set_lines(6);
        r->content.set_ellipsize(Pango::ELLIPSIZE_END);
        r->content.get_style_context()->add_class("ksv-clipping-content");
        r->pageTitle.set_xalign(0);
        r->pageTitle.set_line_wrap(true);
        r->pageTitle.set_lines(2);
        r->pageTitle.set_ellipsize(Pango::ELLIPSIZE_END);
        r->pageTitle.get_style_context()->add_class("ksv-clipping-title");
        // placeRows calls show_all on the row after fillRow has hidden an empty title; without
        // this the empty label would be shown again and take up space.
        r->pageTitle.set_no_show_all(true);
        r->trailing.get_style_context()->add_class("ksv-clipping-trailing");
        r->trailing.set_valign(Gtk::ALIGN_START);
        r->texts.pack_start(r->content, Gtk::PACK_SHRINK);
        r->texts.pack_start(r->pageTitle, Gtk::PACK_SHRINK);
        r->box.pack_start(r->texts, Gtk::PACK_EXPAND_WIDGET);
        r->box.pack_start(r->trailing, Gtk::PACK_SHRINK);
        r->row.add(r->box);
        r->row.get_style_context()->add_class("ksv-clipping-row");
        r->row.set_activatable(true);
        // Alt+Up and Alt+Down move the focused row, as on the day lists.
        r->row.signal_key_press_event().connect(
            [this, raw](GdkEventKey* key) {
                if ((key->state & GDK_MOD1_MASK) == 0) return false;
                const int index = raw->row.get_index();
                if (key->keyval == GDK_KEY_Up && index > 0) {
                    move(static_cast<std::size_t>(index), static_cast<std::size_t>(index - 1));
                    return true;
                }
                // The bound is shown_, not the rows made: with 50 rows made and 51 clippings read,
                // the row at 49 can still move to 50.
                if (key->keyval == GDK_KEY_Down && index >= 0 && static_cast<std::size_t>(index) + 1 < shown_.size()) {
                    move(static_cast<std::size_t>(index), static_cast<std::size_t>(index + 1));
                    return true;
                }
                return false;
            },
            false);
        r->row.signal_popup_menu().connect([this, raw] {
            openRowMenu(*raw, nullptr);
            return true;
        });
        r->row.drag_source_set(clippingRowTargets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
        r->row.drag_dest_set(clippingRowTargets(), Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
        r->row.signal_drag_data_get().connect(
            [raw](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                // The drag carries only the uuid as text; the receiving side looks the clipping up
                // again. An empty string, for a row without a uuid, is ignored by dropOnto.
                const std::string id = raw->clipping.uuid ? raw->clipping.uuid->toString() : std::string();
                data.set(data.get_target(), 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
            });
        r->row.signal_drag_data_received().connect(
            [this, raw](const Glib::RefPtr<Gdk::DragContext>& context, int, int, const Gtk::SelectionData& data, guint,
                        guint time) {
                const std::string id = data.get_data_as_string();
                // Reported as successful but without asking the source to delete its data: the
                // drop is a reorder, and the row itself is moved only when the changed list comes
                // back.
                context->drag_finish(true, false, time);
                dropOnto(id, raw->row.get_index());
            });
        return r;
    }

    // Brings every part of the row in line with clip, also taking back what a former state left
    // behind, since the same row is used again when its clipping is deleted or restored.
    void fillRow(Row& r, const Clipping& clip) {
        r.clipping = clip;
        r.content.set_text(clip.content);
        auto style = r.row.get_style_context();
        if (clip.deleted) style->add_class("deleted");
        else style->remove_class("deleted");
        // An empty list is set for a clipping that is not deleted; that is what removes the
        // strike-through after a restore.
        Pango::AttrList strike;
        if (clip.deleted) {
            auto attr = Pango::Attribute::create_attr_strikethrough(true);
            strike.insert(attr);
        }
        r.content.set_attributes(strike);
        r.pageTitle.set_attributes(strike);
        const std::string title = clip.info.title.value_or("");
        r.pageTitle.set_text(title);
        r.pageTitle.set_visible(!title.empty());
        r.trailing.set_text(clippingRowTrailingText(clip));
        setAccessibleName(r.row, clip.content);
    }

    void fadeIn(Row& r) {
        // Hidden at once, because the first tick comes about 16 ms later and the row would
        // otherwise flash at full opacity before fading.
        r.row.set_opacity(0);
        const gint64 started = g_get_monotonic_time();
        Row* raw = &r;
        r.fade = Glib::signal_timeout().connect(
            [raw, started] {
                // The clock counts microseconds, so the duration in milliseconds is multiplied by
                // 1000: halfway through, t is 0.5. Progress follows elapsed time, not the number
                // of ticks, so late ticks do not lengthen the fade.
                const double t = static_cast<double>(g_get_monotonic_time() - started) / (kClippingFadeInMs * 1000.0);
                const double v = clippingFadeInProgress(t);
                raw->row.set_opacity(v);
                raw->box.set_margin_top(static_cast<int>((1 - v) * kClippingFadeInRise));
                // Checked after drawing, so the last tick still paints the state for t at or past
                // 1 before the timer ends.
                return t < 1;
            },
            16);
    }

    // Starts the task without waiting for it. A failure is logged even when the page has gone by
    // then, but shown to the user only while it is there. The label is copied into a string that
    // the callback owns.
    void runAction(Task<void> action, const char* what) {
        std::string label = what;
        start(std::move(action), [label, alive = alive_](Result<void> r) {
            if (!r.error()) return;
            Logger::instance().error(label, r.error());
            if (*alive) appMessengerKey.showMessage(describeError(r.error()));
        }).detach();
    }

    void dropOnto(const std::string& id, int target) {
        if (id.empty() || target < 0) return;
        // The size of shown_ stands for "not found", as no valid index can equal it. An id that is
        // no longer in the list, or a row dropped onto itself, ends without a move.
        std::size_t from = shown_.size();
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i].uuid && shown_[i].uuid->toString() == id) from = i;
        if (from == shown_.size() || static_cast<std::size_t>(target) == from) return;
        move(from, static_cast<std::size_t>(target));
    }

    // Both positions are indexes into shown_, and the list is passed along with them so that they
    // are read against the order the user saw. includeDeleted tells the state whether that order
    // contains deleted clippings.
    void move(std::size_t from, std::size_t to) {
        const bool includeDeleted = container_.read(filterProvider).includeDeleted;
        runAction(state_.moveClipping(shown_, from, to, includeDeleted), "Moving a clipping failed");
    }

    // A menu item that runs after the menu has closed, so a question it asks takes the focus.
    Gtk::MenuItem& addMenuItem(Gtk::Menu& menu, const std::string& label, bool enabled, std::function<void()> run) {
        auto* i = Gtk::manage(new Gtk::MenuItem(label));
        setAccessibleName(*i, label);
        i->set_sensitive(enabled);
        i->signal_activate().connect([this, run = std::move(run)] {
            // The page can be left between the choice and the idle turn. run usually captures the
            // page, so it is called only while alive_ still says true.
            Glib::signal_idle().connect_once([run, alive = alive_] {
                if (*alive) run();
            });
        });
        menu.append(*i);
        return *i;
    }

    // Not attached to a widget: an attached menu is left out of the accessibility tree's
    // top-level windows, where screen readers (and the end-to-end tests) find it.
    static void emptyMenu(Gtk::Menu& menu) {
        // get_children returns a separate vector, so deleting an item, which also takes it out of
        // the menu, does not disturb the loop.
        for (Gtk::Widget* item : menu.get_children()) delete item;
    }

    void openRowMenu(Row& r, GdkEvent* event) {
        // A copy, since a new list may refill or remove the row while its menu is open, and the
        // actions must still concern the clipping that was clicked.
        const Clipping clip = r.clipping;
        if (!clip.uuid) return;
        emptyMenu(rowMenu_);
        const Uuid id = *clip.uuid;
        auto item = [this](const std::string& label, std::function<void()> run) -> Gtk::MenuItem& {
            return addMenuItem(rowMenu_, label, true, std::move(run));
        };
        if (!clip.deleted) {
            markDestructive(item(tr("Delete", "删除", "削除", "Eliminar"),
                                 [this, id] { runAction(state_.deleteClipping(id), "Deleting a clipping failed"); }));
        } else {
            markDestructive(item(tr("Del Forever", "永久删除", "完全に削除", "Eliminar para siempre"), [this, id, clip] {
                // Started directly because this task yields a bool, while runAction takes tasks
                // without a result. The bool is not used here; only an error leads to a message.
                start(state_.deleteClippingForever(id, clip.content), [alive = alive_](Result<bool> res) {
                    if (res.error() && *alive) appMessengerKey.showMessage(describeError(res.error()));
                }).detach();
            }));
            item(tr("Restore", "恢复", "復元", "Restaurar"), [this, id] { runAction(state_.restoreClipping(id), "Restoring a clipping failed"); });
        }
        const int index = r.row.get_index();
        // The first row gets no "Move up" and the last clipping of shown_ no "Move down".
        // get_index gives -1 for a row outside a list, which both conditions turn away.
        if (index > 0)
            item(tr("Move up", "上移", "上へ移動", "Subir"), [this, index] { move(static_cast<std::size_t>(index), static_cast<std::size_t>(index - 1)); });
        if (index >= 0 && static_cast<std::size_t>(index) + 1 < shown_.size())
            item(tr("Move down", "下移", "下へ移動", "Bajar"), [this, index] { move(static_cast<std::size_t>(index), static_cast<std::size_t>(index + 1)); });
        rowMenu_.show_all();
        popupMenu(rowMenu_, r.row, event);
    }

    void openMenu() {
        // Built anew at each opening, so the labels follow the current language and "Edit
        // Category" the current answer of canEditCategory.
        emptyMenu(menu_);
        auto item = [this](const std::string& label, bool enabled, std::function<void()> run) {
            addMenuItem(menu_, label, enabled, std::move(run));
        };
        item(tr("Edit Category", "编辑分类", "カテゴリを編集", "Editar categoría"), state_.canEditCategory(), [this] { openCategoryEditor(); });
        item(tr("Export to Clipboard", "导出到剪贴板", "クリップボードに書き出す", "Exportar al portapapeles"), true,
             [this] { runAction(state_.copyToClipboard(), "Exporting clippings failed"); });
        item(tr("Fetch title", "获取标题", "タイトルを取得", "Obtener título"), true, [this] { state_.fetchTitles(); });
        markDestructive(addMenuItem(menu_, tr("Clear", "清空", "クリア", "Vaciar"), true, [this] {
            // Looked up when the item runs, not when the menu opens, so a category renamed in
            // between is passed with its new name. Without a category, clear gets nullopt.
            const std::optional<ClippingCatg> category = state_.pageCategory(catgs_);
            runAction(state_.clear(category ? std::optional<std::string>(category->name) : std::nullopt), "Clearing clippings failed");
        }));
        menu_.show_all();
        popupMenu(menu_, menuButton_, nullptr, MenuAlign::end);
    }

    void openNewClipping() {
        NewClippingDialogParams params;
        params.categoryId = state_.categoryId();
        params.fixedCategory = true;
        // Locked only on the page of a real category; on the uncategorized page categoryId is
        // empty and the lock stays off.
        params.lockCategory = state_.categoryId().has_value();
        runAction(showNewClippingDialog(&root_, container_, db_, params), "The New Clipping dialog failed");
    }

    void openClipping(const Clipping& clip) {
        // One editor at a time: both kinds use the child name "editor" in root_. The pointers stay
        // set until the idle turn of closeEditors, so a click before that opens nothing.
        if (clippingEditor_ || catgEditor_) return;
        clippingEditor_ = std::make_unique<ClippingEditPage>(container_, db_, clip, [this](FrameOutcome) { closeEditors(); });
        root_.add(clippingEditor_->widget(), "editor");
        // A stack switches only to a child that is visible, so the editor is shown before it is
        // selected.
        clippingEditor_->widget().show();
        root_.set_visible_child("editor");
    }

    void openCategoryEditor() {
        // The uncategorized page has no category to edit, and the dereference below depends on
        // this check.
        if (clippingEditor_ || catgEditor_ || !state_.categoryId()) return;
        catgEditor_ = std::make_unique<ClippingCatgEditPage>(db_, *state_.categoryId(), [this](FrameOutcome outcome) {
            closeEditors();
            // The category went to the trash: its page goes with it.
            if (outcome == FrameOutcome::closeDeleted && router_.depth() > 0 && router_.current().serial == serial_ &&
                router_.canPop())
                router_.pop();
        });
        root_.add(catgEditor_->widget(), "editor");
        catgEditor_->widget().show();
        root_.set_visible_child("editor");
    }

    // The editor's callback runs inside it: it is dropped on a later turn.
    void closeEditors() {
        // The list is back on screen at once, while the editor object lives on until its callback
        // has returned.
        root_.set_visible_child("list");
        Glib::signal_idle().connect_once([this, alive = alive_] {
            if (!*alive) return;
            // The widget leaves the stack before the editor that owns it is destroyed by the
            // reset.
            if (clippingEditor_) root_.remove(clippingEditor_->widget());
            if (catgEditor_) root_.remove(catgEditor_->widget());
            clippingEditor_.reset();
            catgEditor_.reset();
        });
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& db_;
    std::size_t serial_;
    ClippingCategoryPageState state_;
    FilterButton filter_;
    // Shared with callbacks that may outlive the page; they copy the pointer, so the flag can
    // still be read after the destructor has set it to false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    AsyncValue<std::vector<ClippingCatg>> catgs_ = AsyncValue<std::vector<ClippingCatg>>::loading();
    AsyncValue<std::vector<Clipping>> lastList_ = AsyncValue<std::vector<Clipping>>::loading();
    // The last good list as read, up to rowLimit_ + 1 clippings. Row positions used for moving are
    // indexes into it.
    std::vector<Clipping> shown_;
    // Rows are made for about three screens at a time; the first screen of a page's first list
    // is made at once, so the page never shows up empty, and the rest in steps of 6 ms.
    static constexpr std::size_t kRowBatch = 50;
    static constexpr std::size_t kRowsAtOnce = 20;
    static constexpr gint64 kRowStepUs = 6'000;
    // Only grows while the page lives, so a change of the list does not take away rows the user
    // has already scrolled to.
    std::size_t rowLimit_ = kRowBatch;
    // Where the current pass stands between two steps. next and index part ways when clippings
    // without a uuid are skipped: after three clippings, one of them without, next is 3 and index
    // 2.
    struct Placing {
        std::size_t next = 0;  // into shown_
        int index = 0;         // the list position of the next row
        std::size_t end = 0;
        bool fades = false;
    } placing_;
    sigc::connection pendingRows_;
    // True until the first list has been rendered; until then loading shows the spinner and new
    // rows do not fade.
    bool firstList_ = true;

    Gtk::Stack root_;
    Gtk::Box listPage_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Button back_;
    Gtk::Label titleLabel_;
    Gtk::Button menuButton_;
    Gtk::Separator separator_;
    Gtk::Overlay overlay_;
    Gtk::Stack body_;
    Gtk::Spinner spinner_;
    Gtk::Label message_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    Gtk::Button add_;
    // Owns the rows and is declared after list_, so it is destroyed first, while the list the row
    // widgets sit in still exists.
    std::map<Uuid, std::unique_ptr<Row>> rows_;
    // Both menus are members because a popped-up menu stays open after the method that opened it
    // has returned.
    Gtk::Menu menu_;
    Gtk::Menu rowMenu_;
    std::unique_ptr<ClippingEditPage> clippingEditor_;
    std::unique_ptr<ClippingCatgEditPage> catgEditor_;
    // The subscriptions come last and so are destroyed first, before the widgets and rows that
    // their callbacks use.
    ProviderSubscription categories_;
    ProviderSubscription clippings_;
    ProviderSubscription filterSub_;
};

}  // namespace

// Each call builds a new page, so rowLimit_, the rows and the open editors are not carried from
// one visit to the next.
KSV_ROUTE_PAGE(clippingsCategory, [](const RoutePageContext& c) { return std::make_unique<ClippingCategoryPage>(c); });

}  // namespace ksv
