/*
 * Supplies three pieces of page layout: a spacer, a captioned text field and a notice box. The two
 * classes build their widgets once and keep owning them, while widget() lends out the outer one;
 * the spacer belongs to the container it is added to. Text leaves the field through its changed
 * callback, and reasons enter the notice through show(), which also decides whether the box is
 * visible.
 */
#include "tasks/task_edit_page_parts.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/texts.hpp"
#include "tasks/task_edit_controller.hpp"

namespace ksv {

namespace {

std::string taskContentCaption() { return tr("Task", "任务", "タスク", "Tarea"); }

// The flag takes the result of addScreenCss(), so after a success later notices skip the call, and
// after a false the next notice tries again.
void ensureTaskEditPageCss() {
    static bool installed = false;
    if (!installed)
        installed = addScreenCss(R"css(
.ksv-task-reminder-notice { background-color: @ksv_errorContainer; color: @ksv_onErrorContainer; border-radius: 8px; padding: 8px 12px; margin: 4px 8px; }
.ksv-task-reminder-notice label { color: @ksv_onErrorContainer; }
.ksv-task-reminder-notice-title { font-weight: 600; }
)css");
}

}  // namespace

Gtk::Widget* taskEditGap(int height) {
    auto* gap = Gtk::manage(new Gtk::Box());
    // A width of -1 requests nothing, so the layout decides it.
    gap->set_size_request(-1, height);
    return gap;
}

struct TaskContentField::Parts {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label caption;
    Gtk::ScrolledWindow scroller;
    Gtk::TextView text;
    std::function<void(std::string)> changed;
};

TaskContentField::TaskContentField(const std::string& text, std::function<void(std::string)> changed)
    : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    Parts& p = *parts_;
    p.changed = std::move(changed);
    p.caption.set_xalign(0);
    p.caption.get_style_context()->add_class(widget_css::kCaption);
    p.text.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab moves the focus on instead of being typed, so the keyboard can leave the field.
    p.text.set_accepts_tab(false);
    p.text.set_left_margin(8);
    p.text.set_right_margin(8);
    p.text.set_top_margin(8);
    p.text.set_bottom_margin(8);
    // Set before the change signal is connected, so the opening text is not reported as an edit.
    p.text.get_buffer()->set_text(text);
    p.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    p.scroller.get_style_context()->add_class(widget_css::kOutlinedField);
    // With these three settings the field grows with its text from 48 to 240 pixels and scrolls
    // beyond that.
    p.scroller.set_propagate_natural_height(true);
    p.scroller.set_min_content_height(48);
    p.scroller.set_max_content_height(240);
    p.scroller.add(p.text);
    p.column.pack_start(p.caption, Gtk::PACK_SHRINK);
    p.column.pack_start(p.scroller, Gtk::PACK_SHRINK);
    p.text.get_buffer()->signal_changed().connect([&p] {
        // Passes on the whole text as UTF-8, not just the part that was edited.
        if (p.changed) p.changed(p.text.get_buffer()->get_text().raw());
    });
    languageChanged();
    p.column.show_all();
}

TaskContentField::~TaskContentField() = default;
Gtk::Widget& TaskContentField::widget() { return parts_->column; }

void TaskContentField::languageChanged() {
    parts_->caption.set_text(taskContentCaption());
    setAccessibleName(parts_->text, taskContentCaption());
}

struct TaskReminderNotice::Parts {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    Gtk::Label reasons;
};

TaskReminderNotice::TaskReminderNotice() : parts_(std::make_unique<Parts>()) {
    ensureTaskEditPageCss();
    Parts& p = *parts_;
    p.box.set_name("task-reminder-notice");
    p.box.get_style_context()->add_class("ksv-task-reminder-notice");
    p.title.set_xalign(0);
    p.title.set_line_wrap(true);
    p.title.get_style_context()->add_class("ksv-task-reminder-notice-title");
    p.reasons.set_xalign(0);
    p.reasons.set_line_wrap(true);
    p.box.pack_start(p.title, Gtk::PACK_SHRINK);
    p.box.pack_start(p.reasons, Gtk::PACK_SHRINK);
    p.box.show_all();
    // Has to follow show_all(), which does nothing on a widget marked this way. The mark then
    // keeps a show_all() on the page from revealing a notice that show() has hidden.
    p.box.set_no_show_all(true);
}

TaskReminderNotice::~TaskReminderNotice() = default;
Gtk::Widget& TaskReminderNotice::widget() { return parts_->box; }

void TaskReminderNotice::show(const std::vector<std::string>& reasons) { show(reasons, reminderNoticeTitle()); }

void TaskReminderNotice::show(const std::vector<std::string>& reasons, const std::string& title) {
    Parts& p = *parts_;
    p.box.set_visible(!reasons.empty());
    // The labels keep their old text while the box is hidden; the next call with reasons
    // overwrites both.
    if (reasons.empty()) return;
    p.title.set_text(title);
    std::string lines;
    for (const std::string& r : reasons) {
        // The break goes before each reason but the first, so two reasons give two lines and no
        // empty one at the end.
        if (!lines.empty()) lines += '\n';
        lines += "• " + r;
    }
    p.reasons.set_text(lines);
    setAccessibleName(p.box, title + " " + lines);
}

}  // namespace ksv
