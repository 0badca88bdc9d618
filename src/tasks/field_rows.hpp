// The field rows of the item editors (the add sheet first): each shows one value and reports a
// new one through its change callback; none stores anything, the owner writes its draft or
// controller and hands the row the value back with set(). Rows that pick open the shared
// pickers (duration wheels, time, date, the select dialog) over themselves and report only while
// they are still shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/enums.hpp"
#include "model/uuid.hpp"
#include "platform/clock.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The style classes of the rows, the add sheet and the add bar, over the theme's named colours;
// idempotent.
void ensureQuickAddCss();

// A tappable row: icon, title, subtitle, and a clear button at its end while clearable. The
// accessible name of the row is its title and its description the subtitle (the value it shows);
// the clear button is named "Clear <title>".
class FieldRow {
public:
    FieldRow(std::string iconName, std::string title);
    ~FieldRow();
    FieldRow(const FieldRow&) = delete;
    FieldRow& operator=(const FieldRow&) = delete;

    Gtk::Widget& widget();
    // The part a tap hits; pickers open over it.
    Gtk::Widget& tapTarget();
    void setTitle(const std::string& title);
    void setSubtitle(const std::string& subtitle);
    void setClearable(bool clearable);
    void setTappable(bool tappable);

    std::function<void()> onTap;
    std::function<void()> onClear;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// A switch row: icon (one for on, one for off), title and a switch named after the title.
class SwitchRow {
public:
    SwitchRow(std::string title, std::string iconOn, std::string iconOff);
    ~SwitchRow();
    SwitchRow(const SwitchRow&) = delete;
    SwitchRow& operator=(const SwitchRow&) = delete;

    Gtk::Widget& widget();
    void setTitle(const std::string& title);
    // Shows the value without reporting it.
    void set(bool value);
    void setSensitive(bool sensitive);

    std::function<void(bool)> onChanged;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// "Reminder", a filled bell when on.
std::unique_ptr<SwitchRow> newReminderSwitchTile();
// "Sync"; without a change callback the owner makes it insensitive.
std::unique_ptr<SwitchRow> newSyncSwitchTile();

// "Duration": the compact duration (0s for zero); a tap opens the duration wheels.
class DurationTile {
public:
    explicit DurationTile(std::function<void(Duration)> onChanged);
    Gtk::Widget& widget() { return row_.widget(); }
    void set(Duration value);
    void retitle();

private:
    FieldRow row_;
    Duration value_{};
    std::function<void(Duration)> onChanged_;
};

// "Start Time": "HH:mm:ss" or "Select time", a clear button with a value; a tap opens the time
// dialog on the value (now in the zone `now` gives, without one) and reports a local date-time
// on the base's date with the picked hour and minute.
class StartTimeTile {
public:
    StartTimeTile(std::function<void(std::optional<DateTime>)> onChanged, std::function<DateTime()> now);
    Gtk::Widget& widget() { return row_.widget(); }
    void set(std::optional<DateTime> value);
    void retitle();

private:
    FieldRow row_;
    std::optional<DateTime> value_;
    std::function<void(std::optional<DateTime>)> onChanged_;
    std::function<DateTime()> now_;
};

// "Date": year-month-day or "Select Date"; a tap opens the date picker (on `today` without a
// date); a clear button while clearable and a date is set.
class DateTile {
public:
    DateTile(std::function<void(std::optional<CivilDate>)> onChanged, bool clearable, CivilDate today);
    Gtk::Widget& widget() { return row_.widget(); }
    void set(std::optional<CivilDate> value);
    void retitle();
    // The calendar date of now, against which the row names a day next to it.
    void setCalendarToday(std::optional<CivilDate> day) { calendarToday_ = day; }

private:
    FieldRow row_;
    std::optional<CivilDate> value_;
    std::optional<CivilDate> calendarToday_;
    std::function<void(std::optional<CivilDate>)> onChanged_;
    bool clearable_;
    CivilDate today_;
};

struct PickerChoice {
    Uuid uuid;
    std::string name;
    std::string label() const { return name; }
    friend bool operator==(const PickerChoice&, const PickerChoice&) = default;
};

// A row over a list of choices: the current one's label (the none label without one); a tap
// opens the select dialog with a none entry; a trailing part may stand at its end.
class SelectPickerTile {
public:
    SelectPickerTile(std::string iconName, std::function<std::string()> title, std::function<std::string()> noneLabel,
                     std::function<void(std::optional<Uuid>)> onChanged);
    Gtk::Widget& widget() { return row_.widget(); }
    void setChoices(std::vector<PickerChoice> choices);
    void set(std::optional<Uuid> current);
    void setTrailing(Gtk::Widget* trailing);
    // A read-only tile shows the current choice and opens nothing.
    void setTappable(bool tappable) { row_.setTappable(tappable); }
    void retitle();

private:
    std::string currentLabel() const;

    FieldRow row_;
    std::function<std::string()> title_;
    std::function<std::string()> noneLabel_;
    std::function<void(std::optional<Uuid>)> onChanged_;
    std::vector<PickerChoice> choices_;
    std::optional<Uuid> current_;
};

// "Planned" / "Proposed": pressing it reports the other reason (a disabled chip reports nothing).
class PgReasonChip {
public:
    PgReasonChip(bool isPlan, bool editable, std::function<void(PgReason)> onChanged);
    ~PgReasonChip();
    Gtk::Widget& widget();
    void set(std::optional<PgReason> reason);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
