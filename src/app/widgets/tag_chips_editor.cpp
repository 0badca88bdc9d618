#include "app/widgets/tag_chips_editor.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/app_messenger.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/choice_dialog.hpp"
#include "app/widgets/filter_styles.hpp"
#include "app/widgets/labeled_text_field.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/tag_picker_state.hpp"
#include "platform/clipboard.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {
LabeledTextFieldFields tagAddFieldFields(Gtk::Widget* search) {
    LabeledTextFieldFields fields;
    fields.label = "Tag";
    fields.trailing = search;
    return fields;
}

// The add dialog's field with its search button; lives as long as the editor, like the text
// controller it stands for, and is emptied each time the dialog opens.
class TagAddDialog : public Gtk::Dialog {
public:
    TagAddDialog() : Gtk::Dialog(tr("Add", "添加", "追加", "Añadir"), true) {
        set_name("tag-add-dialog");
        set_resizable(false);
        entry_.set_activates_default(true);
        const std::string search = tr("Search", "搜索", "検索", "Buscar");
        search_.set_image_from_icon_name("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
        search_.set_tooltip_text(search);
        setAccessibleName(search_, search);
        field_.widget().set_margin_top(12);
        field_.widget().set_margin_bottom(12);
        get_content_area()->pack_start(field_.widget(), Gtk::PACK_EXPAND_WIDGET);
        add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), GTK_RESPONSE_CANCEL);
        add_button(tr("Confirm", "确认", "確認", "Confirmar"), GTK_RESPONSE_OK);
        set_default_response(GTK_RESPONSE_OK);
        show_all_children();
    }
    // Made before the field, which shows it at its end.
    Gtk::Button search_;
    // A caption over the field: a placeholder alone is gone as soon as the field takes the focus.
    LabeledTextField field_{tagAddFieldFields(&search_)};
    Gtk::Entry& entry_ = field_.field();
};
}  // namespace

struct TagChipsEditor::View : Gtk::Box {
    explicit View(TagChipsEditorFields f) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), fields(std::move(f)) {
        ensureFilterWidgetStyles();
        set_name("tag-chips-editor");
        // Laid out as the field rows around it: the icon at their size and inset, the title where
        // their titles start, the add button at the edge as the trigger list's.
        set_margin_top(8);
        set_margin_bottom(8);
        icon.set_from_icon_name(fields.iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
        icon.set_valign(Gtk::ALIGN_START);
        icon.set_margin_start(12);
        title.set_xalign(0);
        title.get_style_context()->add_class("tag-editor-title");
        chips.set_selection_mode(Gtk::SELECTION_NONE);
        passFocusToFlowBoxControls(chips);
        chips.set_row_spacing(8);
        chips.set_column_spacing(8);
        chips.set_homogeneous(false);
        chips.set_max_children_per_line(64);
        column.set_orientation(Gtk::ORIENTATION_VERTICAL);
        column.set_spacing(8);
        column.pack_start(title, Gtk::PACK_SHRINK);
        column.pack_start(chips, Gtk::PACK_SHRINK);
        add.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
        add.set_relief(Gtk::RELIEF_NONE);
        add.set_valign(Gtk::ALIGN_START);
        add.signal_clicked().connect([this] { spawn(addTag(this, alive), "adding a tag"); });
        pack_start(icon, Gtk::PACK_SHRINK);
        pack_start(column, Gtk::PACK_EXPAND_WIDGET);
        pack_start(add, Gtk::PACK_SHRINK);
        addDialog.search_.signal_clicked().connect([this] { spawn(pickTag(this, alive), "picking a tag"); });
        languageTexts();
        render();
        show_all();
    }
    ~View() override { *alive = false; }

    void languageTexts() {
        title.set_text(fields.title);
        const std::string addText = tr("Add Tag", "添加标签", "タグを追加", "Añadir etiqueta");
        add.set_tooltip_text(addText);
        // Two editors stand on one page (Except, Tags): the name says which list the tag joins.
        setAccessibleName(add, tr("Add to " + fields.title, "添加到" + fields.title, fields.title + "に追加",
                                  "Añadir a " + fields.title));
    }

    void render() {
        // The chips are managed: removing a flow box's row destroys what it holds.
        for (auto* child : chips.get_children()) chips.remove(*child);
        for (const auto& tag : fields.tags) {
            auto* b = Gtk::make_managed<Gtk::Button>(tag);
            b->get_style_context()->add_class("tag-chip");
            b->set_relief(Gtk::RELIEF_NONE);
            b->signal_clicked().connect([this, tag] { spawn(chipTapped(this, alive, tag), "a tag chip"); });
            chips.add(*b);
        }
        chips.show_all();
        chips.set_visible(!fields.tags.empty());
    }

    static Task<void> addTag(View* self, std::shared_ptr<bool> alive) {
        self->addDialog.entry_.set_text("");
        self->addDialog.entry_.grab_focus();
        const int id = co_await awaitDialogResponse(self->addDialog, self);
        if (!*alive || id != GTK_RESPONSE_OK) co_return;
        auto tag = tagFromText(self->addDialog.entry_.get_text().raw());
        if (tag && self->fields.onAdd) self->fields.onAdd(*tag);
    }

    static Task<void> pickTag(View* self, std::shared_ptr<bool> alive) {
        auto chosen = co_await showTagPickerDialog(&self->addDialog, self->fields.planTags);
        if (*alive && chosen) self->addDialog.entry_.set_text(*chosen);
    }

    static Task<void> chipTapped(View* self, std::shared_ptr<bool> alive, std::string tag) {
        // Named before the await: GCC 12 miscompiles a braced list inside a co_await.
        std::vector<ChoiceOption> options;
        options.push_back({tr("Delete", "删除", "削除", "Eliminar"), "delete"});
        options.push_back({tr("Copy", "复制", "コピー", "Copiar"), "copy"});
        std::string message = tr("Copy or delete \"" + tag + "\"?", "复制还是删除 \"" + tag + "\"？",
                                 "\"" + tag + "\" をコピーまたは削除しますか？", "¿Copiar o eliminar \"" + tag + "\"?");
        auto choice = co_await showChoiceDialog(self, tag, std::move(message), std::move(options));
        if (!*alive || !choice) co_return;
        if (*choice == "copy") {
            SystemClipboard().setText(tag);
            appMessengerKey.showMessage(tr("Copied to clipboard", "已复制到剪贴板", "クリップボードにコピーしました",
                                           "Copiado al portapapeles"));
        } else if (*choice == "delete" && self->fields.onDelete) {
            self->fields.onDelete(tag);
        }
    }

    TagChipsEditorFields fields;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Gtk::Image icon;
    Gtk::Box column;
    Gtk::Label title;
    Gtk::FlowBox chips;
    Gtk::Button add;
    TagAddDialog addDialog;
};

TagChipsEditor::TagChipsEditor(TagChipsEditorFields fields) : view_(std::make_unique<View>(std::move(fields))) {}
TagChipsEditor::~TagChipsEditor() = default;

Gtk::Widget& TagChipsEditor::widget() { return *view_; }

void TagChipsEditor::setTags(std::vector<std::string> tags) {
    view_->fields.tags = std::move(tags);
    view_->render();
}

}  // namespace ksv
