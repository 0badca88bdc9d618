// "progressEdit" ("/progress/:progressId"): one progress account's editor over the generic edit
// frame. Every edit changes the ProgressEditDraft; Save writes it in one transaction
// (saveProgressDraft) while the page is open, and only a transfer, the trash actions and Copy
// write at once. It lives in the shell because its "Related Plans" card reads the plan list.
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/progress_providers.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/duration_wheel_picker.hpp"
#include "app/widgets/decimal_wheel_picker.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/int_wheel_picker.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "progress/balance_transfer.hpp"
#include "progress/progress_account_tile.hpp"
#include "progress/progress_amount.hpp"
#include "progress/progress_dialogs.hpp"
#include "progress/progress_edit_draft.hpp"
#include "progress/recent_changes_section.hpp"
#include "shell/related_plans.hpp"
#include "tasks/advanced_search.hpp"
#include "tasks/task_edit_page_loading.hpp"

namespace ksv {

namespace {

// A function and not a constant, so the title is translated again whenever frameOptions() asks for
// it.
std::string progressEditTitle() { return tr("Progress", "进度", "進捗", "Progreso"); }

// The page has two phases, and frame_ tells them apart. Until the account is read it is null and
// loading_ fills the page; build() then makes the editor once, and frame_ stays set until the page
// goes. After that the widgets change only draft_, and the draft's listener calls render(), so
// what is on show follows from the draft and not from the control that changed it.
class ProgressEditPage : public RoutePage {
public:
    explicit ProgressEditPage(const RoutePageContext& c)
        : container_(c.container), router_(c.router), db_(c.database), location_(c.location), loading_([this] {
              if (router_.canPop()) router_.pop();
          }) {
        ensureSharedWidgetCss();
        ensureProgressStyles();
        root_.set_name("progress-edit-page");
        RoutePageState state = initialRoutePage(location_);
        root_.pack_start(loading_.widget(), Gtk::PACK_EXPAND_WIDGET);
        loading_.render(state);
        root_.show_all();
        // The state is kept so that languageChanged() can draw the loading view again. It is
        // stored before load() starts because load() writes the same field, and a later store here
        // could overwrite its result.
        loadedState_ = state;
        // Only a loading state starts the read; in any other state the view drawn above is what
        // the page shows.
        if (state.kind == RoutePageKind::loading) loadJob_ = start(load(state));
    }

    ~ProgressEditPage() override {
        *alive_ = false;
        // Cancelling stops the load and the running action from going on with a page that is being
        // torn down. Callbacks that may still come test alive_, which is already false here.
        loadJob_.cancel();
        actionJob_.cancel();
        // listener_ is 0 until build() has registered render(), so a page that never got past
        // loading has nothing to remove. The listener goes before the frame, since render() uses
        // frame_.
        if (draft_ && listener_) draft_->removeListener(listener_);
        frame_.reset();
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return frame_ ? frame_->title() : loading_.title(); }
    bool showsAppBar() const override { return false; }
    // Before the editor exists there are no edits to ask about, so Back is left to the caller.
    bool handleBack() override { return frame_ ? frame_->handleBack() : false; }

    void languageChanged() override {
        // renderTexts() and render() both use frame_ and draft_, so before build() only the
        // loading view can be translated.
        if (!frame_) {
            loading_.render(loadedState_);
            return;
        }
        renderTexts();
        render();
        frame_->languageChanged();
    }

private:
    // There are three results: the account was read, there is none, or the read failed. Only the
    // first goes on to build(); the other two stay in the loading view with their own state.
    Task<void> load(RoutePageState state) {
        const auto param = location_.params.find("progressId");
        // A missing route parameter is decoded like an empty one. An id that cannot be decoded
        // skips the database and leaves account empty, so it ends as not found and not as a
        // failure.
        std::optional<Uuid> id = decodeRouteId(param == location_.params.end() ? "" : param->second);
        std::optional<ProgressDebtModel> account;
        try {
            if (id) account = co_await db_.progressDao().getProgress(*id);
        } catch (const std::exception& e) {
            Logger::instance().error("The progress account of an editor could not be read", e.what());
            state.kind = RoutePageKind::failed;
            state.error = e.what();
        }
        // A failed read also leaves account empty, so without this test it would be reported as
        // not found.
        if (state.kind != RoutePageKind::failed) {
            state.kind = account ? RoutePageKind::page : RoutePageKind::notFound;
            state.missingThing = "Progress Debt";
        }
        loadedState_ = state;
        if (!account) {
            loading_.render(state);
            co_return;
        }
        // The draft has to exist before build(), which fills the fields from it. The loading view
        // is taken out first, so the frame gets the whole page.
        draft_ = std::make_unique<ProgressEditDraft>(std::move(*account));
        root_.remove(loading_.widget());
        build();
    }

    std::string zone() const { return container_.read(settingsProvider).timezone.value_or(""); }

    // This runs once per page: it packs member widgets and connects their signals, and a second
    // run would do both twice. The order at its end matters, since render() needs the draft, the
    // sections' widgets and the frame.
    void build() {
        const ProgressDebtModel& a = draft_->current();
        const Uuid id = *draft_->initial().uuid;
        // The name and the description are put into their fields before the changed signals are
        // connected, so filling them does not reach the draft as an edit.
        name_.set_text(a.name);
        name_.get_style_context()->add_class(widget_css::kOutlinedField);
        name_.signal_changed().connect([this] { draft_->setName(name_.get_text()); });
        desc_.get_buffer()->set_text(a.desc);
        desc_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        desc_.set_left_margin(8);
        desc_.set_right_margin(8);
        desc_.set_top_margin(8);
        desc_.set_bottom_margin(8);
        desc_.set_size_request(-1, 64);
        desc_.get_buffer()->signal_changed().connect([this] { draft_->setDesc(desc_.get_buffer()->get_text()); });
        descFrame_.add(desc_);
        descFrame_.get_style_context()->add_class(widget_css::kOutlinedField);
        // Captions above both fields: the name's placeholder goes once it has text, and a text
        // view has none.
        for (Gtk::Label* caption : {&nameCaption_, &descCaption_}) {
            caption->set_xalign(0);
            caption->get_style_context()->add_class(widget_css::kCaption);
        }
        nameField_.pack_start(nameCaption_, Gtk::PACK_SHRINK);
        nameField_.pack_start(name_, Gtk::PACK_SHRINK);
        descField_.pack_start(descCaption_, Gtk::PACK_SHRINK);
        descField_.pack_start(descFrame_, Gtk::PACK_SHRINK);

        statusIcon_.set_pixel_size(20);
        statusLine_.pack_start(statusIcon_, Gtk::PACK_SHRINK);
        statusLine_.pack_start(statusLabel_, Gtk::PACK_SHRINK);
        balance_.set_xalign(0);
        balance_.get_style_context()->add_class("ksv-progress-amount");
        total_.set_xalign(0);
        statusColumn_.set_border_width(16);
        statusColumn_.pack_start(statusLine_, Gtk::PACK_SHRINK);
        statusColumn_.pack_start(balance_, Gtk::PACK_SHRINK);
        statusColumn_.pack_start(total_, Gtk::PACK_SHRINK);
        // The card's class draws its rounded edge; the frame's own square one would show at its corners.
        statusCard_.set_shadow_type(Gtk::SHADOW_NONE);
        statusCard_.add(statusColumn_);
        statusCard_.get_style_context()->add_class("ksv-section-card");

        transfer_.set_image_from_icon_name("object-flip-horizontal-symbolic", Gtk::ICON_SIZE_BUTTON);
        transfer_.set_always_show_image(true);
        transfer_.signal_clicked().connect([this] { startBalanceTransfer(); });
        minus_.set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON);
        plus_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
        // Both buttons use the same pickers, which ask for an amount; the sign given here decides
        // whether it is added or taken away.
        minus_.signal_clicked().connect([this] { adjustBalance(-1); });
        plus_.signal_clicked().connect([this] { adjustBalance(1); });
        buttons_.set_homogeneous(true);
        buttons_.pack_start(transfer_, Gtk::PACK_EXPAND_WIDGET);
        buttons_.pack_start(minus_, Gtk::PACK_EXPAND_WIDGET);
        buttons_.pack_start(plus_, Gtk::PACK_EXPAND_WIDGET);
        // Whether this button shows depends on the draft, and render() decides it. Without this, a
        // show_all on the page would bring it back while there are unsaved changes.
        transfer_.set_no_show_all(true);

        // The id is encoded once, and each callback keeps its own copy of the text, as build() has
        // long returned when one of them runs.
        const std::string encoded = id.toBase64Url();
        related_ = std::make_unique<RelatedPlansSection>(container_, id, [this, encoded] {
            pushLater("/progress/" + encoded + "/plans");
        });
        recent_ = std::make_unique<RecentChangesSection>(db_, draft_->initial(), draft_->current(), zone(),
                                                         [this, encoded] { pushLater("/progress/" + encoded + "/logs"); });
        viewRelated_.set_relief(Gtk::RELIEF_NONE);
        viewRelatedBox_.pack_start(viewRelatedLabel_, Gtk::PACK_SHRINK);
        viewRelatedArrow_.set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
        viewRelatedBox_.pack_end(viewRelatedArrow_, Gtk::PACK_SHRINK);
        viewRelated_.add(viewRelatedBox_);
        viewRelated_.signal_clicked().connect([this] { viewRelatedThings(); });
        more_.setLeading(viewRelated_);
        more_.show(recordInfoRows(a.updatedAt, a.createdAt, a.sync));

        column_.set_border_width(16);
        column_.pack_start(nameField_, Gtk::PACK_SHRINK);
        column_.pack_start(descField_, Gtk::PACK_SHRINK);
        column_.pack_start(statusCard_, Gtk::PACK_SHRINK);
        column_.pack_start(buttons_, Gtk::PACK_SHRINK);
        column_.pack_start(related_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(recent_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(more_.widget(), Gtk::PACK_SHRINK);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        scroller_.show_all();

        EntityEditFrameHost host = routeFrameHost(router_, location_.serial);
        // close_ takes its copy now, because host is moved into the frame below.
        // viewRelatedThings() needs it to leave the page by itself.
        close_ = host.close;
        EntityEditFrameActions actions;
        // The initial and the current account are read when Save is pressed, not here, so the save
        // sees all edits made until then. The start values go along with the new ones, so the save
        // has both sides to compare.
        actions.save = [this] { return saveProgressDraft(db_, draft_->initial(), draft_->current()); };
        actions.remove = [this, id] { return db_.progressDao().softDeleteAccount(id); };
        actions.copy = [this] { return copyAccount(); };
        actions.restore = [this, id] { return db_.progressDao().restoreAccount(id); };
        actions.deleteForever = [this, id] { return db_.progressDao().deleteAccountForever(id); };
        frame_ = std::make_unique<EntityEditFrame>(*draft_, frameOptions(), std::move(actions), scroller_, std::move(host));
        root_.pack_start(frame_->widget(), Gtk::PACK_EXPAND_WIDGET);
        root_.show_all();
        // The listener is added only after the frame exists, because render() ends by setting the
        // frame's options. The two calls below then fill in the texts and values for the first
        // time.
        listener_ = draft_->addListener([this] { render(); });
        renderTexts();
        render();
    }

    // The options are built from the draft on each render(), so the delete question names the
    // account as it is typed now, even before it is saved.
    EntityEditFrameOptions frameOptions() const {
        return {.title = progressEditTitle(),
                .deleteTitle = tr("Delete", "删除", "削除", "Eliminar"),
                .confirmMessage = draft_->current().name,
                .copyText = tr("Copy", "复制", "コピー", "Copiar"),
                .showDelete = true,
                .showActions = true,
                .inConflict = draft_->current().sync.syncStatus == SyncStatus::conflict};
    }

    // This sets what depends on the language alone; what depends on the account is set by
    // render(). A language change needs both, as the status and total lines contain translated
    // words too.
    void renderTexts() {
        const std::string nameText = tr("Name", "名称", "名前", "Nombre");
        const std::string descText = tr("Description", "描述", "説明", "Descripción");
        nameCaption_.set_text(nameText);
        descCaption_.set_text(descText);
        name_.set_placeholder_text(nameText);
        setAccessibleName(name_, nameText);
        setAccessibleName(desc_, descText);
        const std::string transfer = tr("Balance Transfer", "余额转移", "残高振替", "Transferencia de saldo");
        transfer_.set_label(transfer);
        setAccessibleName(transfer_, transfer);
        // Icon-only: the names say what a press does to the account.
        const std::string less = tr("Subtract from balance", "从余额中减去", "残高から引く", "Restar del saldo");
        const std::string more = tr("Add to balance", "加到余额", "残高に加える", "Sumar al saldo");
        setAccessibleName(minus_, less);
        minus_.set_tooltip_text(less);
        setAccessibleName(plus_, more);
        plus_.set_tooltip_text(more);
        viewRelatedLabel_.set_text(tr("View Related Things", "查看相关内容", "関連項目を表示", "Ver elementos relacionados"));
        setAccessibleName(viewRelated_, viewRelatedLabel_.get_text());
        more_.languageChanged();
        // The keys stay the same in all languages, and menuChosen() compares them; only the labels
        // are translated. A key changed here must be changed there too.
        frame_->setMenu({{"switch_mode", tr("Switch Mode", "切换模式", "モードを切り替え", "Cambiar modo")},
                         {"switch_direction", tr("Switch Direction", "切换方向", "方向を切り替え", "Cambiar dirección")},
                         {"adjust_sum", tr("Adjust Total Completed", "调整总完成量", "累計完了を調整", "Ajustar total completado")}},
                        [this](const std::string& key) { menuChosen(key); });
    }

    // The draft's listener calls this after edits, so it only reads the draft. Changing the draft
    // from here could call it again.
    void render() {
        const ProgressDebtModel& a = draft_->current();
        const bool attention = needsAttention(a);
        statusIcon_.set_from_icon_name(attention ? "dialog-warning-symbolic" : "emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
        statusLabel_.set_text(progressStatusLabel(a.direction, isNegativeBalance(a)));
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&statusIcon_, &statusLabel_}) {
            // The class of the other state is removed first. An account that goes from attention
            // to ok would otherwise carry both classes, and the colours would depend on the order
            // of the style rules.
            w->get_style_context()->remove_class(attention ? "ksv-progress-ok" : "ksv-progress-attention");
            w->get_style_context()->add_class(attention ? "ksv-progress-attention" : "ksv-progress-ok");
        }
        balance_.set_text(balanceText(a));
        total_.set_text(tr("Total Completed", "总完成量", "累計完了", "Total completado") + ": " + totalCompletedText(a));
        // A transfer works on the stored account, and reopenFresh() then replaces the draft with
        // it, so unsaved edits would be lost. The button is therefore offered only while there are
        // none.
        transfer_.set_visible(!draft_->isDirty());
        frame_->setOptions(frameOptions());
    }

    void pushLater(std::string route) {
        // The push waits for an idle turn, so the click handler that asked for it has returned
        // before the router changes pages. By then the page may be gone, hence the shared flag.
        Glib::signal_idle().connect_once([this, route, alive = alive_] {
            if (*alive) router_.push(route);
        });
    }

    // An awaited action of the page; its failure is logged and shown.
    template <typename T>
    void runAction(Task<T> task, std::function<void(T)> done, const char* what) {
        std::string label = what;
        // The job is kept in actionJob_ so that the destructor can cancel it. The callback tests
        // the flag before anything else: once the page has gone, neither a result nor an error is
        // handled.
        actionJob_ = start(std::move(task), [this, done, label, alive = alive_](Result<T> r) {
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().error(label, r.error());
                appMessengerKey.showMessage(describeError(r.error()));
                return;
            }
            done(r.take());
        });
    }

    // The account's mode decides which picker opens and which of the draft's add methods takes the
    // answer. Picking 3 after a press on minus calls addWhole(-1, 3); after plus it is addWhole(1,
    // 3). An empty answer leaves the draft as it was.
    void adjustBalance(int sign) {
        Gtk::Widget* over = &root_;
        switch (pickKindOf(draft_->current().mode)) {
            case ProgressPickKind::whole:
                // The type is written out because it cannot be deduced from a lambda passed where
                // a std::function<void(T)> is expected.
                runAction<std::optional<std::int64_t>>(showIntWheelPicker(over, 1), [this, sign](std::optional<std::int64_t> n) {
                    if (n) guarded([&] { draft_->addWhole(sign, *n); });
                }, "The amount picker failed");
                break;
            case ProgressPickKind::duration:
                runAction<std::optional<Duration>>(showDurationWheelPicker(over, Duration::zero()), [this, sign](std::optional<Duration> d) {
                    if (d) guarded([&] { draft_->addDuration(sign, *d); });
                }, "The duration picker failed");
                break;
            case ProgressPickKind::real:
                runAction<std::optional<double>>(showDecimalWheelPicker(over, 1.0), [this, sign](std::optional<double> x) {
                    if (x) guarded([&] { draft_->addReal(sign, *x); });
                }, "The amount picker failed");
                break;
        }
    }

    // The draft may refuse an amount by throwing. The exception is turned into a message here, so
    // it does not leave the picker's callback.
    void guarded(const std::function<void()>& edit) {
        try {
            edit();
        } catch (const std::exception& e) {
            appMessengerKey.showMessage(e.what());
        }
    }

    void menuChosen(const std::string& key) {
        Gtk::Widget* over = &root_;
        const ProgressDebtModel& a = draft_->current();
        // The direction has only one other value to switch to, so it changes at once; the other
        // two entries ask in a dialog first, and an empty answer changes nothing.
        if (key == "switch_direction") {
            draft_->switchDirection();
        } else if (key == "switch_mode") {
            runAction<std::optional<ProgressDebtMode>>(showSwitchModeDialog(over, a.mode), [this](std::optional<ProgressDebtMode> m) {
                if (m) draft_->switchMode(*m);
            }, "The mode dialog failed");
        } else if (key == "adjust_sum") {
            switch (a.mode) {
                case ProgressDebtMode::count:
                // Both modes hold whole numbers and share one dialog; only the start value and the
                // label differ. In count mode the dialog starts from timesSum, in customInt mode
                // from intSum.
                case ProgressDebtMode::customInt: {
                    const bool count = a.mode == ProgressDebtMode::count;
                    runAction<std::optional<std::int64_t>>(
                        showAdjustTotalIntDialog(over, count ? a.timesSum : a.intSum, progressModeLabel(a.mode)),
                        [this](std::optional<std::int64_t> v) {
                            if (v) draft_->setWholeTotal(*v);
                        },
                        "The total dialog failed");
                    break;
                }
                case ProgressDebtMode::time:
                    runAction<std::optional<Duration>>(showAdjustTotalDurationDialog(over, a.durationSum), [this](std::optional<Duration> v) {
                        if (v) draft_->setDurationTotal(*v);
                    }, "The total dialog failed");
                    break;
                case ProgressDebtMode::customFloat:
                    runAction<std::optional<double>>(showAdjustTotalFloatDialog(over, a.floatSum), [this](std::optional<double> v) {
                        if (v) draft_->setRealTotal(*v);
                    }, "The total dialog failed");
                    break;
            }
        }
    }

    Task<bool> copyAccount() {
        ProgressDebtModel copy = draft_->copyForNew();
        // A copy is a new record: no sync history and no trash flag of its source.
        copy.deleted = false;
        copy.createdAt.reset();
        copy.updatedAt.reset();
        // The right side is built completely before it is assigned, so enableSync still comes from
        // the source account. It is the one sync setting that the copy keeps; the version starts
        // at 0 and the record is marked pending.
        copy.sync = SyncModel{.version = 0, .syncStatus = SyncStatus::pending, .lastModifiedBy = "",
                              .enableSync = copy.sync.enableSync};
        co_await db_.progressDao().insertAccount(std::move(copy));
        // This is reached only if the insert did not throw; a failure leaves through the task to
        // whoever awaits it.
        co_return true;
    }

    void startBalanceTransfer() {
        // The button is hidden while there are unsaved changes, but the rule is tested here as
        // well, so it does not depend on what is visible.
        if (draft_->isDirty()) return;
        // The dialogs are held by the page because transferFlow() uses them only after it has
        // waited for the account list, when this function has already returned.
        transferDialogs_ = newTransferDialogs(root_);
        runAction<TransferOutcome>(transferFlow(*draft_->initial().uuid),
                                   [this](TransferOutcome outcome) {
                                       // Only a completed transfer changed stored balances; after
                                       // any other outcome the draft still fits the database and
                                       // is left alone.
                                       if (outcome == TransferOutcome::transferred) reopenFresh();
                                   },
                                   "A balance transfer failed");
    }

    // The target list is the one the accounts page shows, read once it is there.
    Task<TransferOutcome> transferFlow(Uuid source) {
        // If the account list cannot be loaded, the exception ends this flow before the transfer
        // starts, and runAction() reports it like a failure of the transfer itself.
        std::vector<ProgressDebtModel> accounts = co_await container_.future(pgrsProvider);
        co_return co_await runBalanceTransfer(db_, source, std::move(accounts), *transferDialogs_);
    }

    // The transfer stored new balances: the page shows them at once, from the stored account,
    // wherever it was opened from.
    void reopenFresh() {
        const Uuid id = *draft_->initial().uuid;
        // This read has its own job because it is started from the callback of the transfer in
        // actionJob_; using that member again would replace the job whose callback is still
        // running.
        reloadJob_ = start(db_.progressDao().getProgress(id), [this, alive = alive_](Result<std::optional<ProgressDebtModel>> r) {
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().error("The progress account could not be read after a transfer", r.error());
                appMessengerKey.showMessage(describeError(r.error()));
                return;
            }
            // If the account is no longer stored, the result is empty and the page keeps the draft
            // it has.
            if (std::optional<ProgressDebtModel> stored = r.take()) draft_->resetTo(std::move(*stored));
        });
    }

    // Leaves through the unsaved-changes check, then opens the search for this account.
    void viewRelatedThings() {
        const Uuid id = *draft_->initial().uuid;
        runAction<FrameOutcome>(frame_->state().requestClose(), [this, id](FrameOutcome outcome) {
            // The user chose to remain in the editor, so neither the search query nor the route is
            // touched.
            if (outcome == FrameOutcome::stay) return;
            // The query is changed on a copy of the current one, so apart from the account the
            // search keeps its other settings.
            SearchModel query = container_.read(searchProvider);
            query.pgrId = id;
            container_.notifier(searchProvider).setQuery(query);
            // Closing can destroy this page, so the lambda below takes the router and a copy of
            // the close function and does not use this. That is also why it needs no alive test.
            Router& router = router_;
            auto close = close_;
            Glib::signal_idle().connect_once([&router, close, outcome] {
                // The editor is closed before the search is pushed. In the other order the search
                // would be on top of the routes when close is called.
                if (close) close(outcome);
                router.push("/search");
            });
        }, "Leaving the progress account failed");
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& db_;
    RouteLocation location_;
    // Callbacks that run later copy this pointer, so the flag outlives the page and tells them
    // whether this may still be used.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    RoutePageState loadedState_;
    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    TaskEditLoadingView loading_;
    // This is null until load() has read the account. Functions that use it without a test are
    // reached only from the built editor, or from build() itself.
    std::unique_ptr<ProgressEditDraft> draft_;
    std::size_t listener_ = 0;
    std::function<void(FrameOutcome)> close_;
    std::unique_ptr<TransferDialogs> transferDialogs_;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
    Gtk::Box nameField_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label nameCaption_;
    Gtk::Entry name_;
    Gtk::Box descField_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label descCaption_;
    Gtk::Frame descFrame_;
    Gtk::TextView desc_;
    Gtk::Frame statusCard_;
    Gtk::Box statusColumn_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Box statusLine_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image statusIcon_;
    Gtk::Label statusLabel_;
    Gtk::Label balance_;
    Gtk::Label total_;
    Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Button transfer_;
    Gtk::Button minus_;
    Gtk::Button plus_;
    std::unique_ptr<RelatedPlansSection> related_;
    std::unique_ptr<RecentChangesSection> recent_;
    RecordInfoSection more_;
    Gtk::Button viewRelated_;
    Gtk::Box viewRelatedBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label viewRelatedLabel_;
    Gtk::Image viewRelatedArrow_;
    // The frame is built on references to draft_ and scroller_, so both are declared before it and
    // outlive it.
    std::unique_ptr<EntityEditFrame> frame_;
    Job loadJob_;
    Job actionJob_;
    Job reloadJob_;
};

}  // namespace

KSV_ROUTE_PAGE(progressEdit, [](const RoutePageContext& c) { return std::make_unique<ProgressEditPage>(c); })

}  // namespace ksv
