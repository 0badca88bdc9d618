/*
 * Joins a caption, an entry and an optional trailing widget into one column and passes the user's
 * edits to the owner's callback. The widgets, the callback and a mute flag live in one heap block,
 * which the signal handler refers to for as long as the field exists. Text set by the owner goes
 * through the same change signal but is muted by the flag.
 */
#include "app/widgets/labeled_text_field.hpp"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"

namespace ksv {

namespace {

void ensureLabeledFieldCss() {
    // Keeps the result of adding the style, so a failed attempt is made again by the next field
    // and a successful one isn't repeated.
    static bool added = false;
    if (added) return;
    added = addScreenCss(
        ".ksv-labeled-field-caption { font-weight: 500; }\n"
        "entry.ksv-labeled-field { border-radius: 4px; padding: 8px 12px; min-height: 0; }\n"
        "entry.ksv-labeled-field placeholder, entry.ksv-labeled-field text placeholder "
        "{ color: alpha(@ksv_onSurface, 0.4); }\n");
}

}  // namespace

struct LabeledTextField::Parts {
    LabeledTextFieldFields fields;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Label caption;
    Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Entry entry;
    // True only while setText replaces the text, so the change handler stays silent.
    bool quiet = false;
};

LabeledTextField::LabeledTextField(LabeledTextFieldFields fields) : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    ensureLabeledFieldCss();
    Parts& p = *parts_;
    p.fields = std::move(fields);
    p.column.set_margin_start(16);
    p.column.set_margin_end(16);
    p.column.set_margin_top(6);
    p.column.set_margin_bottom(6);
    p.caption.set_xalign(0);
    p.caption.get_style_context()->add_class("ksv-labeled-field-caption");
    // Ties the caption to the field (a screen reader's "labelled by").
    p.caption.set_mnemonic_widget(p.entry);
    p.entry.get_style_context()->add_class("ksv-labeled-field");
    p.entry.set_hexpand(true);
    p.entry.set_text(p.fields.text);
    p.line.pack_start(p.entry, Gtk::PACK_EXPAND_WIDGET);
    if (p.fields.trailing) p.line.pack_start(*p.fields.trailing, Gtk::PACK_SHRINK);
    p.column.pack_start(p.caption, Gtk::PACK_SHRINK);
    p.column.pack_start(p.line, Gtk::PACK_SHRINK);
    setLabel(p.fields.label, p.fields.hint);
    // Connected after the first text is set, so that text isn't reported.
    p.entry.signal_changed().connect([&p] {
        if (!p.quiet && p.fields.onChanged) p.fields.onChanged(p.entry.get_text());
    });
    p.column.show_all();
}

LabeledTextField::~LabeledTextField() {
    Parts& p = *parts_;
    // The caller owns the trailing widget, so it is taken out before the line is destroyed. It
    // must still exist here; one that has moved to another parent is left there.
    if (p.fields.trailing && p.fields.trailing->get_parent() == &p.line) p.line.remove(*p.fields.trailing);
}

Gtk::Widget& LabeledTextField::widget() { return parts_->column; }
Gtk::Entry& LabeledTextField::field() { return parts_->entry; }
std::string LabeledTextField::text() const { return parts_->entry.get_text(); }

void LabeledTextField::setText(const std::string& text) {
    Parts& p = *parts_;
    // Equal text returns early, so an owner that echoes each edit back doesn't disturb the cursor
    // while the user types.
    if (p.entry.get_text() == text) return;
    p.quiet = true;
    p.entry.set_text(text);
    p.quiet = false;
}

void LabeledTextField::setLabel(const std::string& label, const std::string& hint) {
    Parts& p = *parts_;
    p.fields.label = label;
    p.fields.hint = hint;
    p.caption.set_text(label);
    p.entry.set_placeholder_text(hint);
    setAccessibleName(p.entry, label);
}

}  // namespace ksv
