#include "app/widgets/date_picker.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "model/task_date_time.hpp"
#include "platform/texts.hpp"

namespace ksv {

CivilDate nearestPickableDate(CivilDate date, CivilDate first, CivilDate last) {
    if (date < first) return first;
    if (date > last) return first > last ? first : last;
    return date;
}


namespace {

const char* icuLanguage(Language language) {
    switch (language) {
        case Language::zh: return "zh";
        case Language::ja: return "ja";
        case Language::es: return "es";
        case Language::en: break;
    }
    return "en";
}

std::string padded(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The digit groups of a typed date, or none when anything but digits and one separator stands
// between them. 年 and 月 separate, a closing 日 ends.
std::optional<std::vector<std::string>> digitGroups(std::string_view text) {
    std::string flat(text);
    const auto replaceAll = [&flat](std::string_view what, std::string_view with) {
        for (std::size_t at = flat.find(what); at != std::string::npos; at = flat.find(what, at + with.size()))
            flat.replace(at, what.size(), with);
    };
    replaceAll("年", "/");
    replaceAll("月", "/");
    if (flat.size() >= 3 && flat.ends_with("日")) flat.resize(flat.size() - 3);
    std::vector<std::string> groups(1);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const char c = flat[i];
        if (c >= '0' && c <= '9') {
            groups.back().push_back(c);
        } else if (c == '/' || c == '-' || c == '.') {
            if (groups.back().empty()) return std::nullopt;
            groups.emplace_back();
        } else if (c != ' ') {
            return std::nullopt;
        }
    }
    if (groups.size() != 3 || !std::all_of(groups.begin(), groups.end(), [](const std::string& g) { return isDigits(g); }))
        return std::nullopt;
    return groups;
}

CivilDate monthsLater(CivilDate from, std::int64_t months) {
    const std::int64_t index = from.year * 12 + (from.month - 1) + months;
    const std::int64_t year = floorDiv(index, 12);
    const int month = static_cast<int>(floorMod(index, 12)) + 1;
    return CivilDate{year, month, std::min(from.day, daysInMonth(year, month))};
}

}  // namespace

std::string spokenDate(CivilDate date, Language language) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kFull, icu::Locale(icuLanguage(language))));
    if (!format) return typedDate(date, language);
    // Noon UTC of the day, read in UTC: the words never depend on the process's zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    const double ms = (static_cast<double>(date.toDays()) * 86'400.0 + 43'200.0) * 1000.0;
    icu::UnicodeString text;
    format->format(ms, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::string typedDate(CivilDate date, Language language) {
    const std::string y = padded(date.year, 4), m = padded(date.month, 2), d = padded(date.day, 2);
    switch (language) {
        case Language::en: return m + "/" + d + "/" + y;
        case Language::es: return d + "/" + m + "/" + y;
        case Language::zh:
        case Language::ja: break;
    }
    return y + "/" + m + "/" + d;
}

std::string typedDateHint() {
    return tr("MM/DD/YYYY or YYYY-MM-DD", "YYYY/MM/DD 或 YYYY-MM-DD", "YYYY/MM/DD または YYYY-MM-DD",
              "DD/MM/AAAA o AAAA-MM-DD");
}

TypedDateReading readTypedDate(std::string_view text, Language language, CivilDate first, CivilDate last) {
    text = trimmed(text);
    if (text.empty()) return {std::nullopt, TypedDateError::empty};
    const auto groups = digitGroups(text);
    if (!groups) return {std::nullopt, TypedDateError::unreadable};
    const std::string *year = nullptr, *month = nullptr, *day = nullptr;
    const std::vector<std::string>& g = *groups;
    if (g[0].size() == 4) {
        year = &g[0], month = &g[1], day = &g[2];
    } else if (g[2].size() == 4 && language == Language::en) {
        month = &g[0], day = &g[1], year = &g[2];
    } else if (g[2].size() == 4 && language == Language::es) {
        day = &g[0], month = &g[1], year = &g[2];
    } else {
        return {std::nullopt, TypedDateError::unreadable};
    }
    if (month->size() > 2 || day->size() > 2) return {std::nullopt, TypedDateError::unreadable};
    const CivilDate date{std::stoll(*year), std::stoi(*month), std::stoi(*day)};
    if (!date.isValid()) return {std::nullopt, TypedDateError::noSuchDate};
    if (date < first || date > last) return {std::nullopt, TypedDateError::outOfRange};
    return {date, TypedDateError::none};
}

std::string typedDateMessage(TypedDateError error, CivilDate first, CivilDate last) {
    const Language language = AppLocalizations::current().language();
    switch (error) {
        case TypedDateError::none: return "";
        case TypedDateError::empty:
            return tr("Type a date, or pick one in the calendar", "请输入日期，或在日历中选择", "日付を入力するか、カレンダーで選んでください",
                      "Escribe una fecha o elígela en el calendario");
        case TypedDateError::unreadable:
            return tr("Not a date: type it as ", "无法识别的日期，请按此格式输入：", "日付として読めません。次の形式で入力してください：",
                      "No es una fecha: escríbela como ") + typedDateHint();
        case TypedDateError::noSuchDate:
            return tr("No such date", "没有这个日期", "その日付はありません", "Esa fecha no existe");
        case TypedDateError::outOfRange:
            return tr("Choose a date from ", "请选择此范围内的日期：", "次の範囲の日付を選んでください：", "Elige una fecha entre ") +
                   typedDate(first, language) + tr(" to ", " 至 ", "〜", " y ") + typedDate(last, language);
    }
    return "";
}

CivilDate steppedDate(CivilDate from, DayStep step, CivilDate first, CivilDate last) {
    CivilDate to = from;
    switch (step) {
        case DayStep::previousDay: to = from.plusDays(-1); break;
        case DayStep::nextDay: to = from.plusDays(1); break;
        case DayStep::previousWeek: to = from.plusDays(-7); break;
        case DayStep::nextWeek: to = from.plusDays(7); break;
        case DayStep::previousMonth: to = monthsLater(from, -1); break;
        case DayStep::nextMonth: to = monthsLater(from, 1); break;
        case DayStep::previousYear: to = monthsLater(from, -12); break;
        case DayStep::nextYear: to = monthsLater(from, 12); break;
        case DayStep::monthStart: to.day = 1; break;
        case DayStep::monthEnd: to.day = daysInMonth(from.year, from.month); break;
    }
    return nearestPickableDate(to, first, last);
}

namespace {

// Gtk::Calendar counts months from 0.
CivilDate datePickerCalendarDate(Gtk::Calendar& calendar) {
    guint year = 0, month = 0, day = 0;
    calendar.get_date(year, month, day);
    return CivilDate{static_cast<std::int64_t>(year), static_cast<int>(month) + 1, static_cast<int>(day)};
}

void datePickerSelect(Gtk::Calendar& calendar, CivilDate d) {
    // Day 1 first: a day the target month lacks must not be carried into it.
    calendar.select_day(1);
    calendar.select_month(static_cast<guint>(d.month - 1), static_cast<guint>(d.year));
    calendar.select_day(static_cast<guint>(d.day));
}

// The calendar's own keyboard cursor moves apart from the chosen day and tells no one where it
// is, so the picker moves the chosen day itself: the day under the cursor is always the chosen
// one, and it is said. The toolkit's dotted box on its stale cell is hidden; the calendar shows
// its focus as a ring round the whole grid instead.
// Its colours come from the scheme: the toolkit's own sheet draws a white grid in dark mode.
constexpr const char* kDatePickerRules = R"css(
calendar.ksv-date-calendar { outline-color: transparent; background-color: @ksv_surface; color: @ksv_onSurface;
  border: 1px solid @ksv_outlineVariant; }
calendar.ksv-date-calendar:selected { background-color: @ksv_primary; color: @ksv_onPrimary; border-radius: 3px; }
calendar.ksv-date-calendar:indeterminate { color: alpha(@ksv_onSurface, 0.45); }
calendar.ksv-date-calendar.header { border-bottom: 1px solid @ksv_outlineVariant; }
calendar.ksv-date-calendar.button { color: alpha(@ksv_onSurface, 0.6); }
calendar.ksv-date-calendar.button:hover { color: @ksv_onSurface; }
calendar.ksv-date-calendar.highlight { color: @ksv_primary; }
calendar.ksv-date-calendar:focus { border: 2px solid @ksv_onSurface; }
)css";

std::optional<DayStep> dayStepOfKey(const GdkEventKey& key, bool rightToLeft) {
    const auto mods = key.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK);
    const bool shift = mods == GDK_SHIFT_MASK;
    if (mods != 0 && !shift) return std::nullopt;
    switch (key.keyval) {
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            if (shift) return std::nullopt;
            return rightToLeft ? DayStep::nextDay : DayStep::previousDay;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            if (shift) return std::nullopt;
            return rightToLeft ? DayStep::previousDay : DayStep::nextDay;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return shift ? std::nullopt : std::optional(DayStep::previousWeek);
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return shift ? std::nullopt : std::optional(DayStep::nextWeek);
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up: return shift ? DayStep::previousYear : DayStep::previousMonth;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down: return shift ? DayStep::nextYear : DayStep::nextMonth;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: return shift ? std::nullopt : std::optional(DayStep::monthStart);
        case GDK_KEY_End:
        case GDK_KEY_KP_End: return shift ? std::nullopt : std::optional(DayStep::monthEnd);
        default: return std::nullopt;
    }
}

}  // namespace

Task<std::optional<CivilDate>> showDatePicker(Gtk::Widget* over, DatePickRequest request) {
    ensureSharedWidgetCss();
    static bool ownRules = false;
    if (!ownRules) ownRules = addScreenCss(kDatePickerRules);
    const CivilDate first = request.first, last = request.last;
    const Language language = AppLocalizations::current().language();
    Gtk::Dialog dialog;
    dialog.set_title(tr("Select Date", "选择日期", "日付を選択", "Seleccionar fecha"));
    dialog.set_resizable(false);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_spacing(8);
    content.set_border_width(12);

    Gtk::Calendar calendar;
    calendar.set_display_options(Gtk::CALENDAR_SHOW_HEADING | Gtk::CALENDAR_SHOW_DAY_NAMES |
                                 Gtk::CALENDAR_SHOW_WEEK_NUMBERS);
    calendar.get_style_context()->add_class("ksv-date-calendar");
    setAccessibleName(calendar, tr("Calendar", "日历", "カレンダー", "Calendario"));
    // Days outside the bounds are shown greyed by the toolkit only for other months, so the
    // bounds are written under the calendar and enforced on every change.
    Gtk::Label bounds(formatDate(first) + " – " + formatDate(last));
    bounds.get_style_context()->add_class("dim-label");

    // The same day, typed. Its caption stays when the field is focused, unlike a placeholder.
    Gtk::Label fieldCaption(tr("Type a date", "输入日期", "日付を入力", "Escribe la fecha"));
    fieldCaption.set_xalign(0);
    Gtk::Entry field;
    field.set_activates_default(true);
    field.set_width_chars(14);
    fieldCaption.set_mnemonic_widget(field);
    setAccessibleName(field, fieldCaption.get_text());
    Gtk::Label hint(typedDateHint());
    hint.set_xalign(0);
    hint.get_style_context()->add_class("dim-label");
    Gtk::Label problem;
    problem.set_xalign(0);
    problem.set_line_wrap(true);
    problem.set_max_width_chars(36);
    problem.get_style_context()->add_class(widget_css::kLimitWarning);
    problem.set_no_show_all(true);

    content.pack_start(calendar, Gtk::PACK_SHRINK);
    content.pack_start(bounds, Gtk::PACK_SHRINK);
    content.pack_start(fieldCaption, Gtk::PACK_SHRINK);
    content.pack_start(field, Gtk::PACK_SHRINK);
    content.pack_start(hint, Gtk::PACK_SHRINK);
    content.pack_start(problem, Gtk::PACK_SHRINK);

    // The field's problem is shown under it and is the field's description, so it is heard where
    // the user is typing; without one the description is the form to type.
    auto showProblem = [&](TypedDateError error) {
        const std::string message = typedDateMessage(error, first, last);
        problem.set_text(message);
        problem.set_visible(!message.empty());
        describeForScreenReaders(field, message.empty() ? std::string(hint.get_text()) : message);
    };

    bool selecting = false;  // the picker itself is moving the calendar
    bool typing = false;     // the move comes from the field, which keeps the user's text
    auto select = [&](CivilDate d) {
        selecting = true;
        datePickerSelect(calendar, d);
        selecting = false;
    };
    auto calendarMoved = [&] {
        if (selecting) return;
        const CivilDate shown = datePickerCalendarDate(calendar);
        const CivilDate day = nearestPickableDate(shown, first, last);
        if (day != shown) select(day);
        describeForScreenReaders(calendar, spokenDate(day, language));
        if (typing) return;
        typing = true;  // the text written here is read back as the same day
        field.set_text(typedDate(day, language));
        typing = false;
        showProblem(TypedDateError::none);
    };
    auto moveTo = [&](CivilDate d) {
        select(d);
        calendarMoved();
    };
    field.signal_changed().connect([&] {
        if (typing) return;
        const TypedDateReading reading = readTypedDate(field.get_text().raw(), language, first, last);
        showProblem(reading.error);
        if (!reading.date) return;
        typing = true;
        moveTo(*reading.date);
        typing = false;
    });
    moveTo(nearestPickableDate(request.initial, first, last));
    calendar.signal_day_selected().connect(calendarMoved);
    calendar.signal_month_changed().connect(calendarMoved);
    calendar.signal_key_press_event().connect(
        [&](GdkEventKey* key) {
            const bool rightToLeft = calendar.get_direction() == Gtk::TEXT_DIR_RTL;
            if (const auto step = dayStepOfKey(*key, rightToLeft)) {
                moveTo(steppedDate(datePickerCalendarDate(calendar), *step, first, last));
                return true;
            }
            // Space would choose the toolkit's own cursor cell, which the keys above leave behind;
            // the day under the cursor is already the chosen one.
            return key->keyval == GDK_KEY_space || key->keyval == GDK_KEY_KP_Space;
        },
        false);
    // A double click on a day picks it at once.
    calendar.signal_day_selected_double_click().connect([&] { dialog.response(Gtk::RESPONSE_ACCEPT); });

    Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    Gtk::Button* confirm = dialog.add_button(tr("Confirm", "确认", "確認", "Confirmar"), Gtk::RESPONSE_ACCEPT);
    setAccessibleName(*cancel, cancel->get_label());
    setAccessibleName(*confirm, confirm->get_label());
    confirm->get_style_context()->add_class("suggested-action");
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    // Confirm never takes a typed text that is no date: the answer is held back, the problem
    // stays said and the field gets the focus. Connected before the dialog is awaited, so it runs
    // before the handler that ends the wait.
    dialog.signal_response().connect([&](int id) {
        if (id != Gtk::RESPONSE_ACCEPT) return;
        const TypedDateReading reading = readTypedDate(field.get_text().raw(), language, first, last);
        if (reading.date) return;
        showProblem(reading.error);
        field.grab_focus();
        g_signal_stop_emission_by_name(dialog.gobj(), "response");
    });
    content.show_all();
    calendar.grab_focus();

    const int response = co_await awaitDialogResponse(dialog, over);
    if (response != Gtk::RESPONSE_ACCEPT) co_return std::nullopt;
    co_return nearestPickableDate(datePickerCalendarDate(calendar), first, last);
}

}  // namespace ksv
