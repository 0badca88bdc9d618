#include "tasks/select_date_confirm.hpp"

#include "app/widgets/confirm_dialog.hpp"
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
    // Showing another day loses nothing, so OK is the suggested answer that Return gives. The
    // arguments are locals: GCC 12 destroys some temporaries of a co_await expression twice.
    ConfirmDialogOptions options{.showCancel = true, .style = ConfirmStyle::suggested, .widgetName = "select-date-dialog"};
    std::string title = tr("Select Date", "选择日期", "日付を選択", "Seleccionar fecha");
    std::string ok = tr("OK", "确定", "OK", "Aceptar");
    Task<std::optional<bool>> asked =
        showConfirmDialog(over, std::move(title), selectDateMessage(date), std::move(ok), std::move(options));
    const std::optional<bool> yes = co_await std::move(asked);
    if (yes != true) co_return false;
    container.notifier(selectedDateProvider).setDate(date);
    co_return true;
}

}  // namespace ksv
