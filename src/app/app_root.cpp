#include "app/app_root.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <map>

#include "app/app_language.hpp"
#include "app/app_messenger.hpp"
#include "app/countdown_providers.hpp"
#include "app/daily_jobs.hpp"
#include "app/app_providers.hpp"
#include "app/root_attachments.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/app_bar_title.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/start_up.hpp"
#include "app/theme/app_theme.hpp"
#include "app/theme/theme_css.hpp"
#include "app/startup_jobs.hpp"
#include "database/app_database.hpp"
#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

void applyAppTheme(const SettingsModel& settings) { applyAppTheme(settings.themeMode, settings.themeColor); }

namespace {

// One page of the main window: title and body rendered from a RoutePageState.
class RoutePageView : public Gtk::Box {
public:
    RoutePageView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
        set_name("route-page");
        set_border_width(24);
        set_valign(Gtk::ALIGN_CENTER);
        set_halign(Gtk::ALIGN_CENTER);
        spinner_.set_size_request(32, 32);
        body_.set_line_wrap(true);
        body_.set_justify(Gtk::JUSTIFY_CENTER);
        body_.set_selectable(false);
        pack_start(spinner_, Gtk::PACK_SHRINK);
        pack_start(body_, Gtk::PACK_SHRINK);
        show_all();
    }
    void render(const RoutePageState& state, Gtk::Label& title) {
        RoutePageTexts texts = routePageTexts(state);
        title.set_text(texts.title);
        body_.set_text(texts.body);
        setAccessibleName(*this, texts.title);
        setAccessibleName(body_, texts.body);
        bool loading = state.kind == RoutePageKind::loading;
        spinner_.set_visible(loading);
        if (loading) spinner_.start();
        else spinner_.stop();
    }

private:
    Gtk::Spinner spinner_;
    Gtk::Label body_;
};

class AppRootWidget : public Gtk::Overlay, public MessageBarHost {
public:
    AppRootWidget(ProviderContainer& container, Router& router, AppDatabase& database)
        : container_(container), router_(router), database_(database) {
        set_name("app-root");
        // The overlay draws nothing itself; the column under it paints the window's background.
        column_.get_style_context()->add_class("background");
        column_.set_orientation(Gtk::ORIENTATION_VERTICAL);
        appBar_.set_orientation(Gtk::ORIENTATION_HORIZONTAL);
        appBar_.set_spacing(8);
        appBar_.set_border_width(8);
        appBar_.get_style_context()->add_class("app-bar");
        back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
        back_.set_relief(Gtk::RELIEF_NONE);
        back_.signal_clicked().connect([this] { goBack(); });
        title_.get_style_context()->add_class("title");
        styleAppBarTitle(title_);
        appBar_.pack_start(back_, Gtk::PACK_SHRINK);
        appBar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
        appBar_.pack_end(actionsSlot_, Gtk::PACK_SHRINK);
        column_.pack_start(appBar_, Gtk::PACK_SHRINK);
        column_.pack_start(separator_, Gtk::PACK_SHRINK);
        notice_.set_message_type(Gtk::MESSAGE_WARNING);
        noticeLabel_.set_line_wrap(true);
        noticeLabel_.set_xalign(0);
        if (auto* area = dynamic_cast<Gtk::Container*>(notice_.get_content_area())) area->add(noticeLabel_);
        notice_.set_no_show_all(true);
        column_.pack_start(notice_, Gtk::PACK_SHRINK);
        pageSlot_.pack_start(page_, Gtk::PACK_EXPAND_WIDGET);
        column_.pack_start(pageSlot_, Gtk::PACK_EXPAND_WIDGET);
        add(column_);

        // The bar takes a row of its own at the window's foot while it shows, so a message never
        // lies over a control (My Day's add bar is the page's foot); the page gives up the room.
        messageRevealer_.set_halign(Gtk::ALIGN_CENTER);
        messageRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
        messageFrame_.set_margin_top(8);
        messageFrame_.set_margin_bottom(12);
        messageFrame_.get_style_context()->add_class("app-notification");
        messageFrame_.get_style_context()->add_class(theme::kMessageBarStyleClass);
        messageLabel_.set_line_wrap(true);
        messageFrame_.add(messageLabel_);
        // A plain panel is never read out: as an alert, a screen reader says the bar as it shows.
        atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(messageFrame_.gobj())), ATK_ROLE_ALERT);
        messageRevealer_.add(messageFrame_);
        messageRevealer_.set_no_show_all(true);
        messageRevealer_.property_child_revealed().signal_changed().connect([this] {
            if (!messageRevealer_.get_child_revealed() && !messageRevealer_.get_reveal_child()) messageRevealer_.hide();
        });
        column_.pack_end(messageRevealer_, Gtk::PACK_SHRINK);
        column_.show_all();

        appMessengerKey.mount(this);
        appNoticeKey.listen([this] { showNotice(); });
        showNotice();
        routeSubscription_ = router_.changes().listen([this](const RouteLocation& l) { showLocation(l); });
        settingsSubscription_ = container_.listen(
            settingsProvider, [this](const std::optional<SettingsModel>&, const SettingsModel& next) { followSettings(next); },
            [](std::exception_ptr e) { Logger::instance().error("The settings could not be read", e); }, true);
        try {
            if (router_.depth() > 0) showLocation(router_.current());
        } catch (const std::exception& e) {
            Logger::instance().error("The first page could not be shown", e.what());
        }
        countdownReload_ = reloadCountdownsOnApplied(container_);
        attachments_ = makeRootAttachments(container_, database_);
        // Back from the keyboard and the mouse's back button, wherever the focus is in the page.
        add_events(Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK);
        signal_key_press_event().connect(sigc::mem_fun(*this, &AppRootWidget::onBackKey), false);
        signal_button_press_event().connect(
            [this](GdkEventButton* button) {
                if (button->type != GDK_BUTTON_PRESS || button->button != 8) return false;
                goBack();
                return true;
            },
            false);
        signal_map().connect([this] {
            // The window took the program's plain title while it was prepared; the title in the
            // interface's language replaces it once the root is on screen.
            if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel())) {
                top->set_title(windowTitleText());
                // With nothing focused in the page the window gets the key and nobody below it
                // does; after its own handling (a focused control that takes the key keeps it),
                // the key goes back here. Bound to this widget, so a destroyed root hears nothing.
                if (!windowKeys_.connected())
                    windowKeys_ = top->signal_key_press_event().connect(sigc::mem_fun(*this, &AppRootWidget::onBackKey), true);
                applyWindowFocusRules(*top);
                // A focused control that goes (hidden, replaced, its page closed) leaves the
                // window with no focus; the page on top then gives it to its first control.
                if (!focusWatch_.connected())
                    focusWatch_ = top->signal_set_focus().connect([this](Gtk::Widget* focus) {
                        if (!focus) checkFocusSoon();
                    });
            }
            checkFocusSoon();
            scheduleStartupJobs();
        });
    }

    // The toolkit drops a pending tick callback with the widget.
    ~AppRootWidget() override {
        windowKeys_.disconnect();
        focusWatch_.disconnect();
        focusCheck_.disconnect();
        appMessengerKey.unmount(this);
        appNoticeKey.listen(nullptr);
    }

    void showMessageBar(const std::string& text, Duration shownFor) override {
        // Hidden and shown again in the same turn (nothing is drawn between), so the alert shows
        // anew and is announced also when it replaces one of the same text.
        messageFrame_.hide();
        messageLabel_.set_text(text);
        setAccessibleName(messageFrame_, text);
        messageFrame_.show_all();
        messageRevealer_.show();
        messageRevealer_.set_reveal_child(true);
        messageTimer_ = Timer::once(shownFor, [this] { messageRevealer_.set_reveal_child(false); });
    }

private:
    bool onBackKey(GdkEventKey* key) {
        bool alt = (key->state & GDK_MOD1_MASK) != 0;
        if (key->keyval == GDK_KEY_Escape || (alt && key->keyval == GDK_KEY_Left) || key->keyval == GDK_KEY_Back) {
            goBack();
            return true;
        }
        return false;
    }

    void showNotice() {
        const std::string text = appNoticeKey.text();
        noticeLabel_.set_text(text);
        setAccessibleName(notice_, text);
        noticeLabel_.show();
        notice_.set_visible(!text.empty());
    }

    void goBack() {
        if (active_ && active_->handleBack()) return;
        if (router_.canPop()) router_.pop();
    }

    // Pages of locations no longer on the router's stack go; the others keep their state.
    void dropPagesOffTheStack(std::size_t keep) {
        auto serials = router_.stackSerials();
        for (auto it = pages_.begin(); it != pages_.end();) {
            bool onStack = it->first == keep || std::find(serials.begin(), serials.end(), it->first) != serials.end();
            if (onStack) {
                ++it;
                continue;
            }
            if (active_ == it->second.get()) detachActivePage();
            focusMemos_.erase(it->second.get());
            it = pages_.erase(it);
        }
    }

    void detachActivePage() {
        if (!active_) return;
        // Taken before the page leaves the window, which takes the focus along.
        rememberFocus(*active_);
        pageSlot_.remove(active_->widget());
        if (auto* actions = active_->appBarActions()) actionsSlot_.remove(*actions);
        active_ = nullptr;
    }

    // The registered page of the location's route, made on its first visit. False when the
    // route has no page of its own yet.
    bool showRegisteredPage(const RouteLocation& location) {
        const RoutePageFactory* factory = location.route ? findRoutePage(location.route->name) : nullptr;
        if (!factory) return false;
        RoutePage* page = nullptr;
        bool resumed = false;
        if (auto it = pages_.find(location.serial); it != pages_.end()) {
            page = it->second.get();
            resumed = true;
        } else {
            auto made = (*factory)(RoutePageContext{container_, router_, database_, location});
            if (!made) return false;
            page = made.get();
            page->onTitleChanged([this, page] {
                if (active_ == page) render();
            });
            page->onContentShown([this, page] {
                if (active_ == page && !holdsFocus(page->widget())) focusPage(*page);
            });
            pages_.emplace(location.serial, std::move(made));
        }
        detachActivePage();
        if (page_.get_parent()) pageSlot_.remove(page_);
        active_ = page;
        pageSlot_.pack_start(page->widget(), Gtk::PACK_EXPAND_WIDGET);
        page->widget().show();
        if (auto* actions = page->appBarActions()) {
            actionsSlot_.pack_end(*actions, Gtk::PACK_SHRINK);
            actions->show();
        }
        if (resumed) page->resumed();
        shownResumed_ = resumed;
        return true;
    }

    // Once the page and its bar show: a page that opens gives the focus to its first control; one
    // shown again after the page over it closed gives it back to the control that had it.
    void focusShownPage() {
        if (!active_) return;
        if (!shownResumed_ || !restoreFocus(*active_)) focusPage(*active_);
    }

    // The control that held the focus in each page covered by another, while it lives.
    struct FocusMemo {
        std::unique_ptr<GtkWidget*> widget = std::make_unique<GtkWidget*>(nullptr);
        FocusMemo() = default;
        FocusMemo(FocusMemo&&) = default;
        FocusMemo& operator=(FocusMemo&&) = default;
        ~FocusMemo() { forget(); }
        void hold(GtkWidget* w) {
            forget();
            *widget = w;
            if (w) g_object_add_weak_pointer(G_OBJECT(w), reinterpret_cast<gpointer*>(widget.get()));
        }
        void forget() {
            if (widget && *widget) g_object_remove_weak_pointer(G_OBJECT(*widget), reinterpret_cast<gpointer*>(widget.get()));
            if (widget) *widget = nullptr;
        }
    };

    Gtk::Window* window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

    void rememberFocus(RoutePage& page) {
        Gtk::Window* top = window();
        Gtk::Widget* focus = top ? top->get_focus() : nullptr;
        focusMemos_[&page].hold(focus && focus->is_ancestor(page.widget()) ? focus->gobj() : nullptr);
    }

    bool restoreFocus(RoutePage& page) {
        auto it = focusMemos_.find(&page);
        if (it == focusMemos_.end()) return false;
        GtkWidget* held = *it->second.widget;
        focusMemos_.erase(it);
        if (!held || !gtk_widget_is_drawable(held) || !gtk_widget_is_sensitive(held)) return false;
        gtk_widget_grab_focus(held);
        return holdsFocus(page.widget());
    }

    // The page's own first control, or its first control in Tab order: in the app bar above it
    // when it has one (Back), as Tab walks it.
    void focusPage(RoutePage& page) {
        if (Gtk::Widget* first = page.firstFocus(); first && first->get_is_drawable() && first->is_sensitive()) {
            if (first->get_can_focus()) {
                first->grab_focus();
                return;
            }
            if (focusFirstControl(*first)) return;
        }
        focusFirstControl(page.showsAppBar() ? static_cast<Gtk::Widget&>(column_) : page.widget());
    }

    // On a later turn, when the page has settled: a page that rebuilt a part shows it by then.
    void checkFocusSoon() {
        if (focusCheck_.connected()) return;
        focusCheck_ = Glib::signal_idle().connect([this] {
            Gtk::Window* top = window();
            if (top && active_ && focusLost(*top)) focusPage(*active_);
            return false;
        });
    }

    void showLocation(const RouteLocation& location) {
        loadJob_.cancel();
        shown_ = location;
        dropPagesOffTheStack(location.serial);
        try {
            if (showRegisteredPage(location)) {
                render();
                focusShownPage();
                return;
            }
        } catch (const std::exception& e) {
            Logger::instance().error("The page could not be built", e.what());
            detachActivePage();
            state_ = initialRoutePage(location);
            state_.kind = RoutePageKind::failed;
            state_.error = e.what();
            showPlaceholder();
            render();
            return;
        }
        detachActivePage();
        showPlaceholder();
        state_ = initialRoutePage(location);
        render();
        if (state_.kind != RoutePageKind::loading) return;
        std::size_t serial = location.serial;
        loadJob_ = start(loadRoutePage(database_, location, state_), [this, serial](Result<RoutePageState> r) {
            if (shown_.serial != serial) return;  // another page is shown by now
            if (r.error()) {
                state_.kind = RoutePageKind::failed;
                state_.error = describeError(r.error());
            } else {
                state_ = r.value();
            }
            render();
        });
    }

    void showPlaceholder() {
        if (!page_.get_parent()) pageSlot_.pack_start(page_, Gtk::PACK_EXPAND_WIDGET);
    }

    void render() {
        if (active_) {
            title_.set_text(active_->title());
            appBar_.set_visible(active_->showsAppBar());
            separator_.set_visible(active_->showsAppBar());
        } else {
            page_.render(state_, title_);
            appBar_.set_visible(true);
            separator_.set_visible(true);
        }
        back_.set_visible(router_.canPop());
        setAccessibleName(back_, tr("Back", "返回", "戻る", "Atrás"));
        back_.set_tooltip_text(tr("Back", "返回", "戻る", "Atrás"));
        setAccessibleName(appBar_, tr("App bar", "应用栏", "アプリバー", "Barra de la aplicación"));
        setAccessibleName(*this, windowTitleText());
    }

    static std::string windowTitleText() { return tr("Kestrova", "柯思卓瓦", "Kestrova", "Kestrova"); }

    void followSettings(const SettingsModel& settings) {
        applyAppTheme(settings);
        if (applyLanguageSetting(settings.locale) || firstSettings_) {
            for (auto& [serial, page] : pages_) page->languageChanged();
            render();
            showNotice();
        }
        firstSettings_ = false;
        if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel())) top->set_title(windowTitleText());
    }

    // The jobs wait for the first frame drawn under this root, then start on a later turn so
    // that nothing of theirs delays that frame.
    void scheduleStartupJobs() {
        if (jobsScheduled_) return;
        jobsScheduled_ = true;
        add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            // Bound to this widget, so a root destroyed before the idle turn runs nothing.
            Glib::signal_idle().connect_once(sigc::mem_fun(*this, &AppRootWidget::runStartupJobs));
            return false;
        });
    }

    void runStartupJobs() {
        database_.releaseLiveQueries();
        startupJobs_ = start(startupSteps(), [](Result<void>) {});
    }

    Task<void> startupSteps() {
        co_await StartupJobs::instance().runInSteps(container_);
        // The daily jobs run after them and again whenever the logical day changes.
        dailyJobs_ = startDailyJobs(container_);
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& database_;
    Gtk::Box column_;
    Gtk::Box appBar_;
    Gtk::Button back_;
    Gtk::Label title_;
    Gtk::Separator separator_;
    Gtk::InfoBar notice_;
    Gtk::Label noticeLabel_;
    Gtk::Box actionsSlot_{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Box pageSlot_{Gtk::ORIENTATION_VERTICAL, 0};
    RoutePageView page_;
    // One page per location on the router's stack, by serial; declared after the slots, so
    // the pages go first and take their widgets out of them.
    std::map<std::size_t, std::unique_ptr<RoutePage>> pages_;
    RoutePage* active_ = nullptr;
    Gtk::Revealer messageRevealer_;
    Gtk::Frame messageFrame_;
    Gtk::Label messageLabel_;
    RouteLocation shown_;
    RoutePageState state_;
    Job loadJob_;
    Job startupJobs_;
    Timer messageTimer_;
    Subscription routeSubscription_;
    ProviderSubscription settingsSubscription_;
    ProviderSubscription dailyJobs_;
    ProviderSubscription countdownReload_;
    std::vector<std::shared_ptr<void>> attachments_;
    sigc::connection windowKeys_;
    sigc::connection focusWatch_;
    sigc::connection focusCheck_;
    std::map<RoutePage*, FocusMemo> focusMemos_;
    bool shownResumed_ = false;
    bool jobsScheduled_ = false;
    bool firstSettings_ = true;
};

// The reduced application's root: the quick-add page alone, in the settings' theme and language.
class QuickAddRootWidget : public Gtk::Box {
public:
    QuickAddRootWidget(const SettingsModel& settings, QuickAddHooks hooks, std::function<void()> close)
        : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
        applyAppTheme(settings);
        applyLanguageSetting(settings.locale);
        set_name("quick-add-root");
        pack_start(*newQuickAddPage(std::move(hooks), std::move(close)), Gtk::PACK_EXPAND_WIDGET);
        show_all();
        signal_map().connect([this] {
            if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel())) applyWindowFocusRules(*top);
        });
    }
};

}  // namespace

GtkWidget* createAppRoot(ProviderContainer& container, Router& router, AppDatabase& database) {
    Gtk::Main::init_gtkmm_internals();  // idempotent; the wrappers need it before the first widget
    auto* root = Gtk::manage(new AppRootWidget(container, router, database));
    root->show();
    return GTK_WIDGET(root->gobj());
}

GtkWidget* createQuickAddRoot(const SettingsModel& settings, QuickAddHooks hooks, std::function<void()> close) {
    Gtk::Main::init_gtkmm_internals();
    auto* root = Gtk::manage(new QuickAddRootWidget(settings, std::move(hooks), std::move(close)));
    return GTK_WIDGET(root->gobj());
}

}  // namespace ksv
