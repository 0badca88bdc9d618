/*
 * Builds the modal GTK dialogs of progress tracking as coroutines: a call keeps its widgets in its
 * own frame, suspends until the dialog is answered, then hands back the choice, with none or false
 * standing for a refusal. The three adjust-total dialogs bring their number fields and a reading
 * function to runAdjustPanel, which stays open while the text cannot be read. The new-account
 * sheet returns nothing; its controls feed a NewAccountSheetState that runs the insert while the
 * sheet is still up. Signal handlers refer to locals of the suspended frame, so those locals have
 * to outlive the wait, and callbacks that may come later check a shared flag first.
 */
#include "progress/progress_dialogs.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/decimal_wheel_picker.hpp"
#include "app/widgets/duration_wheel_picker.hpp"
#include "app/widgets/int_wheel_picker.hpp"
#include "app/widgets/labeled_text_field.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/select_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/widget_life.hpp"
#include "app/app_messenger.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "progress/adjust_total_fields.hpp"
#include "progress/progress_account_tile.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {

// GTK's predefined response ids are negative, so a positive one cannot be mistaken for Cancel or
// for the closing of the window.
constexpr int kProgressPanelConfirmed = 1;

std::string progressCancelText() { return tr("Cancel", "取消", "キャンセル", "Cancelar"); }
std::string progressConfirmText() { return tr("Confirm", "确认", "確認", "Confirmar"); }
std::string adjustTotalTitle() {
    return tr("Adjust Total Completed", "调整总完成量", "累計完了を調整", "Ajustar total completado");
}

// The header of a confirm sheet: Cancel and the action, under the title bar that holds the title.
struct ProgressSheetHeader {
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button cancel;
    Gtk::Button action;

    // Packs the row and a separator at the top of the dialog's content area, so it has to be built
    // before the caller packs anything of its own. Cancel is wired here; the action button is left
    // unconnected, since what it does differs between the sheets.
    ProgressSheetHeader(Gtk::Dialog& dialog, const std::string& heading, const std::string& actionText) {
        dialog.set_title(heading);
        cancel.set_label(progressCancelText());
        action.set_label(actionText);
        for (Gtk::Button* b : {&cancel, &action}) {
            b->set_relief(Gtk::RELIEF_NONE);
            // Reads the label back from the button, so the spoken name and the visible text cannot
            // differ.
            setAccessibleName(*b, b->get_label());
        }
        action.get_style_context()->add_class(widget_css::kPrimaryAction);
        row.set_border_width(8);
        row.pack_start(cancel, Gtk::PACK_SHRINK);
        row.pack_end(action, Gtk::PACK_SHRINK);
        Gtk::Box& content = *dialog.get_content_area();
        content.pack_start(row, Gtk::PACK_SHRINK);
        content.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        // Captures the dialog and not this header, so the handler depends on the dialog alone.
        cancel.signal_clicked().connect([&dialog] { dialog.response(Gtk::RESPONSE_CANCEL); });
    }
};

// One outlined, centred number field with its caption.
struct AdjustNumberField {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label caption;
    Gtk::Entry entry;

    // The caption doubles as the accessible name of the entry, because a label that merely sits
    // above a field is not tied to it for a screen reader. The caller packs column, which already
    // holds both widgets.
    AdjustNumberField(const std::string& label, const std::string& seed, int width) : caption(label) {
        caption.get_style_context()->add_class("dim-label");
        entry.set_text(seed);
        entry.set_alignment(0.5);
        // A hint for on-screen keyboards; it does not filter what is typed, so the text still has
        // to be parsed when the user confirms.
        entry.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
        entry.get_style_context()->add_class(widget_css::kOutlinedField);
        // A width of 0 or less leaves the entry at its natural size; -1 does the same for the
        // height.
        if (width > 0) entry.set_size_request(width, -1);
        setAccessibleName(entry, label);
        column.pack_start(caption, Gtk::PACK_SHRINK);
        column.pack_start(entry, Gtk::PACK_SHRINK);
    }
};

// The adjust panel around its fields: `read` gives the value or none ("Invalid").
template <typename T>
Task<std::optional<T>> runAdjustPanel(Gtk::Widget* over, Gtk::Dialog& dialog, Gtk::Box& fields,
                                      std::function<std::optional<T>()> read, Gtk::Entry& first) {
    // Fills the caller's dialog and waits for the answer. The dialog, fields and first entry come
    // by reference, so the caller has to keep them alive until this task ends; the callers here do
    // so by awaiting it directly.
    ensureSharedWidgetCss();
    ProgressSheetHeader header(dialog, adjustTotalTitle(), progressConfirmText());
    Gtk::Box& content = *dialog.get_content_area();
    fields.set_halign(Gtk::ALIGN_CENTER);
    fields.set_margin_top(16);
    fields.set_margin_start(16);
    fields.set_margin_end(16);
    content.pack_start(fields, Gtk::PACK_SHRINK);
    Gtk::Label invalid(invalidAdjustText());
    invalid.get_style_context()->add_class(widget_css::kLimitWarning);
    // Keeps the warning hidden through the show_all below; the action handler reveals it with
    // show().
    invalid.set_no_show_all(true);
    invalid.set_margin_top(8);
    content.pack_start(invalid, Gtk::PACK_SHRINK);
    content.set_margin_bottom(24);
    // Lives in the coroutine frame, which stays in place while suspended, so the click handler can
    // fill it by reference and the code after the wait can read it.
    std::optional<T> value;
    header.action.signal_clicked().connect([&] {
        // The text is read before the dialog is answered: a value ends the wait with the confirmed
        // id, while none shows the warning and leaves the dialog open with the typed text intact
        // for another try.
        value = read();
        if (value) dialog.response(kProgressPanelConfirmed);
        else invalid.show();
    });
    dialog.set_default_size(360, -1);
    content.show_all();
    first.grab_focus();
    const int response = co_await awaitDialogResponse(dialog, over);
    // Cancel and other ways out arrive with a different id and give none, so the caller can tell a
    // dismissal from a confirmed value, even a confirmed zero.
    if (response != kProgressPanelConfirmed) co_return std::nullopt;
    co_return value;
}

// What the select dialogs list: each entry labels itself.
struct TransferTargetEntry {
    // The whole account travels with the entry, so the pick needs no lookup by name afterwards.
    // Equality compares the account too, not the label, so two accounts that share a name are not
    // equal merely for that.
    ProgressDebtModel account;
    std::string label() const { return account.name; }
    friend bool operator==(const TransferTargetEntry&, const TransferTargetEntry&) = default;
};

struct TransferAmountEntry {
    // The kind is what the caller gets back; text and icon serve the list alone, so a translation
    // can change without touching the logic.
    TransferAmountChoice kind = TransferAmountChoice::all;
    std::string text;
    std::string icon;
    std::string label() const { return text; }
    friend bool operator==(const TransferAmountEntry&, const TransferAmountEntry&) = default;
};

struct ProgressModeEntry {
    ProgressDebtMode mode = ProgressDebtMode::time;
    std::string label() const;
    friend bool operator==(const ProgressModeEntry&, const ProgressModeEntry&) = default;
};

// The GTK side of a balance transfer, one question per method. Its coroutines reach over_ and
// life_ through this object, so the object has to stay alive until a pending question is answered.
class GtkTransferDialogs : public TransferDialogs {
public:
    explicit GtkTransferDialogs(Gtk::Widget& over) : over_(&over), life_(over) {}

    Task<std::optional<ProgressDebtModel>> chooseTarget(std::vector<ProgressDebtModel> candidates) override {
        std::vector<TransferTargetEntry> entries;
        // The candidates were taken by value and belong to this coroutine, so their accounts can
        // be moved out one by one without affecting the caller.
        for (ProgressDebtModel& a : candidates) entries.push_back({std::move(a)});
        SelectDialog<TransferTargetEntry> dialog{
            .titleWord = tr("Transfer to Account", "转入账户", "振替先アカウント", "Cuenta de destino"),
            .items = std::move(entries),
            .emptyText = tr("No progress account available to transfer to", "没有可转入的进度账户",
                            "振替できる進捗アカウントがありません", "No hay ninguna cuenta de progreso a la que transferir"),
            .widgetName = "transfer-target-dialog"};
        std::optional<TransferTargetEntry> picked = co_await dialog.show(over_);
        // None means that no target was picked; an empty candidate list shows emptyText instead of
        // entries.
        if (!picked) co_return std::nullopt;
        co_return picked->account;
    }

    // Asks how the amount is to be set, not for the amount itself: the manual choice returns just
    // its kind, and the number comes from one of the pick methods below.
    Task<std::optional<TransferAmountChoice>> chooseAmountKind() override {
        std::vector<TransferAmountEntry> kinds;
        kinds.push_back({TransferAmountChoice::all, tr("Transfer All", "全部转移", "すべて振替", "Transferir todo"),
                         "folder-download-symbolic"});
        kinds.push_back({TransferAmountChoice::manual,
                         tr("Specify Manually", "手动指定", "手動で指定", "Especificar manualmente"), "document-edit-symbolic"});
        SelectDialog<TransferAmountEntry> dialog{
            .items = std::move(kinds),
            .widgetName = "transfer-amount-dialog",
            .title = tr("Transfer Amount", "转移数量", "振替量", "Cantidad a transferir"),
            .iconOf = [](const TransferAmountEntry& e) { return e.icon; },
            .showCancel = false};
        std::optional<TransferAmountEntry> picked = co_await dialog.show(over_);
        if (!picked) co_return std::nullopt;
        co_return picked->kind;
    }

    // The three pickers pass on the optional they receive unchanged, so a missing value reaches
    // the caller as none and not as zero.
    Task<std::optional<std::int64_t>> pickWhole() override { co_return co_await showIntWheelPicker(over_, 1); }
    Task<std::optional<Duration>> pickDuration() override {
        co_return co_await showDurationWheelPicker(over_, Duration::zero());
    }
    Task<std::optional<double>> pickReal() override { co_return co_await showDecimalWheelPicker(over_, 1.0); }

    // Shows both accounts before and after, and the amount, for a last decision. The confirmation
    // is taken by value so that it stays in the frame during the wait. The names, balances and
    // amount text come ready in it; nothing is calculated here.
    Task<bool> confirm(TransferConfirmation c) override {
        ensureSharedWidgetCss();
        Gtk::Dialog dialog;
        dialog.set_name("balance-transfer-dialog");
        const std::string title = tr("Balance Transfer", "余额转移", "残高振替", "Transferencia de saldo");
        dialog.set_title(title);
        Gtk::Box& content = *dialog.get_content_area();
        content.set_spacing(12);
        content.set_border_width(16);
        content.pack_start(*newTransferChangeRow(c.source.name, c.source.before, c.source.after), Gtk::PACK_SHRINK);
        content.pack_start(*newTransferChangeRow(c.target.name, c.target.before, c.target.after), Gtk::PACK_SHRINK);
        Gtk::Box amount(Gtk::ORIENTATION_HORIZONTAL, 16);
        Gtk::Label amountCaption(tr("Transfer Amount", "转移数量", "振替量", "Cantidad a transferir"));
        Gtk::Label amountText(c.amountText);
        amount.pack_start(amountCaption, Gtk::PACK_SHRINK);
        amount.pack_end(amountText, Gtk::PACK_SHRINK);
        content.pack_start(amount, Gtk::PACK_SHRINK);
        Gtk::Button* cancel = dialog.add_button(progressCancelText(), Gtk::RESPONSE_CANCEL);
        Gtk::Button* ok = dialog.add_button(progressConfirmText(), Gtk::RESPONSE_OK);
        setAccessibleName(*cancel, progressCancelText());
        setAccessibleName(*ok, progressConfirmText());
        ok->get_style_context()->add_class("suggested-action");
        content.show_all();
        const int response = co_await awaitDialogResponse(dialog, over_);
        // Consent needs the explicit OK response; whatever else ends the dialog counts as a
        // refusal.
        co_return response == Gtk::RESPONSE_OK;
    }

    void showMessage(std::string text) override { appMessengerKey.showMessage(text); }
    // Lets a caller check after a wait whether the widget the dialogs belong to still exists,
    // since it may have gone while a question was open.
    bool stillShown() override { return life_.alive(); }

private:
    // Not owned. The pointer does not notice the end of the widget; life_ is what tells.
    Gtk::Widget* over_;
    WidgetLifeWatch life_;
};

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a mode added
// later. customFloat leaves it by break and takes the final return, which also gives the function
// a result on every path.
std::string progressModeLabel(ProgressDebtMode mode) {
    switch (mode) {
        case ProgressDebtMode::time: return tr("Time", "时间", "時間", "Tiempo");
        case ProgressDebtMode::count: return tr("Count", "次数", "回数", "Veces");
        case ProgressDebtMode::customInt: return tr("Custom Int", "自定义整数", "カスタム整数", "Entero personalizado");
        case ProgressDebtMode::customFloat: break;
    }
    return tr("Custom Float", "自定义小数", "カスタム小数", "Decimal personalizado");
}

std::string ProgressModeEntry::label() const { return progressModeLabel(mode); }

// Count has its own icon; time and both custom modes share the alarm.
std::string progressModeIcon(ProgressDebtMode mode) {
    return mode == ProgressDebtMode::count ? "media-playlist-repeat-symbolic" : "alarm-symbolic";
}

// Runs the sheet until it is answered. closeSheet has to be non-null and stay valid for the whole
// run: it is filled before the wait, so the owner of submit can close the sheet from outside, and
// emptied at the end.
Task<void> showNewProgressAccountSheet(Gtk::Widget* over, NewAccountSheetState::Submit submit,
                                       std::function<void()>* closeSheet) {
    ensureSharedWidgetCss();
    Gtk::Dialog dialog;
    dialog.set_name("new-progress-account-sheet");
    dialog.set_default_size(420, -1);
    const std::string addText = tr("Add", "添加", "追加", "Añadir");
    ProgressSheetHeader header(dialog, addText, addText);
    Gtk::Label bold;
    bold.set_markup("<b>" + Glib::Markup::escape_text(addText) + "</b>");
    // A button holds a single child, and the header's set_label already made one, so that has to
    // go before the bold label fits. The accessible name was set on the button itself and stays.
    header.action.remove();
    header.action.add(bold);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_spacing(12);
    content.set_margin_bottom(24);

    // Declared ahead of the name field, mode buttons and switch, whose handlers hold it by
    // reference, so it is destroyed after them.
    NewAccountSheetState state(std::move(submit));
    LabeledTextFieldFields nameFields;
    nameFields.label = tr("Name", "名称", "名前", "Nombre");
    LabeledTextField nameField(std::move(nameFields));
    Gtk::Entry& name = nameField.field();
    Gtk::Box modes(Gtk::ORIENTATION_HORIZONTAL, 0);
    modes.get_style_context()->add_class("linked");
    modes.set_halign(Gtk::ALIGN_CENTER);
    Gtk::RadioButton time;
    Gtk::RadioButton count;
    Gtk::RadioButton::Group group = time.get_group();
    // Sharing a group makes the two buttons exclusive: switching one on switches the other off.
    count.set_group(group);
    for (auto [button, mode] : {std::pair{&time, ProgressDebtMode::time}, std::pair{&count, ProgressDebtMode::count}}) {
        // Drops the round radio indicator, so that the pair looks like linked toggle buttons while
        // keeping the exclusive choice.
        button->set_mode(false);
        button->set_label(progressModeLabel(mode));
        button->set_image_from_icon_name(progressModeIcon(mode), Gtk::ICON_SIZE_BUTTON);
        button->set_always_show_image(true);
        setAccessibleName(*button, progressModeLabel(mode));
        button->signal_toggled().connect([&state, button, mode] {
            // One choice toggles both buttons. Going from time to count, time reports first or
            // last as inactive and is ignored, and count reports as active and sets the mode, so
            // the state hears of the change once.
            if (button->get_active()) state.setMode(mode);
        });
        modes.pack_start(*button, Gtk::PACK_SHRINK);
    }
    time.set_active(true);
    std::unique_ptr<SwitchRow> sync = newSyncSwitchTile();
    // Set before onChanged is attached, so this starting value does not reach state; a different
    // start here would need the same one there.
    sync->set(true);
    sync->onChanged = [&state](bool on) { state.setEnableSync(on); };
    sync->widget().set_margin_start(16);
    sync->widget().set_margin_end(16);
    // Why Add did nothing, under the field it is about; an alert, so a screen reader says it.
    Gtk::Label nameMessage;
    nameMessage.set_xalign(0);
    nameMessage.set_line_wrap(true);
    nameMessage.set_margin_start(16);
    nameMessage.set_margin_end(16);
    nameMessage.get_style_context()->add_class("ksv-field-message");
    atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(nameMessage.gobj())), ATK_ROLE_ALERT);
    // Keeps the empty message out of the show_all below; render decides when it is seen.
    nameMessage.set_no_show_all(true);
    content.pack_start(nameField.widget(), Gtk::PACK_SHRINK);
    content.pack_start(nameMessage, Gtk::PACK_SHRINK);
    content.pack_start(modes, Gtk::PACK_SHRINK);
    content.pack_start(sync->widget(), Gtk::PACK_SHRINK);

    // Shared with the callbacks by copy, so the flag can still be read after this frame and its
    // widgets are gone. It turns false once the wait is over, before the locals are destroyed.
    auto alive = std::make_shared<bool>(true);
    // Held in the frame and not in pressAdd, so the job outlasts the click that started it.
    Job adding;
    // Brings the button and the message in line with state. It has to run after whatever changes
    // state: an edit of the name, a press of Add and the end of the insert.
    auto render = [&] {
        header.action.set_sensitive(!state.submitting());
        const std::string& message = state.nameMessage();
        // Text and descriptions are touched on a real change only; otherwise each keystroke under
        // a standing message could make a screen reader repeat it.
        if (message != nameMessage.get_text()) {
            nameMessage.set_text(message);
            setAccessibleName(nameMessage, message);
            // The field says it too while it keeps the focus.
            describeForScreenReaders(name, message);
        }
        nameMessage.set_visible(!message.empty());
    };
    name.signal_changed().connect([&] {
        state.setName(name.get_text());
        render();
    });
    // The close comes from inside the insert's task: it runs on a later turn, once that task
    // has finished with the sheet's state.
    *closeSheet = [&dialog, alive] {
        Glib::signal_idle().connect_once([&dialog, alive] {
            // The flag is tested when the idle call runs, not when it is queued: the user may have
            // cancelled in between, and then the dialog no longer exists.
            if (*alive) dialog.response(Gtk::RESPONSE_OK);
        });
    };
    // Shared by the button and Enter in the name field. Enter does not pass through the button, so
    // greying it out is not enough and the state is asked here as well.
    auto pressAdd = [&, alive] {
        state.setName(name.get_text());
        // refuseBlankName comes first because it can leave a message for render to show; canAdd is
        // asked only when the name was not refused.
        if (state.refuseBlankName() || !state.canAdd()) {
            render();
            return;
        }
        adding = start(state.add(), [&, alive](Result<bool> r) {
            // The insert may finish after the sheet is gone. The copied flag is then the one thing
            // here that can still be read, so it is tested before render reaches the frame's
            // locals.
            if (!*alive) return;
            render();
            // A failure leaves the sheet open with its entries, so the user can try again; the
            // error is logged and also shown as a message.
            if (r.error()) {
                Logger::instance().error("Adding a progress account failed", r.error());
                appMessengerKey.showMessage(describeError(r.error()));
            }
        });
        // Runs right after the start, so that a submitting state greys out the button without
        // waiting for the insert to end.
        render();
    };
    header.action.signal_clicked().connect(pressAdd);
    name.signal_activate().connect(pressAdd);
    content.show_all();
    name.grab_focus();
    // The response itself does not matter, since the account went out through submit. What follows
    // is the same for Cancel and success: late callbacks are disarmed and the caller's close
    // function is emptied.
    const int response = co_await awaitDialogResponse(dialog, over);
    (void)response;
    *alive = false;
    *closeSheet = {};
}

// Splits the total, given in milliseconds, into three texts that seed the fields, and joins the
// edited texts again on confirm. The result is the new total the user typed, not a difference from
// the old one.
Task<std::optional<Duration>> showAdjustTotalDurationDialog(Gtk::Widget* over, std::int64_t totalMs) {
    Gtk::Dialog dialog;
    dialog.set_name("adjust-total-dialog");
    const auto seed = durationAdjustSeed(totalMs);
    AdjustNumberField hours(tr("Hour", "时", "時", "Hora"), seed[0], 80);
    AdjustNumberField minutes(tr("Minute", "分", "分", "Minuto"), seed[1], 80);
    AdjustNumberField seconds(tr("Second", "秒", "秒", "Segundo"), seed[2], 80);
    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 8);
    row.set_homogeneous(true);
    for (AdjustNumberField* f : {&hours, &minutes, &seconds}) row.pack_start(f->column, Gtk::PACK_EXPAND_WIDGET);
    // Called at each press of Confirm, so it sees the text of that moment. Its references stay
    // good because this frame is suspended, not ended, while the panel runs.
    std::function<std::optional<Duration>()> read = [&] {
        return readDurationAdjust(hours.entry.get_text().raw(), minutes.entry.get_text().raw(),
                                  seconds.entry.get_text().raw());
    };
    co_return co_await runAdjustPanel<Duration>(over, dialog, row, read, hours.entry);
}

// The label is taken by value, as the caller's string might not last until a coroutine runs; it
// serves as both caption and accessible name.
Task<std::optional<std::int64_t>> showAdjustTotalIntDialog(Gtk::Widget* over, std::int64_t total, std::string label) {
    Gtk::Dialog dialog;
    dialog.set_name("adjust-total-dialog");
    AdjustNumberField field(label, intAdjustSeed(total), 200);
    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL);
    row.pack_start(field.column, Gtk::PACK_SHRINK);
    std::function<std::optional<std::int64_t>()> read = [&] { return readIntAdjust(field.entry.get_text().raw()); };
    co_return co_await runAdjustPanel<std::int64_t>(over, dialog, row, read, field.entry);
}

// Works like the whole-number dialog, but with a fixed caption and the decimal seed and reader.
Task<std::optional<double>> showAdjustTotalFloatDialog(Gtk::Widget* over, double total) {
    Gtk::Dialog dialog;
    dialog.set_name("adjust-total-dialog");
    AdjustNumberField field(tr("Custom Float", "自定义小数", "カスタム小数", "Decimal personalizado"),
                            floatAdjustSeed(total), 200);
    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL);
    row.pack_start(field.column, Gtk::PACK_SHRINK);
    std::function<std::optional<double>()> read = [&] { return readFloatAdjust(field.entry.get_text().raw()); };
    co_return co_await runAdjustPanel<double>(over, dialog, row, read, field.entry);
}

// Offers time and count alone. If current is one of the custom modes, it equals neither entry in
// the list. The pick is returned without comparing it with current, so the caller has to handle an
// unchanged mode.
Task<std::optional<ProgressDebtMode>> showSwitchModeDialog(Gtk::Widget* over, ProgressDebtMode current) {
    std::vector<ProgressModeEntry> modes;
    modes.push_back({ProgressDebtMode::time});
    modes.push_back({ProgressDebtMode::count});
    SelectDialog<ProgressModeEntry> dialog{
        .current = ProgressModeEntry{current},
        .items = std::move(modes),
        .widgetName = "switch-mode-dialog",
        .title = tr("Switch Mode", "切换模式", "モードを切り替え", "Cambiar modo"),
        .iconOf = [](const ProgressModeEntry& e) { return progressModeIcon(e.mode); },
        .showCancel = false};
    std::optional<ProgressModeEntry> picked = co_await dialog.show(over);
    if (!picked) co_return std::nullopt;
    co_return picked->mode;
}

// The caller owns the result and has to keep it while one of its questions is pending.
std::unique_ptr<TransferDialogs> newTransferDialogs(Gtk::Widget& over) {
    return std::make_unique<GtkTransferDialogs>(over);
}

}  // namespace ksv
