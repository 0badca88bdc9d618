#include "tasks/select_date_confirm.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "model/task_date_time.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

std::string selectDateMessage(const CivilDate& date) {
    std::string message = "查看 ";
    message += formatDate(date);
    message += " 的任务？";
    return message;
}

Task<bool> selectDateWithConfirm(Gtk::Widget* over, CivilDate date, ProviderContainer& container) {
    ensureSharedWidgetCss();
    const std::string title = tr("Select Date", "选择日期", "日付を選択", "Seleccionar fecha");
    Gtk::Dialog dialog;
    dialog.set_title(title);
    dialog.set_name("select-date-dialog");
    dialog.set_resizable(false);
    dialog.set_default_size(320, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(12);
    Gtk::Label heading(title);
    heading.set_xalign(0);
    heading.get_style_context()->add_class(widget_css::kDialogTitle);
    Gtk::Label body(selectDateMessage(date));
    body.set_xalign(0);
    body.set_line_wrap(true);
    content.pack_start(heading, Gtk::PACK_SHRINK);
    content.pack_start(body, Gtk::PACK_SHRINK);
    Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    setAccessibleName(*cancel, cancel->get_label());
    Gtk::Button* ok = dialog.add_button(tr("OK", "确定", "OK", "Aceptar"), Gtk::RESPONSE_OK);
    setAccessibleName(*ok, ok->get_label());
    ok->get_style_context()->add_class("suggested-action");
    dialog.set_default_response(Gtk::RESPONSE_OK);
    content.show_all();

    const int response = co_await awaitDialogResponse(dialog, over);
    if (response != Gtk::RESPONSE_OK) co_return false;
    container.notifier(selectedDateProvider).setDate(date);
    co_return true;
}

}  // namespace ksv
