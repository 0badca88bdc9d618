// My Day ("/") and My Task ("/my-task") in the shell: the day list under a line naming the shown
// day (or "Unscheduled Tasks"), over the page background. Which list the page shows follows
// dateIsUnspecifiedProvider, which the drawer sets before it navigates.
#include <gtkmm.h>

#include "app/date_locale_names.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "shell/shell_page.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

namespace {

// "Monday, December 14" in the names of the interface language.
std::string dayShellDateLine(const CivilDate& day, const DateLocaleNames& names) {
    std::string line;
    const auto weekday = static_cast<std::size_t>(day.weekday() - 1);
    const auto month = static_cast<std::size_t>(day.month - 1);
    if (weekday < names.fullWeekdays.size()) line += names.fullWeekdays[weekday];
    line += ", ";
    if (month < names.fullMonths.size()) line += names.fullMonths[month];
    line += " ";
    line += std::to_string(day.day);
    return line;
}

class DayShellPage : public ShellPage {
public:
    DayShellPage(const RoutePageContext& context, bool canPop)
        : ShellPage(context, {.canPop = canPop, .background = true}),
          list_(context.container, context.router, context.database) {
        subtitle_.set_xalign(0);
        subtitle_.set_margin_start(16);
        subtitle_.set_margin_top(4);
        subtitle_.get_style_context()->add_class("ksv-day-subtitle");
        column_.pack_start(subtitle_, Gtk::PACK_SHRINK);
        column_.pack_start(list_.widget(), Gtk::PACK_EXPAND_WIDGET);
        column_.show_all();
        setBody(column_);
        auto again = [this](const auto&, const auto&) { renderDay(); };
        dateSub_ = container().listen(selectedDateProvider, again);
        unspecifiedSub_ = container().listen(dateIsUnspecifiedProvider, again);
        namesSub_ = container().listen(dateLocaleNamesProvider, again);
        languageChanged();
    }

    std::string title() const override { return routeTitle(unspecified() ? "myTask" : "home"); }

    void languageChanged() override {
        ShellPage::languageChanged();
        list_.languageChanged();
        renderDay();
    }

private:
    bool unspecified() const { return container().read(dateIsUnspecifiedProvider); }

    void renderDay() {
        const std::string line =
            unspecified() ? tr("Unscheduled Tasks", "未安排的任务", "未予定のタスク", "Tareas sin programar")
                          : dayShellDateLine(container().read(selectedDateProvider), container().read(dateLocaleNamesProvider));
        subtitle_.set_text(line);
        setAccessibleName(subtitle_, line);
        renderShell();
    }

    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Label subtitle_;
    DayTaskList list_;
    ProviderSubscription dateSub_, unspecifiedSub_, namesSub_;
};

}  // namespace

// My Day may be popped where something lies below it; My Task never is (it is the undated list
// the drawer switches to, not a page over My Day).
KSV_ROUTE_PAGE(home, [](const RoutePageContext& c) { return std::make_unique<DayShellPage>(c, true); })
KSV_ROUTE_PAGE(myTask, [](const RoutePageContext& c) { return std::make_unique<DayShellPage>(c, false); })

}  // namespace ksv
