// My Day and My Task without their widgets: the two-line title, the day chooser's choices, the
// day before, the menu's state and actions, and the two background results the page shows as
// message bars (countdowns that ran out while nobody watched, yesterday's unfinished tasks).
// Which mode the page is in follows dateIsUnspecifiedProvider alone; the shown day lives in
// selectedDateProvider, so both survive leaving the page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/civil_date.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"
#include "tasks/day_menu.hpp"

namespace ksv {

class AppDatabase;
class Clipboard;
class Router;
class TaskCountdown;
struct DateLocaleNames;
struct TextImportDialogOptions;

// "Monday, December 14": the full weekday, ", ", the full month and the day without a leading
// zero, in the given names.
std::string myDayDateLine(const CivilDate& day, const DateLocaleNames& names);

struct MyDayTitle {
    std::string heading;          // "My Day" / "My Task"
    std::string line;             // the shown day, or "Unscheduled Tasks"
    bool lineChoosesDay = false;  // the line opens the day chooser (only with a shown day)
};
MyDayTitle myDayTitle(const std::optional<CivilDate>& shown, const DateLocaleNames& names);

struct DayChoice {
    std::string label;  // "Yesterday", "Today", "Tomorrow"
    CivilDate day;
    bool current = false;  // the day shown now (it carries the check mark)
};
// Yesterday, today and tomorrow around `today`, as calendar days.
std::vector<DayChoice> dayChooserChoices(const CivilDate& today, const std::optional<CivilDate>& shown);
std::string selectOtherDateLabel();
std::string dayChooserTitle();

// "You have 1 uncompleted task from yesterday", "... 3 uncompleted tasks ...", by the language's
// plural rule.
std::string yesterdayUncompletedText(std::int64_t count);

// The import page's texts and callback over importTasksText for the day. The callback answers ""
// for an empty text (the dialog stays open), "success" once stored, else the importer's error.
TextImportDialogOptions myDayImportOptions(AppDatabase& db, CivilDate day, std::optional<std::string> zone);

class MyDayPageState {
public:
    MyDayPageState(ProviderContainer& container, Router& router, AppDatabase& db);
    ~MyDayPageState();
    MyDayPageState(const MyDayPageState&) = delete;
    MyDayPageState& operator=(const MyDayPageState&) = delete;

    // Called after every change the page shows: mode, shown day, the menu's conditions.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    bool dateSpecified() const;
    // None in My Task mode.
    std::optional<CivilDate> shownDate() const;
    MyDayTitle title() const;
    // The calendar day before the shown one (none in My Task mode).
    std::optional<CivilDate> previousDay() const;
    // Today in the settings' zone, for the day chooser.
    CivilDate today() const;
    std::vector<DayChoice> dayChoices() const;
    // A day picked in the chooser or the date picker: shown, and the list scrolls once to its
    // starting place.
    void chooseDay(CivilDate day);

    DayMenuState menuState() const;
    std::vector<std::string> menuValues() const { return dayMenuValues(menuState()); }

    // After a frame of the page: the countdowns that ran out while nobody watched (settled when
    // the state was made, and any since) each get a message bar with their name while the page is
    // still shown (`shown`) and a bar host is mounted. Returns the names it showed.
    std::vector<std::string> noticeExpiredCountdowns(const std::function<bool()>& shown);

    // The menu's actions; a failure is shown in the message bar, never thrown. "import" is the
    // page's (it opens the import dialog with myDayImportOptions).
    Task<void> copySummary(Clipboard& clipboard, std::function<bool()> shown);
    Task<void> clearVirtualTasks();
    void openMultiSelect();
    void openJournal();
    TextImportDialogOptions importOptions() const;

private:
    void followDay();
    void changed() {
        if (onChange_) onChange_();
    }
    void noticeYesterday(const std::optional<std::int64_t>& count);
    void settleExpiredCountdowns();

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& db_;
    std::function<void()> onChange_;
    ProviderSubscription modeSub_, dateSub_, settingsSub_, entriesSub_, potentialSub_, yesterdaySub_;
    std::vector<std::shared_ptr<TaskCountdown>> expired_;
    bool following_ = false;
    std::optional<CivilDate> followedDay_;
    std::optional<std::string> followedZone_;
};

}  // namespace ksv
