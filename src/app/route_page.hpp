// A route's own page, as the main window's root shows it. Feature folders register one factory
// per route name; the root asks the registry for the top location's route and falls back to the
// placeholder page for routes that have no screen yet. Pages keep their state while a page is
// pushed over them: the root keeps one instance per location on the router's stack.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/router.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;

struct RoutePageContext {
    ProviderContainer& container;
    Router& router;
    AppDatabase& database;
    RouteLocation location;
};

class RoutePage {
public:
    virtual ~RoutePage() = default;
    // The page's body under the app bar; owned by the page.
    virtual Gtk::Widget& widget() = 0;
    // The app bar's title in the current language.
    virtual std::string title() const = 0;
    // Controls at the end of the app bar (Save, a menu); null for none. Owned by the page.
    virtual Gtk::Widget* appBarActions() { return nullptr; }
    // False for pages that lay out their whole area (the intro tour).
    virtual bool showsAppBar() const { return true; }
    // The interface language changed: texts are re-rendered in place.
    virtual void languageChanged() {}
    // The user asked to go back (the app bar's back, Escape, Alt+Left, the mouse's back button).
    // True when the page took care of it (asked first, closed its drawer, popped itself later);
    // false lets the root pop the route when it can.
    virtual bool handleBack() { return false; }
    // The page is on top again after the page pushed over it was popped.
    virtual void resumed() {}
    // The control that takes the focus when the page opens (the field its design says is
    // focused, an edit page's first field); null gives it to the page's first control.
    virtual Gtk::Widget* firstFocus() { return nullptr; }

    // The root hears here when title() gives a new text while the page is shown (a view inside
    // the page names what it shows).
    void onTitleChanged(std::function<void()> listener) { titleChanged_ = std::move(listener); }
    // And here when the page's content came after it opened (a form read from the database).
    void onContentShown(std::function<void()> listener) { contentShown_ = std::move(listener); }

protected:
    void titleChanged() {
        if (titleChanged_) titleChanged_();
    }
    // The content the page opened for is in place: the root gives the focus to firstFocus()
    // when it is not on a control of the page yet.
    void contentShown() {
        if (contentShown_) contentShown_();
    }

private:
    std::function<void()> titleChanged_;
    std::function<void()> contentShown_;
};

using RoutePageFactory = std::function<std::unique_ptr<RoutePage>(const RoutePageContext&)>;

// One factory per route name; a second registration for a name replaces the first (tests).
void registerRoutePage(std::string routeName, RoutePageFactory factory);
void unregisterRoutePage(std::string_view routeName);
// The factory of a route name, or null.
const RoutePageFactory* findRoutePage(std::string_view routeName);

// Registers a page file's factory when the library loads:
//   KSV_ROUTE_PAGE(settings, [](const RoutePageContext& c) { return std::make_unique<SettingsPage>(c); });
#define KSV_ROUTE_PAGE(routeName, ...)                                                            \
    namespace {                                                                                   \
    [[maybe_unused]] const bool ksvRoutePageRegistered_##routeName =                              \
        (::ksv::registerRoutePage(#routeName, __VA_ARGS__), true);                                \
    }

}  // namespace ksv
