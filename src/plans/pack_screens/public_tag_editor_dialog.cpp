/*
 * Builds a modal form for one tag, waits for its response and turns that into a result. The
 * widgets are locals of the coroutine, so they stay alive while it is suspended and are gone once
 * it returns. A second dialog for picking a name can be opened from the first and writes into the
 * name field when it finishes. A shared flag tells that callback whether the field still exists.
 */
#include "plans/pack_screens/public_tag_editor_dialog.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/select_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::string publicTagDialogTitle(bool existing) {
    return existing ? tr("Public Tag", "公开标签", "公開タグ", "Etiqueta pública")
                    : tr("Add Public Tag", "添加公开标签", "公開タグを追加", "Añadir etiqueta pública");
}

// The tag and the names are taken by value, so the coroutine owns them across its suspension. The
// widget behind the pointer stays the caller's.
Task<std::optional<PublicTagEditResult>> showPublicTagEditorDialog(Gtk::Widget* over, std::optional<PlanPackPublicTag> tag,
                                                                   std::vector<std::string> tagNames) {
    ensureSharedWidgetCss();
    Gtk::Dialog dialog;
    dialog.set_name("public-tag-dialog");
    dialog.set_title(publicTagDialogTitle(tag.has_value()));
    dialog.set_default_size(420, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(8);

    const std::string nameText = tr("Tag Name", "标签名", "タグ名", "Nombre de etiqueta");
    Gtk::Label nameCaption(nameText);
    nameCaption.set_xalign(0);
    Gtk::Entry name;
    name.set_text(tag ? tag->name : "");
    setAccessibleName(name, nameText);
    name.get_style_context()->add_class(widget_css::kOutlinedField);
    Gtk::Box nameRow(Gtk::ORIENTATION_HORIZONTAL, 4);
    nameRow.pack_start(name, Gtk::PACK_EXPAND_WIDGET);
    Gtk::Button search;
    const std::string searchText = tr("Search", "搜索", "検索", "Buscar");
    search.set_image_from_icon_name("edit-find-symbolic", Gtk::ICON_SIZE_BUTTON);
    search.set_tooltip_text(searchText);
    setAccessibleName(search, searchText);
    // With no names to offer, the button is left out of the row and so is never shown.
    if (!tagNames.empty()) nameRow.pack_start(search, Gtk::PACK_SHRINK);

    const std::string descText = tr("Description", "描述", "説明", "Descripción");
    Gtk::Label descCaption(descText);
    descCaption.set_xalign(0);
    descCaption.set_margin_top(8);
    Gtk::TextView desc;
    desc.get_buffer()->set_text(tag ? tag->description : "");
    desc.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    desc.set_size_request(-1, 56);
    desc.set_left_margin(6);
    desc.set_top_margin(6);
    setAccessibleName(desc, descText);
    Gtk::Frame descFrame;
    descFrame.add(desc);

    content.pack_start(nameCaption, Gtk::PACK_SHRINK);
    content.pack_start(nameRow, Gtk::PACK_SHRINK);
    content.pack_start(descCaption, Gtk::PACK_SHRINK);
    content.pack_start(descFrame, Gtk::PACK_SHRINK);

    // GTK's predefined responses are negative, so a positive number cannot be mistaken for OK or
    // Cancel.
    constexpr int kDeleteResponse = 2;
    Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    setAccessibleName(*cancel, cancel->get_label());
    if (tag) {
        Gtk::Button* remove = dialog.add_button(tr("Delete", "删除", "削除", "Eliminar"), kDeleteResponse);
        remove->get_style_context()->add_class("destructive-action");
        setAccessibleName(*remove, remove->get_label());
    }
    Gtk::Button* confirm = dialog.add_button(tr("Confirm", "确认", "確認", "Confirmar"), Gtk::RESPONSE_OK);
    confirm->get_style_context()->add_class("suggested-action");
    setAccessibleName(*confirm, confirm->get_label());

    // Shared and not a plain local, because the picking callback may run after this coroutine has
    // ended and must still be able to read it.
    auto alive = std::make_shared<bool>(true);
    Job picking;
    search.signal_clicked().connect([&, alive] {
        // One name search at a time: a click while one is open does nothing.
        if (picking.active()) return;
        SelectDialog<std::string> select{.titleWord = nameText, .items = tagNames, .showNone = false, .showSearch = true};
        picking = start(select.show(&dialog), [&, alive](Result<std::optional<std::string>> r) {
            // The flag is tested first, since the name field is captured by reference and may be
            // gone. A failed or dismissed search leaves the typed name as it was.
            if (!*alive || r.error() || !r.value()) return;
            name.set_text(*r.value());
        });
    });
    content.show_all();
    name.grab_focus();

    const int response = co_await awaitDialogResponse(dialog, over);
    *alive = false;
    // Delete drops whatever was typed and is told apart from an empty Confirm by the flag alone.
    if (response == kDeleteResponse) co_return PublicTagEditResult{"", "", true};
    // Any other response than OK counts as a cancel, so no edit can come from closing the dialog.
    if (response != Gtk::RESPONSE_OK) co_return std::nullopt;
    // The texts are copied out before the widgets go. They are not trimmed or checked here, so a
    // Confirm with an empty name returns that empty name.
    co_return PublicTagEditResult{name.get_text().raw(), desc.get_buffer()->get_text().raw(), false};
}

}  // namespace ksv
