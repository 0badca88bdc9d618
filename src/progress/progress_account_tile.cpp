/*
 * Turns an account into display strings with a function that needs no widgets, then writes those
 * strings into a GTK button row. The tile keeps its own copy of the account: the constructor
 * builds the row once, and update() rewrites the texts only when the new account differs. The
 * transfer row keeps no state and is built anew on each call.
 */
#include "progress/progress_account_tile.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "progress/progress_amount.hpp"

namespace ksv {

// The flag takes addScreenCss's result, so a call that could not install the styles leaves it
// false and the next tile tries again.
void ensureProgressStyles() {
    static bool installed = false;
    if (installed) return;
    installed = addScreenCss(R"(
.ksv-progress-tile { background: @ksv_surfaceContainerLow; border-radius: 12px; border: 1px solid @ksv_outlineVariant; padding: 12px 16px; }
.ksv-progress-tile-title { font-weight: bold; color: @ksv_onSurface; }
.ksv-progress-tile-subtitle { color: @ksv_onSurfaceVariant; }
.ksv-progress-ok { color: @ksv_primary; }
.ksv-progress-attention { color: @ksv_error; }
.ksv-progress-amount { font-size: 1.4em; font-weight: bold; }
)");
}

namespace {

// The text goes to set_markup(), where a bare "&" or "<" in an account name would be a markup
// error, so it is escaped before the strike tags are put round it.
std::string struckMarkup(const std::string& text, bool struck) {
    const std::string escaped = Glib::Markup::escape_text(text);
    return struck ? "<s>" + escaped + "</s>" : escaped;
}

// Both classes are removed first because the same widget is rendered again on update; without
// that, an account that changes status would carry both colours.
void setAttentionClass(Gtk::Widget& w, bool attention) {
    auto style = w.get_style_context();
    style->remove_class("ksv-progress-ok");
    style->remove_class("ksv-progress-attention");
    style->add_class(attention ? "ksv-progress-attention" : "ksv-progress-ok");
}

}  // namespace

ProgressAccountTileView progressAccountTileView(const ProgressDebtModel& account) {
    ProgressAccountTileView v;
    v.attention = needsAttention(account);
    v.icon = v.attention ? "dialog-warning-symbolic" : "emblem-ok-symbolic";
    v.title = account.name;
    // A reverse account in count mode at -12 gives "Behind 12" here and "-12" as the amount: the
    // label already tells the sign, so the subtitle drops it.
    v.subtitle = progressStatusLabel(account.direction, isNegativeBalance(account)) + " " + absBalanceText(account);
    v.amount = balanceText(account);
    v.struckThrough = account.deleted;
    return v;
}

struct ProgressAccountTile::Parts {
    // The account on show, which update() compares with and render() reads.
    ProgressDebtModel account;
    Gtk::Button button;
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Image icon;
    Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    Gtk::Label subtitle;
    Gtk::Label amount;

    // Writes each part of the row that depends on the account. It can run repeatedly, and account
    // must be set before it is called.
    void render() {
        const ProgressAccountTileView v = progressAccountTileView(account);
        icon.set_from_icon_name(v.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
        setAttentionClass(icon, v.attention);
        setAttentionClass(amount, v.attention);
        title.set_markup(struckMarkup(v.title, v.struckThrough));
        subtitle.set_markup(struckMarkup(v.subtitle, v.struckThrough));
        amount.set_markup(struckMarkup(v.amount, v.struckThrough));
        // The plain title, not the escaped markup, since this is read out as it stands.
        setAccessibleName(button, v.title);
        // A screen reader hears the status with the name, as the row shows it.
        if (auto acc = button.get_accessible()) acc->set_description(v.subtitle);
    }
};

ProgressAccountTile::ProgressAccountTile(const ProgressDebtModel& account, std::function<void()> onTap)
    : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    ensureProgressStyles();
    Parts& p = *parts_;
    p.account = account;
    p.title.set_xalign(0);
    p.title.set_ellipsize(Pango::ELLIPSIZE_END);
    p.title.get_style_context()->add_class("ksv-progress-tile-title");
    p.subtitle.set_xalign(0);
    p.subtitle.get_style_context()->add_class("ksv-progress-tile-subtitle");
    p.amount.get_style_context()->add_class("ksv-progress-amount");
    p.amount.set_margin_end(24);
    p.texts.pack_start(p.title, Gtk::PACK_SHRINK);
    p.texts.pack_start(p.subtitle, Gtk::PACK_SHRINK);
    p.texts.set_valign(Gtk::ALIGN_CENTER);
    p.row.pack_start(p.icon, Gtk::PACK_SHRINK);
    // The texts take the spare width, which pushes the amount to the right edge.
    p.row.pack_start(p.texts, Gtk::PACK_EXPAND_WIDGET);
    p.row.pack_end(p.amount, Gtk::PACK_SHRINK);
    p.button.add(p.row);
    p.button.set_relief(Gtk::RELIEF_NONE);
    p.button.get_style_context()->add_class("ksv-progress-tile");
    p.button.set_margin_bottom(8);
    // Connected once for the tile's life; update() changes the account but not the handler.
    p.button.signal_clicked().connect(std::move(onTap));
    p.render();
    p.button.show_all();
}

ProgressAccountTile::~ProgressAccountTile() = default;

Gtk::Widget& ProgressAccountTile::widget() { return parts_->button; }
const ProgressDebtModel& ProgressAccountTile::account() const { return parts_->account; }

void ProgressAccountTile::update(const ProgressDebtModel& account) {
    // An equal account causes no label changes, so a list can pass on each reload without needless
    // redraws.
    if (account == parts_->account) return;
    parts_->account = account;
    parts_->render();
}

Gtk::Widget* newTransferChangeRow(const std::string& title, const std::string& before, const std::string& after) {
    // The widgets are managed, so the caller must put the returned column into a container, which
    // then owns it and its children.
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    auto* name = Gtk::manage(new Gtk::Label(title));
    name->set_xalign(0);
    name->get_style_context()->add_class("ksv-progress-tile-title");
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* arrow = Gtk::manage(new Gtk::Image());
    arrow->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
    arrow->set_pixel_size(16);
    line->pack_start(*Gtk::manage(new Gtk::Label(before)), Gtk::PACK_SHRINK);
    line->pack_start(*arrow, Gtk::PACK_SHRINK);
    line->pack_start(*Gtk::manage(new Gtk::Label(after)), Gtk::PACK_SHRINK);
    column->pack_start(*name, Gtk::PACK_SHRINK);
    column->pack_start(*line, Gtk::PACK_SHRINK);
    // A screen reader (and a scenario) reads the row as one line.
    setAccessibleName(*column, title + ": " + before + " → " + after);
    column->show_all();
    return column;
}

}  // namespace ksv
