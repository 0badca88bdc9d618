// The frame of the top-level pages (My Day, My Task, plans, progress, clippings): its own bar
// with the drawer button ("Open navigation menu"), the page's title and its actions; the
// navigation drawer as a side panel over the page; optionally the page background under the
// body; and the back action of DoubleBackExitPage (close the drawer, pop where allowed, else
// "Press back again to exit" and a second back within two seconds closes the window).
//
//   class PlansPage : public ShellPage {
//   public:
//       explicit PlansPage(const RoutePageContext& c) : ShellPage(c, {.canPop = false}) { setBody(list_); }
//       std::string title() const override { return routeTitle("plans"); }
//   };
#pragma once

#include <memory>
#include <string>

#include "app/route_page.hpp"

namespace ksv {

class AppDrawer;
class BackActionController;
class PageBackground;

struct ShellPageOptions {
    bool canPop = false;      // a back action may pop the page (where there is one below)
    bool background = false;  // lay PageBackground under the body
};

class ShellPage : public RoutePage {
public:
    ShellPage(const RoutePageContext& context, ShellPageOptions options);
    ~ShellPage() override;

    Gtk::Widget& widget() override;
    // The shell draws its own bar, with the drawer button at its start.
    bool showsAppBar() const override { return false; }
    bool handleBack() override;
    // Subclasses that override it call this one too.
    void languageChanged() override;

    void openDrawer();
    void closeDrawer();
    bool drawerOpen() const;
    // Whether "Press back again to exit" is shown.
    bool exitHintShown() const;
    AppDrawer& drawer();
    BackActionController& backActions();
    PageBackground* background();

protected:
    // The page's own content, below the bar (owned by the subclass).
    void setBody(Gtk::Widget& body);
    // A second line under the title (My Day's date line; owned by the subclass).
    void setTitleLine(Gtk::Widget& line);
    // Controls at the end of the bar (owned by the subclass).
    void setActions(Gtk::Widget& actions);
    // Renews the bar's title from title(); call at the end of the subclass's constructor.
    void renderShell();
    ProviderContainer& container() const;
    Router& router() const;
    AppDatabase& database() const;
    const RouteLocation& location() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
