// "Progress Tracking" ("/progress"): the live accounts as tiles in their order, the header with
// their number, drag and drop (and Alt+Up / Alt+Down on a tile) to reorder through
// ProgressDao::moveAccount, the list filter and the new-account sheet in the bar. A tap opens the
// account's editor. The tiles are kept by uuid and updated in place.
#include <gtkmm.h>

#include <algorithm>
#include <map>

#include "app/app_messenger.hpp"
#include "app/filter_providers.hpp"
#include "app/progress_providers.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_button.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "plans/plan_providers.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "progress/progress_account_tile.hpp"
#include "progress/progress_dialogs.hpp"
#include "shell/shell_page.hpp"

namespace ksv {

namespace {

// Both sides of a drag use this one string, as the target the source offers and the destination
// accepts, and as the type of the selection data. GTK matches by that name, so a change in one
// place alone would stop drops.
const char* const kProgressDragTarget = "ksv-progress-account";

std::string progressAccountsHeader(std::size_t n) {
    return std::to_string(n) + " " + tr("Progress Account", "进度账户", "進捗アカウント", "Cuenta de progreso");
}

// Each snapshot from the provider lands in accounts_, and renderList turns it into tiles. A move
// by drag or key takes the other direction: it only writes to the database, and the tiles change
// places once a later snapshot carries the new order.
class ProgressTrackingPage : public ShellPage {
public:
    explicit ProgressTrackingPage(const RoutePageContext& c)
        : ShellPage(c, {.canPop = false, .background = true}),
          filter_(c.container, FilterPopupFields{.simple = true, .showTags = true, .planTags = planTagSource(c.container)}) {
        ensureSharedWidgetCss();
        build();
        // Listening comes after build(), because the callback renders into the stack and its named
        // children must exist by then.
        subscription_ = container().listen(
            pgrsProvider,
            [this](const std::optional<AsyncValue<std::vector<ProgressDebtModel>>>&,
                   const AsyncValue<std::vector<ProgressDebtModel>>& v) {
                accounts_ = v;
                renderList();
            },
            [](std::exception_ptr e) { Logger::instance().error("The progress accounts could not be read", e); }, true);
        // build() leaves the add button without a tooltip or accessible name, so the first texts
        // come from here.
        languageChanged();
    }

    // The flag is cleared first, so a callback that runs while the sheet closes already sees the
    // page as gone. The sheet must go before the members do, since it was given the address of
    // closeSheet_.
    ~ProgressTrackingPage() override {
        *alive_ = false;
        if (closeSheet_) closeSheet_();
    }

    std::string title() const override {
        return tr("Progress Tracking", "进度追踪", "進捗トラッキング", "Seguimiento del progreso");
    }

    // The header and the error text are translated inside renderList, which is why a language
    // change renders the list again and not just the button.
    void languageChanged() override {
        ShellPage::languageChanged();
        const std::string add = tr("Add Progress Account", "添加进度账户", "進捗アカウントを追加", "Añadir cuenta de progreso");
        setAccessibleName(add_, add);
        add_.set_tooltip_text(add);
        renderList();
        renderShell();
    }

private:
    void build() {
        add_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
        add_.set_relief(Gtk::RELIEF_NONE);
        add_.signal_clicked().connect([this] { openNewAccountSheet(); });
        actions_.pack_start(filter_.widget(), Gtk::PACK_SHRINK);
        actions_.pack_start(add_, Gtk::PACK_SHRINK);
        setActions(actions_);

        error_.set_line_wrap(true);
        error_.get_style_context()->add_class("ksv-progress-attention");
        header_.set_xalign(0);
        header_.get_style_context()->add_class("dim-label");
        header_.set_margin_top(8);
        list_.set_margin_start(16);
        list_.set_margin_end(16);
        list_.set_margin_top(16);
        list_.set_margin_bottom(24);
        // The count heads the list.
        column_.pack_start(header_, Gtk::PACK_SHRINK);
        column_.pack_start(list_, Gtk::PACK_SHRINK);
        header_.set_margin_start(16);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        body_.add(spinner_, "loading");
        body_.add(error_, "error");
        body_.add(scroller_, "list");
        // A stack does not switch to a child that is hidden, so all three are made visible before
        // renderList picks one by name.
        body_.show_all();
        setBody(body_);
        renderShell();
    }

    // Loading is tested first, then the error. The value is dereferenced below without a check,
    // which relies on both of these returns. Tiles stay in tiles_ during loading or an error and
    // are reused when the list comes back.
    void renderList() {
        if (accounts_.isLoading()) {
            spinner_.start();
            body_.set_visible_child("loading");
            return;
        }
        spinner_.stop();
        if (accounts_.hasError()) {
            error_.set_text(tr("Error", "错误", "エラー", "Error") + ": " + describeError(accounts_.error()));
            body_.set_visible_child("error");
            return;
        }
        const std::vector<ProgressDebtModel>& accounts = *accounts_.valueOrNull();
        std::vector<Uuid> order;
        // The uuid is the key of a tile, so an account without one gets neither a tile nor a place
        // in the order.
        for (const ProgressDebtModel& a : accounts)
            if (a.uuid) order.push_back(*a.uuid);
        // Tiles of accounts that left go; the others are updated in place.
        for (auto it = tiles_.begin(); it != tiles_.end();) {
            if (std::find(order.begin(), order.end(), it->first) == order.end()) {
                // The widget leaves the box before erase destroys the tile that owns it. erase
                // returns the next iterator, so this branch does not advance again.
                list_.remove(it->second->widget());
                it = tiles_.erase(it);
            } else {
                ++it;
            }
        }
        for (const ProgressDebtModel& a : accounts) {
            if (!a.uuid) continue;
            auto found = tiles_.find(*a.uuid);
            if (found != tiles_.end()) {
                found->second->update(a);
                continue;
            }
            // The handlers outlive this snapshot, so they take a copy of the id and not a
            // reference into accounts_.
            const Uuid id = *a.uuid;
            auto tile = std::make_unique<ProgressAccountTile>(a, [this, id] { open(id); });
            wireTile(tile->widget(), id);
            list_.pack_start(tile->widget(), Gtk::PACK_SHRINK);
            tiles_.emplace(id, std::move(tile));
        }
        // New tiles were packed at the end, so this pass also brings them to their place. Going up
        // from 0, each step leaves the earlier places settled: with A B C shown and C A B wanted,
        // step 0 moves C to the front and the other two steps change nothing. at() finds each id
        // because the loop above made the absent tiles.
        if (order != shownOrder_) {
            for (std::size_t i = 0; i < order.size(); ++i) list_.reorder_child(tiles_.at(order[i])->widget(), static_cast<int>(i));
            shownOrder_ = order;
        }
        header_.set_text(progressAccountsHeader(accounts.size()));
        body_.set_visible_child("list");
    }

    // Runs once per tile, when it is created. The handlers keep the id and not an index, so they
    // stay right after tiles are reordered.
    void wireTile(Gtk::Widget& w, const Uuid& id) {
        const std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kProgressDragTarget, Gtk::TARGET_SAME_APP)};
        w.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
        w.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
        w.signal_drag_data_get().connect(
            [id](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                data.set(kProgressDragTarget, id.toBase64Url());
            });
        w.signal_drag_data_received().connect([this, id](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                                         const Gtk::SelectionData& data, guint, guint time) {
            // The payload is the same base64url text that routes use. Text that does not decode
            // ends the drag as failed and moves nothing, and a tile dropped on itself is ignored.
            std::optional<Uuid> dragged = decodeRouteId(data.get_data_as_string());
            context->drag_finish(dragged.has_value(), false, time);
            if (dragged && *dragged != id) dropOnto(*dragged, id);
        });
        // The false at the end connects the handler before the widget's default one, so Alt+Up and
        // Alt+Down are taken here first. Returning true stops further handling; other keys return
        // false and pass on.
        w.signal_key_press_event().connect(
            [this, id](GdkEventKey* e) {
                if (!(e->state & GDK_MOD1_MASK)) return false;
                if (e->keyval != GDK_KEY_Up && e->keyval != GDK_KEY_Down) return false;
                moveBy(id, e->keyval == GDK_KEY_Up ? -1 : 1);
                return true;
            },
            false);
    }

    // Empty when the account is no longer shown, for instance when it left the list during a drag.
    // Both callers then do nothing.
    std::optional<std::size_t> indexOf(const Uuid& id) const {
        for (std::size_t i = 0; i < shownOrder_.size(); ++i)
            if (shownOrder_[i] == id) return i;
        return std::nullopt;
    }

    void dropOnto(const Uuid& dragged, const Uuid& target) {
        const auto from = indexOf(dragged);
        const auto to = indexOf(target);
        if (from && to) reorder(*from, *to);
    }

    void moveBy(const Uuid& id, int step) {
        const auto from = indexOf(id);
        if (!from) return;
        // Signed arithmetic lets a step up from index 0 give -1, which the next line rejects; an
        // unsigned index would wrap to a huge number.
        const long to = static_cast<long>(*from) + step;
        if (to < 0 || to >= static_cast<long>(shownOrder_.size())) return;
        reorder(*from, static_cast<std::size_t>(to));
    }

    // The account at `from` ends at `to`; moveAccount counts places among the other accounts,
    // which is the final index itself.
    void reorder(std::size_t from, std::size_t to) {
        if (from == to) return;
        const Uuid id = shownOrder_[from];
        // With A B C D, dropping A on C is from 0 to 2: the others are B C D, and place 2 among
        // them gives B C A D. Dropping D on B is from 3 to 1 and gives A D B C. No correction by
        // one is needed in either direction.
        const std::size_t before = to;
        const bool includeDeleted = container().read(filterProvider).includeDeleted;
        // The result may arrive after the page is gone, so the callback holds the shared flag and
        // not the page. A failure is logged either way, but the message appears only while the
        // page lives.
        start(database().progressDao().moveAccount(id, before, includeDeleted), [alive = alive_](Result<std::int64_t> r) {
            if (!r.error()) return;
            Logger::instance().error("A progress account could not be moved", r.error());
            if (*alive) appMessengerKey.showMessage(describeError(r.error()));
        }).detach();
    }

    // The push runs on a later turn: the tile that was pressed may go with the list.
    void open(const Uuid& id) {
        Glib::signal_idle().connect_once([this, id, alive = alive_] {
            // The idle call can outlast the page, so the flag is tested before router() is reached
            // through this.
            if (*alive) router().push("/progress/" + id.toBase64Url());
        });
    }

    void openNewAccountSheet() {
        // A non-empty closeSheet_ counts as an open sheet, so a second click does nothing. The
        // page never assigns it; it only passes its address to showNewProgressAccountSheet below.
        if (closeSheet_) return;
        AppDatabase& db = database();
        auto alive = alive_;
        auto submit = [this, &db, alive](std::string name, ProgressDebtMode mode, bool sync) -> Task<void> {
            NewAccountEffects effects{.closeSheet = [this, alive] {
                                          // The flag is tested before closeSheet_, because that
                                          // member can no longer be read once the page is
                                          // destroyed.
                                          if (*alive && closeSheet_) closeSheet_();
                                      },
                                      .showMessage = [](std::string m) { appMessengerKey.showMessage(m); }};
            return submitNewAccount(db, std::move(name), mode, sync, std::move(effects));
        };
        start(showNewProgressAccountSheet(&widget(), std::move(submit), &closeSheet_), [](Result<void> r) {
            if (r.error()) Logger::instance().error("The new-account sheet failed", r.error());
        }).detach();
    }

    // Shared, because callbacks keep copies that must stay readable after the page is destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<void()> closeSheet_;
    AsyncValue<std::vector<ProgressDebtModel>> accounts_ = AsyncValue<std::vector<ProgressDebtModel>>::loading();
    // Owns the tiles, sorted by uuid. The order on screen is kept separately in shownOrder_.
    std::map<Uuid, std::unique_ptr<ProgressAccountTile>> tiles_;
    // The order last applied to list_. Drag and key moves take their indexes from it, so it must
    // match the box.
    std::vector<Uuid> shownOrder_;
    ProviderSubscription subscription_;
    FilterButton filter_;
    Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button add_;
    Gtk::Stack body_;
    Gtk::Spinner spinner_;
    Gtk::Label error_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label header_;
};

}  // namespace

KSV_ROUTE_PAGE(progress, [](const RoutePageContext& c) { return std::make_unique<ProgressTrackingPage>(c); })

}  // namespace ksv
