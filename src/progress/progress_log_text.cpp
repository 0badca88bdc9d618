/*
 * Turns a progress log entry into display text and packs it into a row. The reason yields a label
 * and an icon through two parallel switches, and formatProgressLogEntry joins that label with the
 * signed amount and the entry's wall-clock time. ProgressLogLine builds the text once in its
 * constructor and uses it for both the visible label and the accessible name, so a row does not
 * follow later changes of unit, zone or language.
 */
#include "progress/progress_log_text.hpp"

#include <cstdio>

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "model/zone_time.hpp"
#include "platform/texts.hpp"
#include "progress/progress_amount.hpp"

namespace ksv {

// A new reason needs a case here and in progressLogReasonIcon. With no default, compilers that
// check enum switches can warn about a missing one; at run time it would give an empty label, and
// the entry's line would begin with the colon.
std::string progressLogReasonLabel(ProgressLogReason reason) {
    switch (reason) {
        case ProgressLogReason::taskDurationChanged:
            return tr("Task Duration Changed", "任务时长变更", "タスク時間の変更", "Duración de tarea cambiada");
        case ProgressLogReason::taskDeleted: return tr("Task Deleted", "任务已删除", "タスク削除", "Tarea eliminada");
        case ProgressLogReason::taskCopied: return tr("Task Copied", "任务已复制", "タスク複製", "Tarea copiada");
        case ProgressLogReason::taskRestored:
            return tr("Task Restored", "任务已恢复", "タスク復元", "Tarea restaurada");
        case ProgressLogReason::taskLink: return tr("Task Linked", "任务已关联", "タスク連携", "Tarea vinculada");
        case ProgressLogReason::taskUnlink:
            return tr("Task Unlinked", "任务取消关联", "タスク連携解除", "Tarea desvinculada");
        case ProgressLogReason::manualAdjust: return tr("Manual Adjust", "手动调整", "手動調整", "Ajuste manual");
        case ProgressLogReason::revert: return tr("Revert", "撤销", "取り消し", "Revertir");
        case ProgressLogReason::transfer:
            return tr("Balance Transfer", "余额转移", "残高振替", "Transferencia de saldo");
        case ProgressLogReason::planned: return tr("Planned", "计划", "予定", "Planificado");
        case ProgressLogReason::proposed: return tr("Proposed", "提议", "提案", "Propuesto");
    }
    return {};
}

// A value outside the switch falls back to the icon of manualAdjust, so the row still has an icon
// name to load.
std::string progressLogReasonIcon(ProgressLogReason reason) {
    switch (reason) {
        case ProgressLogReason::taskDurationChanged: return "preferences-system-time-symbolic";
        case ProgressLogReason::taskDeleted: return "user-trash-symbolic";
        case ProgressLogReason::taskCopied: return "edit-copy-symbolic";
        case ProgressLogReason::taskRestored: return "document-revert-symbolic";
        case ProgressLogReason::taskLink: return "insert-link-symbolic";
        case ProgressLogReason::taskUnlink: return "edit-cut-symbolic";
        case ProgressLogReason::manualAdjust: return "document-edit-symbolic";
        case ProgressLogReason::revert: return "edit-undo-symbolic";
        case ProgressLogReason::transfer: return "object-flip-horizontal-symbolic";
        case ProgressLogReason::planned: return "x-office-calendar-symbolic";
        case ProgressLogReason::proposed: return "accessories-text-editor-symbolic";
    }
    return "document-edit-symbolic";
}

std::string formatProgressLogEntry(const TaskPgrLogModel& entry, ProgressDebtMode mode,
                                   const std::optional<std::string>& unit, const std::string& timeZoneName) {
    // The same zone as the charts, so an entry listed at 23:30 sits on that day's bar.
    const CivilDateTime wall = progressZoneOf(timeZoneName).toCivil(DateTime::fromEpochMillis(entry.createdAt));
    char time[64];
    // Fields are zero-padded to a fixed width: 7 March 2024 at 9:05:03 reads "2024-03-07
    // 09:05:03". The year is cast because %lld demands a long long whatever the field's own type.
    std::snprintf(time, sizeof time, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(wall.date.year),
                  wall.date.month, wall.date.day, wall.hour, wall.minute, wall.second);
    return progressLogReasonLabel(entry.reason) + ": " +
           formatSignedProgressAmount(ProgressAmount::fromLog(entry), mode, unit) + " (" + time + ")";
}

// Icon and text are declared after the box and therefore destroyed before it, so the box is
// already empty when it goes.
struct ProgressLogLine::Parts {
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image icon;
    Gtk::Label text;
};

ProgressLogLine::ProgressLogLine(const TaskPgrLogModel& entry, ProgressDebtMode mode,
                                 const std::optional<std::string>& unit, const std::string& timeZoneName)
    : parts_(std::make_unique<Parts>()) {
    auto& p = *parts_;
    const std::string text = formatProgressLogEntry(entry, mode, unit, timeZoneName);
    p.icon.set_from_icon_name(progressLogReasonIcon(entry.reason), Gtk::ICON_SIZE_BUTTON);
    // An explicit pixel size overrides the one implied by ICON_SIZE_BUTTON.
    p.icon.set_pixel_size(16);
    // Keeps the icon beside the first line when the text wraps over several.
    p.icon.set_valign(Gtk::ALIGN_START);
    p.icon.get_style_context()->add_class("dim-label");
    // set_text shows the string literally, so a unit containing "&" or "<" is not parsed as
    // markup.
    p.text.set_text(text);
    p.text.set_xalign(0);
    p.text.set_line_wrap(true);
    // Breaks inside a word when it is longer than the line, so a long unit without spaces cannot
    // force the row wider.
    p.text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    p.text.get_style_context()->add_class("ksv-progress-log-text");
    // The small body style: a step below the desktop's text size.
    Pango::AttrList look;
    auto smaller = Pango::Attribute::create_attr_scale(0.9);
    look.insert(smaller);
    p.text.set_attributes(look);
    p.box.set_margin_bottom(8);
    p.box.pack_start(p.icon, Gtk::PACK_SHRINK);
    p.box.pack_start(p.text, Gtk::PACK_EXPAND_WIDGET);
    setAccessibleName(p.box, text);
    p.box.show_all();
}

// Defined here, where Parts is complete; the unique_ptr could not delete the type the header only
// declares.
ProgressLogLine::~ProgressLogLine() = default;

// The reference is good only while this object lives, so whoever packs the row must keep the
// ProgressLogLine as well.
Gtk::Widget& ProgressLogLine::widget() { return parts_->box; }

}  // namespace ksv
