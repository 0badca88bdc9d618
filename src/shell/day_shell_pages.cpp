// My Day ("/") and My Task ("/my-task") in the shell: the drawer, the page background and the
// guarded exit work there already; the day list itself takes the body's place later.
#include <gtkmm.h>

#include "app/route_table.hpp"
#include "shell/shell_page.hpp"
#include "app/widgets/accessible.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

class DayShellPage : public ShellPage {
public:
    DayShellPage(const RoutePageContext& context, std::string routeName, bool canPop)
        : ShellPage(context, {.canPop = canPop, .background = true}), routeName_(std::move(routeName)) {
        note_.set_line_wrap(true);
        note_.set_justify(Gtk::JUSTIFY_CENTER);
        note_.set_halign(Gtk::ALIGN_CENTER);
        note_.set_valign(Gtk::ALIGN_CENTER);
        note_.get_style_context()->add_class("ksv-day-placeholder");
        setBody(note_);
        languageChanged();
    }

    std::string title() const override { return routeTitle(routeName_); }

    void languageChanged() override {
        ShellPage::languageChanged();
        note_.set_text(tr("The day list comes in a later version.", "日程列表将在后续版本中提供。",
                          "日のリストは今後のバージョンで追加されます。", "La lista del día llegará en una versión posterior."));
        setAccessibleName(note_, note_.get_text());
    }

private:
    std::string routeName_;
    Gtk::Label note_;
};

}  // namespace

// My Day may be popped where something lies below it; My Task never is (it is the undated list
// the drawer switches to, not a page over My Day).
KSV_ROUTE_PAGE(home, [](const RoutePageContext& c) { return std::make_unique<DayShellPage>(c, "home", true); })
KSV_ROUTE_PAGE(myTask, [](const RoutePageContext& c) { return std::make_unique<DayShellPage>(c, "myTask", false); })

}  // namespace ksv
