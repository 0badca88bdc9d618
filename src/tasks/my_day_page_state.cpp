/*
 * Works out what My Day and My Task show and carries out the menu's actions, with mode and day
 * kept in the container's providers rather than here. The constructor listens to mode, date,
 * settings and entries; a change of the first three runs followDay(), which moves the
 * potential-task subscription to the new day and zone, and then onChange_ tells the page. The
 * getters read the providers afresh, so they hold no copy that could go stale. Expired countdowns
 * gather in expired_ until noticeExpiredCountdowns() is called, whereas yesterday's count is shown
 * straight from its listener.
 */
#include "tasks/my_day_page_state.hpp"

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/countdown_providers.hpp"
#include "app/daily_jobs.hpp"
#include "app/date_locale_names.hpp"
#include "app/filter_providers.hpp"
#include "app/logical_day.hpp"
#include "app/settings_repository.hpp"
#include "app/widgets/text_import_dialog_state.hpp"
#include "database/app_database.hpp"
#include "engine/task_countdown.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/plural_text.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "tasks/day_summary.hpp"
#include "tasks/task_import.hpp"
#include "tasks/task_row_menu_actions.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

std::string myDayDateLine(const CivilDate& day, const DateLocaleNames& names) {
    std::string line;
    const auto weekday = static_cast<std::size_t>(day.weekday() - 1);
    // Month 12 reads index 11. A number outside the table leaves its name out but keeps the
    // separators, so a missing weekday gives ", December 14".
    const auto month = static_cast<std::size_t>(day.month - 1);
    if (weekday < names.fullWeekdays.size()) line += names.fullWeekdays[weekday];
    line += ", ";
    if (month < names.fullMonths.size()) line += names.fullMonths[month];
    line += " ";
    line += std::to_string(day.day);
    return line;
}

MyDayTitle myDayTitle(const std::optional<CivilDate>& shown, const DateLocaleNames& names) {
    if (!shown)
        return {tr("My Task", "我的任务", "マイタスク", "Mi tarea"),
                tr("Unscheduled Tasks", "未安排的任务", "未予定のタスク", "Tareas sin programar"), false};
    return {tr("My Day", "我的一天", "マイデイ", "Mi día"), myDayDateLine(*shown, names), true};
}

std::vector<DayChoice> dayChooserChoices(const CivilDate& today, const std::optional<CivilDate>& shown) {
    std::vector<DayChoice> choices{
        {tr("Yesterday", "昨天", "昨日", "Ayer"), today.plusDays(-1)},
        {tr("Today", "今天", "今日", "Hoy"), today},
        {tr("Tomorrow", "明天", "明日", "Mañana"), today.plusDays(1)},
    };
    // No choice is marked in My Task mode, nor when the shown day lies outside the three: with
    // today 03-10 and 03-07 shown, all stay unmarked.
    for (DayChoice& c : choices) c.current = shown && *shown == c.day;
    return choices;
}

std::string selectOtherDateLabel() {
    return tr("Select other date", "选择其他日期", "他の日付を選択", "Seleccionar otra fecha");
}

std::string dayChooserTitle() { return tr("Select Date", "选择日期", "日付を選択", "Seleccionar fecha"); }

std::string yesterdayUncompletedText(std::int64_t count) {
    const std::string n = std::to_string(count);
    const std::string one = tr("You have " + n + " uncompleted task from yesterday", "你有 " + n + " 个昨天未完成的任务",
                               "昨日の未完了タスクが " + n + " 件あります", "Tienes " + n + " tarea sin completar de ayer");
    const std::string other = tr("You have " + n + " uncompleted tasks from yesterday", "你有 " + n + " 个昨天未完成的任务",
                                 "昨日の未完了タスクが " + n + " 件あります", "Tienes " + n + " tareas sin completar de ayer");
    // The result is made a string of its own, so it does not depend on the two local texts, which
    // end with this call.
    return std::string(pluralPick(count, one, other));
}

TextImportDialogOptions myDayImportOptions(AppDatabase& db, CivilDate day, std::optional<std::string> zone) {
    // The callback holds its own copies of day and zone, so an import goes to the day given here
    // even if the page has moved to another by then.
    TextImportDialogOptions options;
    options.title = tr("Import Tasks", "导入任务", "タスクをインポート", "Importar tareas");
    options.hint = tr("Paste task JSON or one task per line", "粘贴任务 JSON，或每行一个任务",
                      "タスクの JSON を貼り付けるか、1 行に 1 つずつタスクを入力", "Pega el JSON de las tareas o una tarea por línea");
    options.buttonLabel = tr("Import", "导入", "インポート", "Importar");
    options.monospace = true;
    options.allowFile = false;
    options.extensions = {"json"};
    // The database outlives every page and dialog of the window.
    options.onImport = [db = &db, day, zone](std::string text) -> Task<std::string> {
        if (text.empty()) co_return std::string();
        Task<std::optional<std::string>> imported = importTasksText(*db, std::move(text), day, zone);
        const std::optional<std::string> error = co_await std::move(imported);
        co_return error ? *error : std::string("success");
    };
    return options;
}

MyDayPageState::MyDayPageState(ProviderContainer& container, Router& router, AppDatabase& db)
    : container_(container), router_(router), db_(db) {
    // The subscription is moved before the page is told, so a page that reads menuState() in its
    // callback already has the new day's potential tasks followed. The listeners capture this,
    // which is why the state must not be copied.
    auto again = [this](const auto&, const auto&) {
        followDay();
        changed();
    };
    modeSub_ = container_.listen(dateIsUnspecifiedProvider, again);
    dateSub_ = container_.listen(selectedDateProvider, again);
    settingsSub_ = container_.listen(settingsProvider, again);
    // New entries change neither day nor zone, so followDay() is not needed here.
    entriesSub_ = container_.listen(tasksProvider(false), [this](const auto&, const auto&) { changed(); });
    // The notice is shown once: a count already waiting when the page is built is shown too.
    yesterdaySub_ = container_.listen(
        yesterdayUncompletedCountProvider, [this](const auto&, const auto& count) { noticeYesterday(count); }, nullptr,
        true);
    // Subscribes for the day shown at construction; later calls come from the mode, date and
    // settings listeners above.
    followDay();
    // Settled now, before the list's rows load the countdown store: once loaded, the store's own
    // timer settles what ran out at once and tells nobody, so the bars would never be shown.
    settleExpiredCountdowns();
}

MyDayPageState::~MyDayPageState() = default;

void MyDayPageState::followDay() {
    const std::optional<CivilDate> day = shownDate();
    const std::optional<std::string> zone = container_.read(settingsProvider).timezone;
    // Settings changes that leave the zone alone end here and keep the subscription. Both followed
    // values start empty, which is also how My Task mode without a zone looks; following_ tells
    // that apart from a first call.
    if (following_ && day == followedDay_ && zone == followedZone_) return;
    following_ = true;
    followedDay_ = day;
    followedZone_ = zone;
    // Dropped before the day is checked, so My Task mode, which has no day, is left with no
    // subscription to an earlier one.
    potentialSub_ = {};
    if (day)
        potentialSub_ = container_.listen(pTasksIsEmptyProvider(DayInZone{*day, zone}),
                                          [this](const auto&, const auto&) { changed(); });
}

bool MyDayPageState::dateSpecified() const { return !container_.read(dateIsUnspecifiedProvider); }

std::optional<CivilDate> MyDayPageState::shownDate() const {
    if (!dateSpecified()) return std::nullopt;
    return container_.read(selectedDateProvider);
}

MyDayTitle MyDayPageState::title() const { return myDayTitle(shownDate(), container_.read(dateLocaleNamesProvider)); }

std::optional<CivilDate> MyDayPageState::previousDay() const {
    const std::optional<CivilDate> day = shownDate();
    if (!day) return std::nullopt;
    return day->plusDays(-1);
}

// The logical today, the day My Day opens on: before the day start its "Today" row is the day
// shown, not the calendar date after it.
CivilDate MyDayPageState::today() const { return container_.read(dayClockProvider).logicalToday; }

std::vector<DayChoice> MyDayPageState::dayChoices() const { return dayChooserChoices(today(), shownDate()); }

// Only writes the provider: the date listener then moves the subscription and reports the change.
// The mode is not touched.
void MyDayPageState::chooseDay(CivilDate day) { container_.notifier(selectedDateProvider).setDate(day); }

DayMenuState MyDayPageState::menuState() const {
    DayMenuState state;
    const std::optional<CivilDate> day = shownDate();
    state.dateSpecified = day.has_value();
    const AsyncValue<std::vector<TaskWrapper>> entries = container_.read(tasksProvider(false));
    // Without a value, as before a first load, the flag stays false, just as for a loaded but
    // empty list. The potential tasks below follow the same rule.
    state.hasEntries = entries.hasValue() && !entries.valueOrNull()->empty();
    if (day) {
        const AsyncValue<bool> empty =
            container_.read(pTasksIsEmptyProvider(DayInZone{*day, container_.read(settingsProvider).timezone}));
        state.hasPotentialTasks = empty.hasValue() && !*empty.valueOrNull();
    }
    return state;
}

void MyDayPageState::noticeYesterday(const std::optional<std::int64_t>& count) {
    // An empty, zero or negative count shows nothing and is not marked as taken.
    if (!count || *count <= 0) return;
    // Kept while no bar can show it, so a later My Day still does; taken once shown, so it is
    // shown once however often the page is built.
    if (!appMessengerKey.showMessage(yesterdayUncompletedText(*count))) return;
    container_.notifier(yesterdayUncompletedCountProvider).taken();
}

// Collects into expired_ instead of showing, since the constructor calls this before the page can
// say whether it is shown. What is collected waits for noticeExpiredCountdowns(), and a failure
// leaves earlier entries in place.
void MyDayPageState::settleExpiredCountdowns() {
    try {
        const ExpiredCountdownHandler handler = container_.read(handleExpiredCountdownsProvider);
        for (std::shared_ptr<TaskCountdown>& countdown : handler.handleExpiredCountdowns())
            expired_.push_back(std::move(countdown));
    } catch (const std::exception& e) {
        // Only a process without the countdown service gets here.
        Logger::instance().warning("The expired countdowns could not be settled", e.what());
    }
}

std::vector<std::string> MyDayPageState::noticeExpiredCountdowns(const std::function<bool()>& shown) {
    // Adds what ran out since the constructor or the last call to what is already waiting.
    settleExpiredCountdowns();
    std::vector<std::shared_ptr<TaskCountdown>> changed = std::move(expired_);
    // A moved-from vector has no promised content, so it is emptied explicitly; otherwise a later
    // call might show a name twice.
    expired_.clear();
    std::vector<std::string> names;
    // expired_ is already empty at this point, so countdowns passed over because the page is gone
    // do not come back in a later call. An empty function counts as shown.
    if (shown && !shown()) return names;
    for (const std::shared_ptr<TaskCountdown>& countdown : changed) {
        // Skipped, not queued, while no bar host is mounted; the countdown's change stays made.
        if (appMessengerKey.showMessage(countdown->name)) names.push_back(countdown->name);
    }
    return names;
}

Task<void> MyDayPageState::copySummary(Clipboard& clipboard, std::function<bool()> shown) {
    const std::optional<CivilDate> day = shownDate();
    if (!day) co_return;
    // Day, settings and filter are all read before the first co_await, so a change made while the
    // query runs cannot mix two states in one summary.
    SettingsModel settings = container_.read(settingsRepositoryProvider).load();
    const bool showHidden = container_.read(filterProvider).showHidden;
    // A coroutine's by-value parameters live in its own frame, while captures would live in the
    // lambda object, so everything is passed in and nothing captured. The database and the
    // clipboard are references and must outlive the task.
    auto work = [](AppDatabase& db, SettingsModel settings, CivilDate day, bool showHidden, Clipboard& clipboard,
                   std::function<bool()> shown) -> Task<void> {
        TasksOfDayQuery query(db, settings);
        const std::string message = co_await copyDaySummary(query, settings, day, showHidden, clipboard);
        // Asked only after the copy, because the user may have left the page during the wait; the
        // message is then dropped, but the copy has been carried out.
        if (!shown || shown()) appMessengerKey.showMessage(message);
    };
    Task<void> reported = runReportingTaskAction(
        work(db_, std::move(settings), *day, showHidden, clipboard, std::move(shown)), "Today's summary");
    co_await std::move(reported);
}

Task<void> MyDayPageState::clearVirtualTasks() {
    const std::optional<CivilDate> day = shownDate();
    if (!day) co_return;
    // The ksv:: is needed: inside the class the plain name finds this member, which takes no
    // arguments, and hides the free function.
    Task<void> reported = runReportingTaskAction(
        ksv::clearVirtualTasks(db_, *day, container_.read(settingsProvider).timezone), "Clearing the virtual tasks");
    co_await std::move(reported);
}

void MyDayPageState::openMultiSelect() { router_.pushNamed("taskMultiSelect"); }

void MyDayPageState::openJournal() {
    const std::optional<CivilDate> day = shownDate();
    // The journal is opened at the shown day, so in My Task mode, which has none, nothing happens.
    if (day) router_.pushNamed("journal", {}, *day);
}

TextImportDialogOptions MyDayPageState::importOptions() const {
    // The selected day also in My Task mode: the importer files every task under a day.
    return myDayImportOptions(db_, container_.read(selectedDateProvider), container_.read(settingsProvider).timezone);
}

}  // namespace ksv
