/*
 * Builds the drawer's fixed frame once and redraws its changing parts in Impl::render. Changes of
 * the plan categories, the account or the route all lead there, as does the public render(), and
 * it reads the current state afresh instead of using the values its listeners receive. Each run
 * replaces both the entries and their buttons, which share one index. A click passes that index to
 * tap, which decides the action, closes the drawer and posts the navigation for a later turn of
 * the event loop.
 */
#include "shell/app_drawer.hpp"

#include <gtkmm.h>

#include "shell/drawer_entries.hpp"
#include "shell/user_avatar.hpp"
#include "app/user_state_notifier.hpp"
#include "app/widgets/accessible.hpp"
#include "plans/plan_providers.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {
// A category has no icon of its own, and render copes with the null. There is no default case, so
// a compiler that checks switches can point out a kind added later; the last return covers values
// outside the enum.
const char* drawerEntryIcon(DrawerEntryKind kind) {
    switch (kind) {
        case DrawerEntryKind::myDay: return "x-office-calendar-symbolic";
        case DrawerEntryKind::myTask: return "object-select-symbolic";
        case DrawerEntryKind::progress: return "go-up-symbolic";
        case DrawerEntryKind::plans: return "view-list-symbolic";
        case DrawerEntryKind::planPacks: return "package-x-generic-symbolic";
        case DrawerEntryKind::clippings: return "user-bookmarks-symbolic";
        case DrawerEntryKind::search: return "system-search-symbolic";
        case DrawerEntryKind::settings: return "emblem-system-symbolic";
        case DrawerEntryKind::category: return nullptr;
    }
    return nullptr;
}
}  // namespace

// The container and router are held by reference and must outlive the drawer. The subscriptions
// are declared last and so are destroyed first, while the widgets and lists that their listeners
// use still exist.
struct AppDrawer::Impl {
    ProviderContainer& container;
    Router& router;
    std::function<void()> onClose;
    Gtk::ScrolledWindow scroller;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Button header;
    Gtk::Box headerRow{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Box headerTexts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label productName;
    Gtk::Label welcome;
    UserAvatar avatar{18};
    Gtk::Separator separator;
    Gtk::Box entriesBox{Gtk::ORIENTATION_VERTICAL, 2};
    std::vector<DrawerEntry> entries;
    std::vector<std::unique_ptr<Gtk::Button>> buttons;
    std::string selected;
    ProviderSubscription categoriesSubscription;
    ProviderSubscription userSubscription;
    Subscription routeSubscription;

    Impl(ProviderContainer& c, Router& r, std::function<void()> close) : container(c), router(r), onClose(std::move(close)) {
        scroller.get_style_context()->add_class("ksv-drawer");
        // With no sideways scrolling the content's width would widen the drawer, which is why the
        // labels wrap or end in dots.
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller.set_size_request(300, -1);
        column.set_border_width(12);
        productName.set_xalign(0);
        productName.set_line_wrap(true);
        productName.set_lines(2);
        productName.set_ellipsize(Pango::ELLIPSIZE_END);
        productName.get_style_context()->add_class("ksv-drawer-title");
        welcome.set_xalign(0);
        welcome.set_line_wrap(true);
        welcome.set_lines(2);
        welcome.set_ellipsize(Pango::ELLIPSIZE_END);
        welcome.get_style_context()->add_class("ksv-drawer-welcome");
        headerTexts.set_valign(Gtk::ALIGN_CENTER);
        headerTexts.pack_start(productName, Gtk::PACK_SHRINK);
        headerTexts.pack_start(welcome, Gtk::PACK_SHRINK);
        headerRow.pack_start(avatar.widget(), Gtk::PACK_SHRINK);
        headerRow.pack_start(headerTexts, Gtk::PACK_EXPAND_WIDGET);
        header.add(headerRow);
        header.set_relief(Gtk::RELIEF_NONE);
        header.get_style_context()->add_class("ksv-drawer-header");
        header.signal_clicked().connect([this] {
            // onClose is called without a test, so it must not be empty, and it must leave the
            // drawer alive because `router` is read right after. The posted call holds only the
            // router pointer and works even if the drawer is gone by then.
            onClose();
            Router* r = &router;
            EventLoop::instance().post([r] { r->push(std::string(kDrawerHeaderLocation)); });
        });
        column.pack_start(header, Gtk::PACK_SHRINK);
        column.pack_start(separator, Gtk::PACK_SHRINK);
        column.pack_start(entriesBox, Gtk::PACK_SHRINK);
        scroller.add(column);
        scroller.show_all();

        auto logged = [](std::exception_ptr e) { Logger::instance().error("The drawer could not read its state", e); };
        categoriesSubscription = container.listen(
            planCatgProvider,
            [this](const std::optional<AsyncValue<std::vector<PlanCatg>>>&, const AsyncValue<std::vector<PlanCatg>>&) { render(); },
            logged);
        userSubscription = container.listen(
            userStateProvider, [this](const std::optional<ProfileState>&, const ProfileState&) { render(); }, logged);
        routeSubscription = router.changes().listen([this](const RouteLocation&) { render(); });
        // Gives the first content, whether or not a listener has run yet.
        render();
    }

    void render() {
        // If the read fails, this default-made state stays in use and the rest of the drawer is
        // still drawn.
        ProfileState user;
        try {
            user = container.read(userStateProvider);
        } catch (const std::exception& e) {
            Logger::instance().error("The drawer could not read the account", e.what());
        }
        // Both tests are needed: a logged-in user with an empty username also gets nullopt. This
        // comes before the header's description, which is read back from the avatar.
        avatar.setName(user.isLoggedIn && !user.username.empty() ? std::optional<std::string>(user.username) : std::nullopt);
        productName.set_text(tr("Kestrova", "柯思卓瓦", "Kestrova", "Kestrova"));
        welcome.set_text(tr("Welcome back", "欢迎回来", "おかえりなさい", "Bienvenido de nuevo"));
        setAccessibleName(header, productName.get_text() + " — " + welcome.get_text());
        // A button keeps its children from screen readers, so the avatar's name is said here.
        if (auto acc = header.get_accessible()) acc->set_description(avatar.widget().get_accessible()->get_name());

        // Stays empty when the read fails or there is no value yet. drawerEntries then receives
        // null, which differs from a pointer to an empty list.
        std::optional<std::vector<PlanCatg>> categories;
        try {
            // Held here: the list points into the value, which a temporary would take with it.
            const auto read = container.read(planCatgProvider);
            // Copied, because `read` ends with this block while drawerEntries needs the list after
            // it.
            if (const auto* list = read.valueOrNull()) categories = *list;
        } catch (const std::exception& e) {
            Logger::instance().error("The drawer could not read the plan categories", e.what());
        }
        entries = drawerEntries(categories ? &*categories : nullptr);
        // current() is asked only when the router holds a page; with depth 0 the path is empty.
        const std::string path = router.depth() > 0 ? router.current().path : std::string();
        // The unique_ptrs own the buttons, so taking them out of the box does not free them; the
        // clear() below does. A button must therefore never be inside its own click handler when
        // this runs.
        for (auto& b : buttons) entriesBox.remove(*b);
        buttons.clear();
        // Reset first, so that a location matching no entry leaves an empty label and not the
        // previous one.
        selected.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const DrawerEntry& entry = entries[i];
            auto button = std::make_unique<Gtk::Button>();
            auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
            const char* icon = drawerEntryIcon(entry.kind);
            auto* image = Gtk::manage(new Gtk::Image());
            if (icon) image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
            // Asked for even without an icon, so category labels line up with the others.
            image->set_size_request(16, 16);
            auto* label = Gtk::manage(new Gtk::Label(drawerEntryLabel(entry)));
            label->set_xalign(0);
            label->set_ellipsize(Pango::ELLIPSIZE_END);
            row->pack_start(*image, Gtk::PACK_SHRINK);
            row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
            button->add(*row);
            button->get_style_context()->add_class("ksv-drawer-entry");
            setAccessibleName(*button, label->get_text());
            if (drawerEntrySelected(entry, path)) {
                button->get_style_context()->add_class("ksv-selected");
                selected = label->get_text();
            }
            // Captures the index and not the entry, since a reference would dangle once `entries`
            // is replaced.
            button->signal_clicked().connect([this, i] { tap(i); });
            entriesBox.pack_start(*button, Gtk::PACK_SHRINK);
            button->show_all();
            buttons.push_back(std::move(button));
        }
    }

    void tap(std::size_t index) {
        // Drops an index that no longer fits the list.
        if (index >= entries.size()) return;
        // Copies: the navigation below renders the drawer again, which replaces the entries.
        DrawerEntry entry = entries[index];
        // Decided before onClose, so it rests on the location at the moment of the click.
        DrawerTap t = drawerTap(entry, router.depth() > 0 ? router.current().path : std::string());
        onClose();
        // After the click has been handled: going elsewhere drops this page and its drawer, and
        // the button must not be destroyed inside its own handler.
        ProviderContainer* c = &container;
        Router* r = &router;
        EventLoop::instance().post([c, r, entry, t] { applyDrawerTap(*c, *r, entry, t); });
    }
};

AppDrawer::AppDrawer(ProviderContainer& container, Router& router, std::function<void()> onClose)
    : impl_(std::make_unique<Impl>(container, router, std::move(onClose))) {}
AppDrawer::~AppDrawer() = default;
Gtk::Widget& AppDrawer::widget() { return impl_->scroller; }
void AppDrawer::render() { impl_->render(); }

void AppDrawer::focusEntries() {
    // The style class set by render is the only record of which button is marked; `selected` holds
    // just its label. With no marked button the first one gets the focus, and with no buttons
    // nothing happens.
    for (std::size_t i = 0; i < impl_->buttons.size(); ++i)
        if (impl_->buttons[i]->get_style_context()->has_class("ksv-selected")) return impl_->buttons[i]->grab_focus();
    if (!impl_->buttons.empty()) impl_->buttons.front()->grab_focus();
}

std::vector<std::string> AppDrawer::entryLabels() const {
    std::vector<std::string> out;
    for (const auto& e : impl_->entries) out.push_back(drawerEntryLabel(e));
    return out;
}

std::string AppDrawer::selectedLabel() const { return impl_->selected; }
const std::optional<std::string>& AppDrawer::avatarInitialShown() const { return impl_->avatar.shownInitial(); }

}  // namespace ksv
