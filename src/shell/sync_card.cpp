/*
 * Draws the sync account card from the repository's current state and turns its buttons into
 * controller flows. Provider changes, the repository's state notifier and the controller's
 * onChanged all lead to queueRender, which gathers them into one render() on the idle loop.
 * render() clears the column and builds it again, reading everything afresh, so rows hold no state
 * of their own. The frame, the devices section and the status button outlive a redraw and are
 * moved into the new layout. Button presses start a task in a job slot; the controller asks its
 * questions through the dialogs handed to it.
 */
#include "shell/sync_card.hpp"

#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/expandable_section.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "shell/account_dialogs.hpp"
#include "shell/account_widgets.hpp"
#include "shell/sync_card_controller.hpp"
#include "shell/sync_card_rules.hpp"
#include "shell/sync_status_button.hpp"
#include "sync/sec_helper_provider.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv {

namespace {

std::string joinedTags(const std::vector<std::string>& tags) {
    std::string out;
    // The separator depends on whether there is text so far: "a" and "b" give "a, b", and a single
    // tag stands alone.
    for (const auto& t : tags) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// The label is managed, so the container it is packed into owns it and destroys it on the next
// redraw.
Gtk::Label* dimLabel(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->get_style_context()->add_class("ksv-account-dim");
    return label;
}

// A job slot runs one flow at a time: a press while it runs is ignored rather than cancelling it.
void launch(Job& slot, Task<void> task) {
    if (slot.active()) return;
    slot = start(std::move(task));
}

Gtk::Widget* gap(int height) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    // A width of -1 sets no minimum, so only the height is fixed.
    box->set_size_request(-1, height);
    return box;
}

}  // namespace

// Declaration order matters here. devicesBox comes before the section built around it, and the
// frame before the dialogs that use it. The jobs come last, so they are destroyed first, while the
// controller and widgets their flows refer to still exist.
struct SyncCard::Impl {
    ProviderContainer& container;
    Router& router;
    Gtk::Frame frame;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box devicesBox{Gtk::ORIENTATION_VERTICAL, 4};
    ExpandableSection devices{devicesBox, tr("Devices", "设备数", "デバイス数", "Dispositivos")};
    SyncCardController controller;
    SyncStatusButton statusButton;
    std::vector<ProviderSubscription> subscriptions;
    // Not owned: it points into the repository's state and is null while there is no repository.
    // stateListener means something only while this is set.
    SyncStateNotifier* state = nullptr;
    SyncStateNotifier::ListenerId stateListener = 0;
    bool renderQueued = false;
    // Impl is the one lasting owner. Idle callbacks hold a weak reference, which expires when the
    // card is destroyed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Flows that share a slot exclude each other: adding and deleting the key, the two full
    // transfers and pausing, refreshing and removing devices. Flows in different slots can
    // overlap, so a sync may run while a key dialog is open.
    Job openJob, enableJob, syncJob, keyJob, decryptJob, panelJob, deviceJob;

    // dialogs() and the button callbacks capture this before later members such as syncJob are
    // built. That works because they only store the pointer here and use the members when called.
    Impl(ProviderContainer& c, Router& r, AppDatabase& database)
        : container(c),
          router(r),
          controller(c, database, dialogs(), [](const std::string& m) { appMessengerKey.showMessage(m); }),
          statusButton(c, [this] { launch(syncJob, controller.syncNow()); }) {}

    ~Impl() {
        *alive = false;
        // The notifier belongs to the repository, which can outlive the card; a listener left
        // behind would call into a destroyed Impl.
        if (state) state->removeListener(stateListener);
    }

    // Gives the controller its way to ask the user without knowing any widgets. Each dialog is
    // handed this card's frame as the widget it belongs to.
    SyncCardDialogs dialogs() {
        SyncCardDialogs d;
        d.askCredentials = [this](CredentialsRequest r) { return showCredentialsDialog(&frame, std::move(r)); };
        d.askKey = [this] { return showAddKeyDialog(&frame); };
        d.confirm = [this](ConfirmRequest r) -> Task<bool> {
            const std::optional<bool> yes = co_await showConfirmDialog(&frame, r.title, r.message, r.confirmLabel);
            // A dialog that ends without an answer counts as no, so an action that needs
            // confirming does not go ahead.
            co_return yes.value_or(false);
        };
        d.askFullUpload = [this](bool hasKey) { return showFullUploadDialog(&frame, hasKey); };
        return d;
    }

    // Many changes in one turn become one redraw.
    void queueRender() {
        if (renderQueued) return;
        renderQueued = true;
        // The idle callback can run after the card is gone. It therefore tests the weak reference
        // before it touches any member, renderQueued included.
        std::weak_ptr<bool> weak = alive;
        Glib::signal_idle().connect_once([this, weak] {
            if (weak.expired()) return;
            // Cleared before drawing, so a change that arrives during render() queues another pass
            // instead of being lost.
            renderQueued = false;
            render();
        });
    }

    // busy and sensitive are separate because one running flow disables its neighbours too, while
    // only the button that started it shows the busy mark.
    Gtk::Button* actionButton(const std::string& label, const std::string& icon, bool busy, bool sensitive,
                              std::function<void()> onClick) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        setButtonContent(*button, icon, label, busy);
        setAccessibleName(*button, label);
        button->set_sensitive(sensitive);
        button->set_hexpand(true);
        button->signal_clicked().connect(std::move(onClick));
        return button;
    }

    Gtk::Box* pair(Gtk::Widget* left, Gtk::Widget* right) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
        // Equal widths keep the two halves aligned from row to row, however long the translated
        // labels are.
        row->set_homogeneous(true);
        row->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
        row->pack_start(*right, Gtk::PACK_EXPAND_WIDGET);
        return row;
    }

    // The buttons follow from two facts. With no key there is Add; with no key because the stored
    // one is unreadable there are Add and Delete; with a key there are Copy and Delete. A null
    // repository draws nothing, and the card is drawn again when the provider delivers one.
    void renderKeyCard(const std::shared_ptr<TokenRepository>& tokens) {
        if (!tokens) return;
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
        auto* label = Gtk::make_managed<Gtk::Label>(tr("Encryption Key", "加密密钥", "暗号化キー", "Clave de cifrado"));
        label->get_style_context()->add_class("ksv-value-label");
        row->pack_start(*label, Gtk::PACK_SHRINK);
        auto textButton = [](const std::string& text, std::function<void()> onClick) {
            auto* b = Gtk::make_managed<Gtk::Button>(text);
            b->set_relief(Gtk::RELIEF_NONE);
            setAccessibleName(*b, text);
            b->signal_clicked().connect(std::move(onClick));
            return b;
        };
        auto deleteButton = [&] {
            auto* del = textButton(tr("Delete Key", "删除密钥", "キーを削除", "Eliminar clave"),
                                   [this] { launch(keyJob, controller.deleteKey()); });
            del->get_style_context()->add_class("ksv-account-error");
            return del;
        };
        // Read once, so the choice of buttons and the message under them describe the same
        // problem.
        const std::optional<std::string> problem = controller.keyProblem();
        if (!tokens->masterKeyText()) {
            // pack_end fills from the right edge inwards, so Add Key stays at the edge and Delete
            // Key, when present, appears to its left.
            row->pack_end(*textButton(tr("Add Key", "添加密钥", "キーを追加", "Agregar clave"),
                                      [this] { launch(keyJob, controller.addKey()); }),
                          Gtk::PACK_SHRINK);
            // A key that could not be read is added again or deleted; either lets sync go on.
            if (problem && *problem == keyUnreadableText()) row->pack_end(*deleteButton(), Gtk::PACK_SHRINK);
        } else {
            row->pack_end(*textButton(tr("Copy Key", "复制密钥", "キーをコピー", "Copiar clave"),
                                      [this] {
                                          // Kept only while the program runs: a clipboard manager
                                          // would keep the key in its history.
                                          SystemClipboard clipboard(SystemClipboard::Keeping::onlyWhileRunning);
                                          controller.copyKey(clipboard);
                                      }),
                          Gtk::PACK_SHRINK);
            row->pack_end(*deleteButton(), Gtk::PACK_SHRINK);
        }
        column.pack_start(*row, Gtk::PACK_SHRINK);
        if (problem) {
            auto* message = Gtk::make_managed<Gtk::Label>(*problem);
            message->set_xalign(0);
            message->set_line_wrap(true);
            message->set_max_width_chars(48);
            message->get_style_context()->add_class("ksv-account-error");
            column.pack_start(*message, Gtk::PACK_SHRINK);
        }
    }

    // Each button takes its busy mark from its own controller flag, while panelBusy() disables all
    // four together. A redraw in the middle of a flow therefore brings back the same picture.
    void renderPanel(SyncConnectionState connection) {
        const bool busy = controller.panelBusy();
        const bool stopped = connection == SyncConnectionState::paused || connection == SyncConnectionState::closed;
        auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
        // Full transfers are left out while sync is paused or closed; resuming and decrypting
        // remain available.
        if (!stopped) {
            panel->pack_start(
                *pair(actionButton(tr("Full Upload", "全量上传", "全量アップロード", "Subida completa"),
                                   "go-up-symbolic", controller.uploading(), !busy,
                                   [this] { launch(panelJob, controller.fullUpload()); }),
                      actionButton(tr("Full Download", "全量下载", "全量ダウンロード", "Descarga completa"),
                                   "go-down-symbolic", controller.downloading(), !busy,
                                   [this] { launch(panelJob, controller.fullDownload()); })),
                Gtk::PACK_SHRINK);
        }
        const std::string pauseLabel = stopped ? tr("Resume Sync", "继续同步", "同期を再開", "Reanudar sincronización")
                                               : tr("Pause Sync", "暂停同步", "同期を一時停止", "Pausar sincronización");
        panel->pack_start(
            *pair(actionButton(pauseLabel, stopped ? "media-playback-start-symbolic" : "media-playback-pause-symbolic",
                               controller.toggling(), !busy,
                               [this] {
                                   // Repeats the check that launch() makes, because this flow is
                                   // started with a completion callback and launch() takes none.
                                   // The callback logs an error that would otherwise go unnoticed.
                                   if (panelJob.active()) return;
                                   panelJob = start(controller.togglePause(), [](Result<void> r) {
                                       if (r.error()) Logger::instance().error("Pausing or resuming sync failed", r.error());
                                   });
                               }),
                  actionButton(tr("Decrypt Data", "解密数据", "データを復号", "Descifrar datos"), "changes-allow-symbolic",
                               controller.decrypting(), !busy, [this] { launch(decryptJob, controller.decryptData()); })),
            Gtk::PACK_SHRINK);
        column.pack_start(*panel, Gtk::PACK_SHRINK);
    }

    void renderDevices(const std::shared_ptr<SyncRepository>& repository) {
        // get_children returns a separate list, so removing while looping over it is fine. The
        // removed rows are managed and are destroyed with their handlers.
        for (auto* child : devicesBox.get_children()) devicesBox.remove(*child);
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* title = Gtk::make_managed<Gtk::Label>(tr("Clients", "客户端", "クライアント", "Clientes"));
        title->get_style_context()->add_class("ksv-section-heading");
        header->pack_start(*title, Gtk::PACK_SHRINK);
        auto* refresh = Gtk::make_managed<Gtk::Button>();
        const std::string syncWord = tr("Sync", "同步", "同期", "Sincronizar");
        setButtonContent(*refresh, "emblem-synchronizing-symbolic", syncWord, false);
        setAccessibleName(*refresh, tr("Clients", "客户端", "クライアント", "Clientes") + " " + syncWord);
        refresh->set_relief(Gtk::RELIEF_NONE);
        refresh->signal_clicked().connect([this] { launch(deviceJob, controller.refreshClients()); });
        header->pack_start(*refresh, Gtk::PACK_SHRINK);
        devicesBox.pack_start(*header, Gtk::PACK_SHRINK);
        // Without a registered client there is no own id, so no row is marked as this device.
        const std::optional<std::string> mine =
            repository->client() ? repository->clientId() : std::optional<std::string>();
        // While no list has been loaded the rows are left out, but the header with its refresh
        // button and the removal button below are still built.
        if (repository->clients()) {
            for (const Client& device : *repository->clients()) {
                const bool isThis = mine && *mine == device.clientId;
                auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
                auto* icon = Gtk::make_managed<Gtk::Image>();
                icon->set_from_icon_name("computer-symbolic", Gtk::ICON_SIZE_BUTTON);
                row->pack_start(*icon, Gtk::PACK_SHRINK);
                auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
                const std::string title = deviceRowTitle(device.name, device.clientId, isThis);
                auto* name = Gtk::make_managed<Gtk::Label>(title);
                name->set_xalign(0);
                texts->pack_start(*name, Gtk::PACK_SHRINK);
                texts->pack_start(*dimLabel(device.clientId), Gtk::PACK_SHRINK);
                row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
                // This device gets no delete button in its row; it is removed through the separate
                // button under the list, which runs a different flow.
                if (!isThis) {
                    const std::string deleteWord = tr("Delete", "删除", "削除", "Eliminar");
                    auto* del = Gtk::make_managed<Gtk::Button>();
                    setButtonContent(*del, "user-trash-symbolic", deleteWord, false);
                    setAccessibleName(*del, deleteWord + " " + title);
                    del->set_relief(Gtk::RELIEF_NONE);
                    del->get_style_context()->add_class("ksv-account-error");
                    // The id and name are copied into the handler, because device refers to an
                    // element of a list that can be replaced while the button exists.
                    del->signal_clicked().connect([this, id = device.clientId, n = device.name] {
                        launch(deviceJob, controller.removeClient(id, n));
                    });
                    row->pack_end(*del, Gtk::PACK_SHRINK);
                }
                devicesBox.pack_start(*row, Gtk::PACK_SHRINK);
            }
        }
        const std::string removeLabel = tr("Remove Device from Sync Service", "在同步服务删除本设备",
                                           "同期サービスからデバイスを削除",
                                           "Eliminar dispositivo del servicio de sincronización");
        auto* remove = Gtk::make_managed<Gtk::Button>();
        // During removal the busy mark takes the place of the text. The accessible name set next
        // keeps the full label, so the button still has a name for assistive tools.
        setButtonContent(*remove, "", controller.removing() ? std::string() : removeLabel, controller.removing());
        setAccessibleName(*remove, removeLabel);
        remove->set_sensitive(!controller.removing());
        remove->set_margin_top(4);
        remove->signal_clicked().connect([this] { launch(deviceJob, controller.removeThisDevice()); });
        devicesBox.pack_start(*remove, Gtk::PACK_SHRINK);
        devicesBox.show_all();
        // A collapsed section takes no room (the fading revealer would keep the list's height).
        devicesBox.set_visible(devices.expanded());
    }

    void followState(const std::shared_ptr<SyncRepository>& repository) {
        SyncStateNotifier* next = repository ? &repository->state() : nullptr;
        // render() calls this on each pass. Without the early return the same notifier would be
        // left and joined again on every redraw, for no change.
        if (next == state) return;
        if (state) state->removeListener(stateListener);
        state = next;
        // The listener only queues a redraw, so a burst of sync state changes costs one rebuild.
        if (state) stateListener = state->addListener([this] { queueRender(); });
    }

    void render() {
        // The devices section and the status button are members that the next layout uses again,
        // so both are taken out before the old rows are dropped. The status button sits inside a
        // row of the previous pass, not directly in the column, so it is removed from whatever
        // parent it has.
        if (devices.widget().get_parent()) column.remove(devices.widget());
        if (statusButton.widget().get_parent())
            static_cast<Gtk::Container*>(statusButton.widget().get_parent())->remove(statusButton.widget());
        for (auto* child : column.get_children()) column.remove(*child);

        const std::shared_ptr<SyncRepository> repository = controller.repository();
        const std::shared_ptr<TokenRepository> tokens = controller.tokens();
        // Done before the early return below, so that losing the repository also ends the
        // subscription to its notifier.
        followState(repository);
        // Without a repository the card stays empty; a later provider change queues the render
        // that fills it.
        if (!repository) return;
        // Read once, so the branches below and the panel agree on a single connection state.
        const SyncConnectionState connection = repository->state().connection();

        auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* heading = Gtk::make_managed<Gtk::Label>(
            tr("Sync space used", "同步空间已用", "同期スペース使用量", "Espacio de sincronización usado"));
        heading->get_style_context()->add_class("ksv-account-title");
        top->pack_start(*heading, Gtk::PACK_SHRINK);
        const double fraction = storageUsedFraction(repository->usedStorageKb(), repository->storageQuota());
        auto* percent = Gtk::make_managed<Gtk::Label>(storagePercentText(fraction));
        percent->get_style_context()->add_class("ksv-account-percent");
        top->pack_end(*percent, Gtk::PACK_SHRINK);
        column.pack_start(*top, Gtk::PACK_SHRINK);
        column.pack_start(*gap(12), Gtk::PACK_SHRINK);
        auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
        // The text above receives the raw fraction, while the bar is limited to its range of 0 to
        // 1: a fraction of 1.2 draws a full bar.
        bar->set_fraction(std::clamp(fraction, 0.0, 1.0));
        bar->get_style_context()->add_class("ksv-storage-bar");
        column.pack_start(*bar, Gtk::PACK_SHRINK);
        column.pack_start(*gap(8), Gtk::PACK_SHRINK);
        column.pack_start(*dimLabel(storageUsageText(repository->usedStorageKb(), repository->storageQuota())),
                          Gtk::PACK_SHRINK);
        column.pack_start(*gap(16), Gtk::PACK_SHRINK);
        column.pack_start(*newLabeledValueRow(tr("Role", "角色", "役割", "Rol"), repository->role()), Gtk::PACK_SHRINK);
        column.pack_start(*gap(16), Gtk::PACK_SHRINK);
        if (!repository->tags().empty()) {
            column.pack_start(*newLabeledValueRow(tr("Identity", "身份", "属性", "Identidad"), joinedTags(repository->tags())),
                              Gtk::PACK_SHRINK);
            column.pack_start(*gap(16), Gtk::PACK_SHRINK);
        }
        // Devices in use over the number allowed: a count of 2 with a maximum of 5 reads "2/5".
        column.pack_start(*newLabeledValueRow(tr("Devices", "设备数", "デバイス数", "Dispositivos"),
                                              std::to_string(repository->clientCount()) + "/" +
                                                  std::to_string(repository->maxDevices())),
                          Gtk::PACK_SHRINK);
        column.pack_start(*gap(6), Gtk::PACK_SHRINK);
        renderKeyCard(tokens);

        // A closed connection offers only Enable Sync and Decrypt Data. The status button and the
        // dashboard entry belong to the other branch, so the status button stays detached here
        // until sync is enabled.
        if (connection == SyncConnectionState::closed) {
            column.pack_start(*gap(4), Gtk::PACK_SHRINK);
            const std::string enableLabel = tr("Enable Sync", "启用同步", "同期を有効化", "Activar sincronización");
            Gtk::Widget* enable = nullptr;
            // While enabling runs, the busy circle takes the button's half of the pair, which also
            // means there is nothing to press twice. It carries the same accessible name.
            if (controller.enabling()) {
                auto* busy = newBusyCircle();
                setAccessibleName(*busy, enableLabel);
                enable = busy;
            } else {
                enable = actionButton(enableLabel, "emblem-synchronizing-symbolic", false, true,
                                      [this] { launch(enableJob, controller.enableSync()); });
            }
            column.pack_start(*pair(enable, actionButton(tr("Decrypt Data", "解密数据", "データを復号", "Descifrar datos"),
                                                         "changes-allow-symbolic", controller.decrypting(),
                                                         !controller.decrypting(),
                                                         [this] { launch(decryptJob, controller.decryptData()); })),
                              Gtk::PACK_SHRINK);
        } else {
            auto* syncRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            auto* label = Gtk::make_managed<Gtk::Label>(tr("Start sync", "开始同步", "同期開始", "Iniciar sincronización"));
            label->get_style_context()->add_class("ksv-value-label");
            syncRow->pack_start(*label, Gtk::PACK_SHRINK);
            syncRow->pack_end(statusButton.widget(), Gtk::PACK_SHRINK);
            column.pack_start(*syncRow, Gtk::PACK_SHRINK);
            column.pack_start(*gap(6), Gtk::PACK_SHRINK);
            auto* entry = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            const std::string dashboardTitle = tr("Sync Dashboard", "同步面板", "同期ダッシュボード", "Panel de sincronización");
            auto* entryLabel = Gtk::make_managed<Gtk::Label>(dashboardTitle);
            entryLabel->get_style_context()->add_class("ksv-value-label");
            entry->pack_start(*entryLabel, Gtk::PACK_SHRINK);
            auto* chevron = Gtk::make_managed<Gtk::Button>();
            auto* chevronIcon = Gtk::make_managed<Gtk::Image>();
            chevronIcon->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
            chevronIcon->set_pixel_size(20);
            chevron->add(*chevronIcon);
            chevron->set_relief(Gtk::RELIEF_NONE);
            setAccessibleName(*chevron, dashboardTitle);
            chevron->signal_clicked().connect(
                [this] { navigateOnLaterTurn(router, [](Router& r) { r.push("/me/sync-dashboard"); }); });
            entry->pack_end(*chevron, Gtk::PACK_SHRINK);
            column.pack_start(*entry, Gtk::PACK_SHRINK);
            column.pack_start(*gap(12), Gtk::PACK_SHRINK);
            // The panel needs a registered client; an open connection alone shows the status row
            // and the dashboard entry.
            if (repository->client()) renderPanel(connection);
            column.pack_start(*gap(8), Gtk::PACK_SHRINK);
        }
        column.pack_start(*gap(16), Gtk::PACK_SHRINK);
        // Without a client the devices section is neither filled nor packed, and stays detached
        // from the column.
        if (repository->client()) {
            renderDevices(repository);
            column.pack_start(devices.widget(), Gtk::PACK_SHRINK);
        }
        column.show_all();
        // show_all has just made the box visible again even if the section is collapsed, so its
        // visibility is set back to the section's state.
        devicesBox.set_visible(devices.expanded());
        statusButton.refresh();
    }
};

SyncCard::SyncCard(ProviderContainer& container, Router& router, AppDatabase& database)
    : impl_(std::make_unique<Impl>(container, router, database)) {
    ensureAccountScreenCss();
    // The callbacks capture Impl rather than the card: it stays at one address for as long as the
    // card owns it, and it also owns the subscriptions that hold these callbacks.
    Impl* impl = impl_.get();
    impl->frame.set_shadow_type(Gtk::SHADOW_NONE);
    impl->frame.get_style_context()->add_class("ksv-account-card");
    impl->frame.set_name("sync-card");
    impl->frame.add(impl->column);
    // Set before the first render and before any flow starts, so no change from the controller
    // goes undrawn.
    impl->controller.onChanged = [impl] { impl->queueRender(); };
    // Connected after the section's own handler, so it sees the new state.
    static_cast<Gtk::Button&>(impl->devices.toggleRow()).signal_clicked().connect([impl] {
        impl->devicesBox.set_visible(impl->devices.expanded());
    });
    auto logged = [](std::exception_ptr e) { Logger::instance().error("The sync card could not read its state", e); };
    // None of the four listeners uses the value it is given. Each only queues a redraw, and
    // render() asks the controller for the current repository and key, so the order in which the
    // providers change does not matter.
    impl->subscriptions.push_back(container.listen(
        syncRepositoryBaseProvider,
        [impl](const std::optional<std::shared_ptr<SyncRepository>>&, const std::shared_ptr<SyncRepository>&) {
            impl->queueRender();
        },
        logged));
    impl->subscriptions.push_back(container.listen(
        tokenRepositoryProvider,
        [impl](const std::optional<AsyncValue<std::shared_ptr<TokenRepository>>>&,
               const AsyncValue<std::shared_ptr<TokenRepository>>&) { impl->queueRender(); },
        logged));
    impl->subscriptions.push_back(container.listen(
        secHelperProvider,
        [impl](const std::optional<std::shared_ptr<SecHelper>>&, const std::shared_ptr<SecHelper>&) {
            impl->queueRender();
        },
        logged));
    impl->subscriptions.push_back(container.listen(
        syncRepositoryProvider,
        [impl](const std::optional<AsyncValue<std::shared_ptr<SyncRepository>>>&,
               const AsyncValue<std::shared_ptr<SyncRepository>>&) { impl->queueRender(); },
        logged));
    // The first draw is direct, so the widget has its content when the constructor returns. The
    // refresh starts after it, and its changes arrive through the queue.
    impl->render();
    impl->frame.show_all();
    impl->openJob = start(impl->controller.refreshOnOpen());
}

SyncCard::~SyncCard() = default;
Gtk::Widget& SyncCard::widget() { return impl_->frame; }
SyncCardController& SyncCard::controller() { return impl_->controller; }
// Draws at once, without the queue. A redraw already queued still runs afterwards and builds the
// same content again.
void SyncCard::render() { impl_->render(); }

}  // namespace ksv
