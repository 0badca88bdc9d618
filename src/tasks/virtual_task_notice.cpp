/*
 * Builds a styled box with an icon beside a column of wrapping text and, only when a callback was
 * given, an underlined link button below the text. The constructor installs the style sheet,
 * arranges the widgets kept in one heap-allocated struct and fills in the texts last. A language
 * change repeats just that text step on the same widgets.
 */
#include "tasks/virtual_task_notice.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The static flag lets one provider serve every notice; without it each new notice would add
// another copy of the sheet.
void installVirtualNoticeCss() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(R"(
.ksv-virtual-notice { background-color: @ksv_surfaceContainerHighest; border-radius: 8px; padding: 12px; }
.ksv-virtual-notice label, .ksv-virtual-notice image { color: @ksv_onSurfaceVariant; }
.ksv-virtual-notice button { background: transparent; border: none; box-shadow: none; padding: 0; min-height: 0; }
.ksv-virtual-notice button label { color: @ksv_primary; }
)");
    // One step above the application priority, so these rules win over sheets added at that level.
    if (auto screen = Gdk::Screen::get_default())
        Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

// Members are destroyed in reverse order, so the labels, the button and the icon go before the
// boxes that hold them.
struct VirtualTaskNotice::Parts {
    std::function<void()> convert;
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Image icon;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label text;
    Gtk::Button link;
    Gtk::Label linkText;

    void renderTexts() {
        text.set_text(tr("Virtual tasks have fewer editable options. After converting to a real task, all options can be "
                         "modified.",
                         "虚拟任务可编辑的选项较少。转换为真实任务后，所有选项都可以修改。",
                         "仮想タスクは編集できる項目が限られています。実際のタスクに変換すると、すべての項目を変更できます。",
                         "Las tareas virtuales tienen menos opciones editables. Al convertirlas en una tarea real, se "
                         "pueden modificar todas."));
        const std::string label = tr("Convert to real task", "转换为真实任务", "実際のタスクに変換", "Convertir en tarea real");
        // The label is escaped because set_markup parses it: a bare & or < in a translation would
        // make the markup invalid.
        linkText.set_markup("<u>" + Glib::Markup::escape_text(label) + "</u>");
        setAccessibleName(link, label);
    }
};

VirtualTaskNotice::VirtualTaskNotice(std::function<void()> convert) : parts_(std::make_unique<Parts>()) {
    installVirtualNoticeCss();
    Parts& p = *parts_;
    p.convert = std::move(convert);
    p.box.get_style_context()->add_class("ksv-virtual-notice");
    p.box.set_margin_bottom(16);
    p.icon.set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
    p.icon.set_valign(Gtk::ALIGN_START);
    p.box.pack_start(p.icon, Gtk::PACK_SHRINK);
    p.text.set_xalign(0);
    p.text.set_line_wrap(true);
    p.column.pack_start(p.text, Gtk::PACK_SHRINK);
    p.linkText.set_xalign(0);
    p.link.add(p.linkText);
    p.link.set_halign(Gtk::ALIGN_START);
    p.link.set_relief(Gtk::RELIEF_NONE);
    // Captures the Parts object, which owns the button, so the handler cannot be called after it
    // is gone.
    p.link.signal_clicked().connect([&p] {
        if (p.convert) p.convert();
    });
    // The link is set up either way but packed only with a callback; unpacked, show_all() does not
    // reach it.
    if (p.convert) p.column.pack_start(p.link, Gtk::PACK_SHRINK);
    p.box.pack_start(p.column, Gtk::PACK_EXPAND_WIDGET);
    p.renderTexts();
    p.box.show_all();
}

// Defined here, where Parts is complete, as the unique_ptr needs the full type to delete it.
VirtualTaskNotice::~VirtualTaskNotice() = default;

Gtk::Widget& VirtualTaskNotice::widget() { return parts_->box; }

void VirtualTaskNotice::languageChanged() { parts_->renderTexts(); }

}  // namespace ksv
