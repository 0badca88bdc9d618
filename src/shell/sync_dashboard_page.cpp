// The sync dashboard ("/me/sync-dashboard"): the Data card with "Free up sync space" and the
// Conflicts card, whose rows open the records' own pages, where a conflict is resolved.
#include <gtkmm.h>

#include <unordered_map>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/date_locale_names.hpp"
#include "app/route_page.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "database/app_database.hpp"
#include "model/task_wrapper.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "plans/category_tile.hpp"
#include "plans/plan_tile.hpp"
#include "progress/progress_account_tile.hpp"
#include "shell/account_widgets.hpp"
#include "shell/sync_dashboard_controller.hpp"
#include "sync/resolve_conflict_page_state.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/task_relations_state.hpp"
#include "tasks/task_tile.hpp"
#include "tasks/task_tile_model.hpp"

namespace ksv {

namespace {

// Builds its widgets once in the constructor and afterwards redraws them from the controller's
// state. A press starts a controller action as a job; the controller reports each change through
// onChanged, and render() then sets the texts and lays out the conflict rows again.
class SyncDashboardPage final : public RoutePage {
public:
    explicit SyncDashboardPage(const RoutePageContext& context)
        : container_(context.container),
          router_(context.router),
          controller_(context.container, context.database, [this](const std::string& m) { showMessage(m); }) {
        ensureAccountScreenCss();
        body_.set_name("sync-dashboard-page");
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        column_.set_border_width(24);
        scroller_.add(column_);
        body_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

        for (Gtk::Frame* card : {&dataCard_, &conflictsCard_}) {
            card->set_shadow_type(Gtk::SHADOW_NONE);
            card->get_style_context()->add_class("ksv-account-card");
        }
        dataTitle_.set_xalign(0);
        dataTitle_.get_style_context()->add_class("ksv-account-title");
        dataText_.set_xalign(0);
        dataText_.set_line_wrap(true);
        // Limits the natural width of the wrapped text; without it the label would ask for the
        // width of the whole paragraph on one line.
        dataText_.set_max_width_chars(60);
        dataText_.get_style_context()->add_class("ksv-account-dim");
        freeUp_.set_halign(Gtk::ALIGN_START);
        freeUp_.set_margin_top(8);
        freeUp_.signal_clicked().connect([this] {
            if (!freeJob_.active()) freeJob_ = start(controller_.freeUpSyncSpace());
        });
        dataBox_.pack_start(dataTitle_, Gtk::PACK_SHRINK);
        dataBox_.pack_start(dataText_, Gtk::PACK_SHRINK);
        dataBox_.pack_start(freeUp_, Gtk::PACK_SHRINK);
        dataCard_.add(dataBox_);
        conflictsTitle_.set_xalign(0);
        conflictsTitle_.get_style_context()->add_class("ksv-account-title");
        conflictsBox_.pack_start(conflictsTitle_, Gtk::PACK_SHRINK);
        conflictsBox_.pack_start(sections_, Gtk::PACK_SHRINK);
        conflictsCard_.add(conflictsBox_);
        column_.pack_start(dataCard_, Gtk::PACK_SHRINK);
        column_.pack_start(conflictsCard_, Gtk::PACK_SHRINK);

        refresh_.set_relief(Gtk::RELIEF_NONE);
        auto* refreshIcon = Gtk::make_managed<Gtk::Image>();
        refreshIcon->set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
        refresh_.add(*refreshIcon);
        refresh_.signal_clicked().connect([this] { loadJob_ = start(controller_.reload()); });
        // The button is not a child of body_ but is handed out through appBarActions(), so
        // body_.show_all() does not reach it.
        refresh_.show_all();

        body_.show_all();
        // The callbacks are set once the widgets stand, as they draw into them, and before the
        // first load, which announces each list through onChanged.
        controller_.onChanged = [this] { render(); };
        // This lambda is a coroutine, and its captured this lives in the closure held by
        // controller_.confirm, so confirm must not be replaced while a question is open. The
        // strings come by value and so live in the coroutine until the dialog takes them.
        controller_.confirm = [this](std::string title, std::string message, std::string confirm) -> Task<bool> {
            ConfirmDialogOptions options;
            options.style = ConfirmStyle::suggested;
            const std::optional<bool> answer =
                co_await showConfirmDialog(&body_, std::move(title), std::move(message), std::move(confirm), options);
            co_return answer.value_or(false);
        };
        // Drawn once before the load starts, so the page has its texts while the first query runs.
        render();
        loadJob_ = start(controller_.loadConflicts());
    }

    Gtk::Widget& widget() override { return body_; }
    Gtk::Widget* appBarActions() override { return &refresh_; }
    std::string title() const override { return tr("Sync", "同步", "同期", "Sincronizar"); }
    void languageChanged() override {
        // The tiles are dropped so that they are built again in the new language; account rows,
        // for one, get their content at construction and no update in render().
        tiles_.clear();
        render();
    }
    // Draws the loaded lists again without a query. The current time, the day and the settings are
    // read during the draw, so the tiles get fresh values.
    void resumed() override { render(); }

private:
    void showMessage(const std::string& text) { appMessengerKey.showMessage(text); }

    // Runs on each change and may run at any point of a load. The texts are set here and not in
    // the constructor, so a language change takes the same path as any other redraw.
    void render() {
        setAccessibleName(refresh_, tr("Refresh", "刷新", "更新", "Actualizar"));
        dataTitle_.set_text(tr("Data", "数据", "データ", "Datos"));
        dataText_.set_text(tr(
            "Data you delete on this device can still occupy cloud sync space. Tap to notify the server to clean up "
            "that deleted data and reduce the sync space used.",
            "本机已删除的数据仍会占用云同步空间。点击后通知服务端清理这些已删除的数据，减少同步空间的占用。",
            "この端末で削除したデータがクラウド同期のスペースを占め続ける場合があります。タップするとサーバーに削除データの整理を依頼し、同期スペースの使用量を減らせます。",
            "Los datos que borras en este dispositivo pueden seguir ocupando espacio de sincronización. Pulsa para "
            "avisar al servidor de que limpie esos datos borrados y reducir el espacio utilizado."));
        const std::string freeLabel =
            tr("Free up sync space", "释放同步空间", "同期スペースを解放", "Liberar espacio de sincronización");
        setButtonContent(freeUp_, "weather-overcast-symbolic", freeLabel, controller_.freeingSpace());
        setAccessibleName(freeUp_, freeLabel);
        freeUp_.set_sensitive(!controller_.freeingSpace());
        conflictsTitle_.set_text(tr("Conflicts", "冲突", "競合", "Conflictos"));
        renderConflicts();
    }

    // The tiles stay keyed by uuid; the section boxes are laid out again around them.
    void renderConflicts() {
        // get_children() returns a vector of its own, so removing while looping is fine. The
        // section boxes are managed and go once removed; the tiles' widgets belong to tiles_ and
        // outlast them.
        for (auto* child : sections_.get_children()) sections_.remove(*child);
        const SyncDashboardConflicts& c = controller_.conflicts();
        const DashboardLayout layout = c.layout();
        if (layout.noConflicts) {
            auto* none = Gtk::make_managed<Gtk::Label>(tr("No conflicts", "无冲突", "競合なし", "Sin conflictos"));
            none->set_xalign(0);
            none->get_style_context()->add_class("ksv-account-dim");
            sections_.pack_start(*none, Gtk::PACK_SHRINK);
            sections_.show_all();
            return;
        }
        // Tiles used in this draw move from tiles_ to kept. What is left in tiles_ at the end
        // belongs to rows no longer shown and goes when kept takes its place.
        std::unordered_map<std::string, std::unique_ptr<Tile>> kept;
        // Gives the widget for a key: the earlier tile if there is one, else a new one from make,
        // which runs just on a miss. A GTK widget has one parent at most, so it is taken out of
        // its old box first. A key may be taken once per draw, since kept holds one tile for each.
        // The reference stays valid when the pointer moves, as the tile itself does not.
        auto take = [&](const std::string& key, auto make) -> Gtk::Widget& {
            auto it = tiles_.find(key);
            std::unique_ptr<Tile> tile = it != tiles_.end() ? std::move(it->second) : make();
            if (it != tiles_.end()) tiles_.erase(it);
            Gtk::Widget& w = tile->widget();
            if (w.get_parent()) static_cast<Gtk::Container*>(w.get_parent())->remove(w);
            kept.emplace(key, std::move(tile));
            return w;
        };
        // Hidden adds nothing, loading shows a waiting row without the heading, and otherwise fill
        // adds the rows. The fills for tasks, categories and rows dereference their list without a
        // test, so they depend on the layout reporting a loaded list.
        auto section = [&](DashboardSection state, const std::string& heading, auto fill) {
            if (state == DashboardSection::hidden) return;
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
            box->set_margin_top(8);
            if (state == DashboardSection::loading) {
                box->pack_start(*newSectionLoadingRow(), Gtk::PACK_SHRINK);
            } else {
                box->pack_start(*newSectionHeading(heading), Gtk::PACK_SHRINK);
                fill(*box);
            }
            sections_.pack_start(*box, Gtk::PACK_SHRINK);
        };
        section(layout.tasks, tr("Tasks", "任务", "タスク", "Tareas"), [&](Gtk::Box& box) {
            TaskTileContext context;
            context.now = DateTime::now();
            for (const TaskModel& task : *c.tasks) {
                // The uuid is the key a tile is found by, so a task without one gets no row.
                if (!task.uuid) continue;
                const TaskWrapper entry = TaskWrapper::task(task.seq, task);
                box.pack_start(take("task:" + task.uuid->toString(),
                                    [&] {
                                        auto tile = std::make_unique<TaskRow>(router_);
                                        return tile;
                                    }),
                               Gtk::PACK_SHRINK);
                // New and reused tiles are both filled here. The cast holds because the "task:"
                // prefix is used for TaskRow alone; each other prefix likewise goes with one tile
                // type.
                static_cast<TaskRow&>(*kept.at("task:" + task.uuid->toString())).tile.update(entry, context);
            }
        });
        section(layout.plansAndProgress, tr("Plans & Progress", "计划和进度", "計画と進捗", "Planes y progreso"),
                [&](Gtk::Box& box) {
                    const SettingsModel settings = container_.read(settingsProvider);
                    PlanTileContext context;
                    context.zone = settings.timezone.value_or("");
                    context.today = todayInZone(settings.timezone, DateTime::now());
                    context.dateNames = container_.read(dateLocaleNamesProvider);
                    // The section covers two lists that load one after the other, so each is
                    // tested before use.
                    if (c.plans) {
                        for (const Plan& plan : *c.plans) {
                            const std::string key = "plan:" + plan.uuid.toString();
                            box.pack_start(take(key, [&] { return std::make_unique<PlanRow>(router_); }), Gtk::PACK_SHRINK);
                            static_cast<PlanRow&>(*kept.at(key)).tile.update(plan, context);
                        }
                    }
                    if (c.accounts) {
                        for (const ProgressDebtModel& account : *c.accounts) {
                            const std::string key = "account:" + (account.uuid ? account.uuid->toString() : "");
                            // AccountRow dereferences the uuid in its constructor, so an account
                            // without one has to be skipped before take.
                            if (!account.uuid) continue;
                            box.pack_start(take(key, [&] { return std::make_unique<AccountRow>(router_, account); }),
                                           Gtk::PACK_SHRINK);
                        }
                    }
                });
        section(layout.other, tr("Other", "其他", "その他", "Otros"), [&](Gtk::Box& box) {
            for (const PlanCatg& category : *c.categories) {
                const std::string key = "category:" + category.uuid.toString();
                box.pack_start(take(key, [&] { return std::make_unique<CategoryRow>(container_, router_, category); }),
                               Gtk::PACK_SHRINK);
                static_cast<CategoryRow&>(*kept.at(key)).tile.update(category);
            }
        });
        section(layout.rows, tr("To Resolve Here", "在此解决", "ここで解決", "Resolver aquí"), [&](Gtk::Box& box) {
            for (const DashboardRow& row : *c.rows) {
                // Entity and uuid form the key together, the same pair the controller hands to the
                // repository, so rows of two entities with one uuid would still get separate
                // tiles.
                const std::string key = "row:" + row.row.entity + ":" + row.row.uuid.toString();
                box.pack_start(take(key, [&] { return std::make_unique<ResolveRow>(*this); }), Gtk::PACK_SHRINK);
                static_cast<ResolveRow&>(*kept.at(key)).update(row, controller_.resolving().has_value());
            }
        });
        // The boxes have let go of the rows that went; their tiles may go now.
        tiles_ = std::move(kept);
        sections_.show_all();
    }

    // Lets tiles of different kinds share one map. They are deleted through this base, hence the
    // virtual destructor.
    struct Tile {
        virtual ~Tile() = default;
        virtual Gtk::Widget& widget() = 0;
    };
    struct TaskRow final : Tile {
        TaskTile tile;
        explicit TaskRow(Router& router) : tile(TaskTileOptions{.hideControls = true}, handlers(router)) {}
        // Static because it runs while tile, the row's own member, is still being initialised. The
        // handler keeps a reference to the router, which must outlive the row.
        static TaskTileHandlers handlers(Router& router) {
            TaskTileHandlers h;
            h.open = [&router](const TaskWrapper& e) {
                // The entry is copied into the closure, because the reference is good only for the
                // length of the call and the navigation may run after it.
                navigateOnLaterTurn(router, [e](Router& r) { openTaskEditor(r, e); });
            };
            return h;
        }
        Gtk::Widget& widget() override { return tile.widget(); }
    };
    struct PlanRow final : Tile {
        PlanTile tile;
        explicit PlanRow(Router& router) : tile(PlanTileOptions{.plain = true}, handlers(router)) {}
        static PlanTileHandlers handlers(Router& router) {
            PlanTileHandlers h;
            h.open = [&router](const Plan& plan) {
                navigateOnLaterTurn(router, [u = plan.uuid](Router& r) { r.push(planEditRoute(u)); });
            };
            return h;
        }
        Gtk::Widget& widget() override { return tile.widget(); }
    };
    struct AccountRow final : Tile {
        ProgressAccountTile tile;
        // Needs an account with a uuid. The id is copied for the later navigation and passed as
        // base64url, which avoids the plus and slash of plain base64.
        AccountRow(Router& router, const ProgressDebtModel& account)
            : tile(account, [&router, id = *account.uuid] {
                  navigateOnLaterTurn(router, [id](Router& r) {
                      r.pushNamed("progressEdit", {{"progressId", id.toBase64Url()}});
                  });
              }) {}
        Gtk::Widget& widget() override { return tile.widget(); }
    };
    // A row settled here: what it is, its status, and the two choices.
    struct ResolveRow final : Tile {
        explicit ResolveRow(SyncDashboardPage& page) : page_(page) {
            box_.get_style_context()->add_class("ksv-resolve-row");
            label_.set_xalign(0);
            label_.set_line_wrap(true);
            label_.set_max_width_chars(48);
            status_.set_xalign(0);
            status_.get_style_context()->add_class("ksv-account-dim");
            auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
            texts->pack_start(label_, Gtk::PACK_SHRINK);
            texts->pack_start(status_, Gtk::PACK_SHRINK);
            box_.pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
            box_.pack_end(cloud_, Gtk::PACK_SHRINK);
            box_.pack_end(local_, Gtk::PACK_SHRINK);
            // row_ is read at the press, not here, so a reused tile acts on the row it was last
            // updated with.
            local_.signal_clicked().connect([this] { page_.resolveRow(row_, ResolveChoice::localOverridesCloud); });
            cloud_.signal_clicked().connect([this] { page_.resolveRow(row_, ResolveChoice::cloudOverridesLocal); });
        }
        void update(const DashboardRow& row, bool busy) {
            row_ = row;
            label_.set_text(row.label);
            status_.set_text(row.status);
            // True just for the row being resolved, whereas busy is passed to all rows and
            // disables their buttons meanwhile.
            const bool running = page_.controller_.resolving() && page_.controller_.resolving()->row == row.row;
            setButtonContent(local_, "go-up-symbolic", localOverridesCloudText(), running);
            setButtonContent(cloud_, "go-down-symbolic", cloudOverridesLocalText(), running);
            // The visible texts are the same on each row, so the row's label is added to tell the
            // buttons apart in a screen reader.
            setAccessibleName(local_, localOverridesCloudText() + ": " + row.label);
            setAccessibleName(cloud_, cloudOverridesLocalText() + ": " + row.label);
            local_.set_sensitive(!busy);
            cloud_.set_sensitive(!busy);
        }
        Gtk::Widget& widget() override { return box_; }

    private:
        SyncDashboardPage& page_;
        DashboardRow row_;
        Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 8};
        Gtk::Label label_;
        Gtk::Label status_;
        Gtk::Button local_;
        Gtk::Button cloud_;
    };

    void resolveRow(const DashboardRow& row, ResolveChoice choice) {
        // The job is active from the question on, while the controller marks the row after the
        // answer, so this test also drops presses made while the dialog is open. resolve takes its
        // own copy of the row, which a redraw cannot change.
        if (!resolveJob_.active()) resolveJob_ = start(controller_.resolve(row, choice));
    }

    struct CategoryRow final : Tile {
        CategoryTile tile;
        CategoryRow(ProviderContainer& container, Router& router, const PlanCatg& category)
            : tile(container, router, category) {}
        Gtk::Widget& widget() override { return tile.widget(); }
    };

    ProviderContainer& container_;
    Router& router_;
    SyncDashboardController controller_;
    Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 24};
    Gtk::Frame dataCard_;
    Gtk::Box dataBox_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Label dataTitle_;
    Gtk::Label dataText_;
    Gtk::Button freeUp_;
    Gtk::Frame conflictsCard_;
    Gtk::Box conflictsBox_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Label conflictsTitle_;
    Gtk::Box sections_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Button refresh_;
    // Declared after sections_, so on destruction the tiles go before the box that shows them.
    std::unordered_map<std::string, std::unique_ptr<Tile>> tiles_;
    // Last, so they stop before anything they use goes.
    Job loadJob_;
    Job freeJob_;
    Job resolveJob_;
};

}  // namespace

// The page keeps references to the context's container and router, so both have to outlive it; the
// context itself is not kept.
KSV_ROUTE_PAGE(syncDashboard, [](const RoutePageContext& c) { return std::make_unique<SyncDashboardPage>(c); });

}  // namespace ksv
