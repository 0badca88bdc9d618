/*
 * Runs the sheet that collects a name, an optional pack and a sync flag, and hands them to the
 * caller's submit task. The widgets are locals of the coroutine showAddCategorySheet, so they live
 * until the dialog gets a response. Pressing Add starts the submit as a separate job, whose result
 * either answers the dialog, which resumes the coroutine, or fills the error line and leaves the
 * sheet open. The two helpers hold the rules for names and packs and need no display.
 */
#include "plans/add_category_sheet.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/labeled_text_field.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "plans/pack_screens/pack_binding.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

std::optional<std::string> addCategorySheetName(std::string_view typed) {
    const std::string_view name = trimmed(typed);
    if (name.empty()) return std::nullopt;
    // Copied out of the view, which only points into the caller's text: "  Trip " gives "Trip",
    // and "   " has already returned nullopt.
    return std::string(name);
}

std::vector<PlanPack> bindablePlanPacks(const std::vector<PlanPack>& packs) {
    std::vector<PlanPack> out;
    for (const PlanPack& p : packs)
        if (p.uuid && canBindToCategory(p.model)) out.push_back(p);
    return out;
}

// The packs and the callback come by value, so the coroutine frame keeps them across its
// suspension; `over` is a plain pointer that the dialog is opened on.
Task<void> showAddCategorySheet(Gtk::Widget* over, std::vector<PlanPack> packs, AddCategorySubmit onSubmit) {
    const std::vector<PlanPack> bindable = bindablePlanPacks(packs);
    ensureSharedWidgetCss();
    Gtk::Dialog dialog;
    dialog.set_name("add-plan-category-sheet");
    dialog.set_title(tr("Add Category", "添加分类", "カテゴリを追加", "Añadir categoría"));
    dialog.set_default_size(440, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(12);

    Gtk::Box header(Gtk::ORIENTATION_HORIZONTAL, 8);
    Gtk::Button cancel(tr("Cancel", "取消", "キャンセル", "Cancelar"));
    cancel.set_relief(Gtk::RELIEF_NONE);
    setAccessibleName(cancel, cancel.get_label());
    const std::string addText = tr("Add", "添加", "追加", "Añadir");
    Gtk::Button add;
    Gtk::Label addLabel;
    addLabel.set_markup("<b>" + Glib::Markup::escape_text(addText) + "</b>");
    add.add(addLabel);
    add.set_relief(Gtk::RELIEF_NONE);
    setAccessibleName(add, addText);
    header.pack_start(cancel, Gtk::PACK_SHRINK);
    header.pack_end(add, Gtk::PACK_SHRINK);
    Gtk::Separator line;

    LabeledTextFieldFields nameFields;
    nameFields.label = tr("Name", "名称", "名前", "Nombre");
    LabeledTextField nameField(std::move(nameFields));
    Gtk::Entry& name = nameField.field();
    const std::string packsText = tr("Plan Packs", "计划包", "プランパック", "Paquetes de planes");
    Gtk::Label packsCaption(packsText);
    packsCaption.set_xalign(0);
    packsCaption.get_style_context()->add_class("dim-label");
    Gtk::ComboBoxText packChoice;
    // "None" takes row 0, so bindable[i] sits at row i + 1; pressAdd relies on this shift.
    packChoice.append(tr("None", "无", "なし", "Ninguno"));
    for (const PlanPack& p : bindable) packChoice.append(p.model.name);
    packChoice.set_active(0);
    setAccessibleName(packChoice, packsText);
    std::unique_ptr<SwitchRow> sync = newSyncSwitchTile();
    sync->set(true);
    // Mirrors the switch for pressAdd. It starts as true to match set(true), which runs before
    // onChanged is attached.
    bool syncOn = true;
    sync->onChanged = [&syncOn](bool on) { syncOn = on; };
    Gtk::Label errorLine;
    errorLine.set_xalign(0);
    errorLine.set_line_wrap(true);
    errorLine.get_style_context()->add_class(widget_css::kLimitWarning);
    // Keeps the show_all below from revealing an empty error line; only a failed submit shows it.
    errorLine.set_no_show_all(true);
    Gtk::Box gap;
    gap.set_size_request(-1, 24);

    content.pack_start(header, Gtk::PACK_SHRINK);
    content.pack_start(line, Gtk::PACK_SHRINK);
    content.pack_start(nameField.widget(), Gtk::PACK_SHRINK);
    if (!bindable.empty()) {
        content.pack_start(packsCaption, Gtk::PACK_SHRINK);
        content.pack_start(packChoice, Gtk::PACK_SHRINK);
    }
    content.pack_start(sync->widget(), Gtk::PACK_SHRINK);
    content.pack_start(errorLine, Gtk::PACK_SHRINK);
    content.pack_start(gap, Gtk::PACK_SHRINK);

    // The job's callback refers to locals of this frame. It holds its own share of this flag, so
    // it can test whether the sheet is over before touching them.
    auto alive = std::make_shared<bool>(true);
    Job storing;
    auto pressAdd = [&, alive] {
        const std::optional<std::string> submitted = addCategorySheetName(name.get_text().raw());
        // The button's sensitivity doubles as the "submit running" mark. Enter in the name field
        // also lands here, even with the button disabled, so without this test it could start a
        // second submit.
        if (!submitted || !add.get_sensitive()) return;
        add.set_sensitive(false);
        errorLine.hide();
        std::optional<PlanPack> chosen;
        const int picked = packChoice.get_active_row_number();
        // With three packs, row 2 picks bindable[1]; row 0, or -1 for no active row, leaves the
        // pack empty.
        if (picked >= 1 && static_cast<std::size_t>(picked) <= bindable.size()) chosen = bindable[picked - 1];
        storing = start(onSubmit(*submitted, std::move(chosen), syncOn), [&, alive](Result<void> r) {
            if (!*alive) return;
            add.set_sensitive(true);
            if (r.error()) {
                Logger::instance().error("Adding a plan category failed", r.error());
                errorLine.set_text(describeError(r.error()));
                errorLine.show();
                return;
            }
            dialog.response(Gtk::RESPONSE_OK);
        });
    };
    add.signal_clicked().connect(pressAdd);
    name.signal_activate().connect(pressAdd);
    cancel.signal_clicked().connect([&] { dialog.response(Gtk::RESPONSE_CANCEL); });
    content.show_all();
    name.grab_focus();

    const int response = co_await awaitDialogResponse(dialog, over);
    (void)response;
    *alive = false;
}

}  // namespace ksv
