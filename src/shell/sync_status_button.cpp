/*
 * Draws the button from the configured repository and its sync state, and redraws it when either
 * reports a change. The constructor subscribes to the repository provider and renders once;
 * render() reads the repository, attaches to its notifier through follow(), and stores the
 * computed look. That stored look then decides visibility, sensitivity, the icon or busy circle,
 * and whether a click reaches onPress.
 */
#include "shell/sync_status_button.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "shell/account_widgets.hpp"
#include "shell/sync_card_rules.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv {

// The callbacks capture this object's address, which stays fixed because the button owns it
// through a unique_ptr. The container is held by reference and must outlive it.
struct SyncStatusButton::Impl {
    ProviderContainer& container;
    std::function<void()> onPress;
    Gtk::Box holder;
    Gtk::Button button;
    SyncStatusLook look;
    SyncStateNotifier::ListenerId listener = 0;
    // Null until a repository has been followed; the listener id has meaning only while this is
    // set.
    SyncStateNotifier* state = nullptr;
    ProviderSubscription repositorySubscription;

    Impl(ProviderContainer& c, std::function<void()> press) : container(c), onPress(std::move(press)) {
        button.set_relief(Gtk::RELIEF_NONE);
        button.signal_clicked().connect([this] {
            if (look.enabled && onPress) onPress();
        });
        holder.pack_start(button, Gtk::PACK_SHRINK);
        holder.show_all();
    }
    // The notifier's callback captures this object, so it must be gone before the members are.
    ~Impl() {
        if (state) state->removeListener(listener);
    }

    // A value still loading, a failed one and an exception all come back as null, which render()
    // treats like a missing client.
    std::shared_ptr<SyncRepository> configured() {
        try {
            const auto value = container.read(syncRepositoryProvider);
            const auto* repository = value.valueOrNull();
            return repository ? *repository : nullptr;
        } catch (const std::exception& e) {
            Logger::instance().warning("The sync button could not read the repository", e.what());
            return nullptr;
        }
    }

    // Every render with a repository comes through here, including those the listener itself
    // starts, so the same notifier must return early instead of being unregistered and registered
    // again.
    void follow(SyncStateNotifier& notifier) {
        if (state == &notifier) return;
        if (state) state->removeListener(listener);
        state = &notifier;
        listener = notifier.addListener([this] { render(); });
    }

    void render() {
        const std::shared_ptr<SyncRepository> repository = configured();
        if (repository) follow(repository->state());
        // Without a client the look comes from fixed idle and closed values, not from the
        // repository's state.
        const bool hasClient = repository && repository->client().has_value();
        look = hasClient ? syncStatusLook(true, repository->state().runStatus(), repository->state().connection())
                         : syncStatusLook(false, SyncRunStatus::idle, SyncConnectionState::closed);
        holder.set_visible(look.visible);
        button.set_sensitive(look.enabled);
        // A GTK button holds a single child, so the old one has to leave before the next is added.
        if (button.get_child()) button.remove();
        if (look.busy) {
            button.add(*newBusyCircle());
        } else {
            auto* icon = Gtk::make_managed<Gtk::Image>();
            icon->set_from_icon_name(look.iconName, Gtk::ICON_SIZE_BUTTON);
            // The constructor's show_all() ran before this image existed, so it has to be shown
            // itself.
            icon->show();
            button.add(*icon);
        }
        setAccessibleName(button, tr("Start sync", "开始同步", "同期開始", "Iniciar sincronización"));
    }
};

SyncStatusButton::SyncStatusButton(ProviderContainer& container, std::function<void()> onPress)
    : impl_(std::make_unique<Impl>(container, std::move(onPress))) {
    Impl* impl = impl_.get();
    impl_->repositorySubscription = container.listen(
        syncRepositoryProvider,
        [impl](const std::optional<AsyncValue<std::shared_ptr<SyncRepository>>>&,
               const AsyncValue<std::shared_ptr<SyncRepository>>&) { impl->render(); },
        [](std::exception_ptr e) { Logger::instance().error("The sync button lost the repository", e); });
    // Gives the button its first look without waiting for the provider to change.
    impl_->render();
}

SyncStatusButton::~SyncStatusButton() = default;
Gtk::Widget& SyncStatusButton::widget() { return impl_->holder; }
const SyncStatusLook& SyncStatusButton::look() const { return impl_->look; }
void SyncStatusButton::refresh() { impl_->render(); }

}  // namespace ksv
