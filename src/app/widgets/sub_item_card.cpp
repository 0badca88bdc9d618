/*
 * Keeps a list of reorderable rows in step with the order its owner hands over. A drop or an
 * Alt+arrow key is turned into a pair of indexes and passed to the owner's onMove; the rows
 * themselves change only when the owner calls setRows with the result. setRows matches old and new
 * rows by uuid, so surviving rows keep their widgets, and it then repairs the keyboard focus. The
 * row contents belong to the owner, so they are taken out of a row before it is destroyed, both in
 * setRows and in the destructor.
 */
#include "app/widgets/sub_item_card.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "app/widgets/accessible.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/list_row.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The list and its row nodes are transparent so that the card's tint shows through them; the theme
// would otherwise paint its own list background over it.
constexpr const char* kSubItemCardCss = R"css(
.ksv-sub-items-card {
  background-color: alpha(@ksv_primaryContainer, 0.35);
  border-radius: 12px;
  padding: 4px 4px 8px 4px;
}
.ksv-sub-items-title { font-weight: 600; font-size: 1.1em; color: @ksv_onSurface; margin-left: 12px; }
.ksv-sub-items-list, .ksv-sub-items-list row { background-color: transparent; }
.ksv-sub-items-handle { color: @ksv_onSurfaceVariant; padding: 0 6px; }
)css";

// Without a screen the flag stays false, and the next card built tries again.
void ensureSubItemCardCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kSubItemCardCss);
}

// Translated at each call rather than stored, so retitle can simply ask again after a change of
// language.
std::string subItemHandleTip() {
    return tr("Drag to reorder (Alt+Up / Alt+Down)", "拖动以排序（Alt+上 / Alt+下）", "ドラッグで並べ替え (Alt+上 / Alt+下)",
              "Arrastra para reordenar (Alt+Arriba / Alt+Abajo)");
}

// One row's widgets, held by value. The signal handlers made in makeRow capture a reference to
// this object, so it lives behind a unique_ptr and its address stays the same while the vector of
// rows is rebuilt.
struct SubItemCardRowParts {
    Uuid uuid;
    Gtk::Widget* content = nullptr;
    Gtk::ListBoxRow row;
    Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::EventBox handle;
    Gtk::Image handleIcon;
};

}  // namespace

struct SubItemCard::Parts {
    SubItemCard& owner;
    std::string target;
    int rowHeight;

    Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Label title;
    Gtk::Button add;
    Gtk::ScrolledWindow scroll;
    Gtk::ListBox list;
    std::vector<std::unique_ptr<SubItemCardRowParts>> rows;  // in the shown order
    std::vector<Gtk::Widget*> focusWhenHidden;
    // The idle callback that moves the focus after the last row has gone. It captures this object,
    // so it must be disconnected before the object is destroyed.
    sigc::connection pendingHandOff;

    Parts(SubItemCard& o, std::string t, int h) : owner(o), target(std::move(t)), rowHeight(h) {}

    // Called once, by the constructor. The card ends up hidden and empty; setRows shows it when
    // there is a row.
    void build() {
        ensureSharedWidgetCss();
        ensureSubItemCardCss();
        card.get_style_context()->add_class("ksv-sub-items-card");
        title.set_xalign(0);
        title.get_style_context()->add_class("ksv-sub-items-title");
        add.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
        add.set_relief(Gtk::RELIEF_NONE);
        add.set_valign(Gtk::ALIGN_CENTER);
        // Keeps show_all below from revealing the button: it stays hidden until setAddShown(true).
        add.set_no_show_all(true);
        add.signal_clicked().connect([this] {
            if (owner.onAdd) owner.onAdd();
        });
        header.pack_start(title, Gtk::PACK_EXPAND_WIDGET);
        header.pack_end(add, Gtk::PACK_SHRINK);
        list.set_selection_mode(Gtk::SELECTION_NONE);
        list.get_style_context()->add_class("ksv-sub-items-list");
        // With no horizontal scrolling the rows must fit the card's width; only the height
        // scrolls.
        scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll.set_propagate_natural_height(false);
        scroll.add(list);
        card.pack_start(header, Gtk::PACK_SHRINK);
        card.pack_start(scroll, Gtk::PACK_SHRINK);
        // The order matters: the children are shown first, then the card is shut off from show_all
        // and hidden, so that a page calling show_all on itself does not reveal an empty card.
        card.show_all();
        card.set_no_show_all(true);
        card.hide();
    }

    // Compares the encoded form of each uuid, as that is what a drag carries. An id that is not
    // among the rows, such as one removed during the drag, gives -1.
    int indexOf(const std::string& id) const {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->uuid.toBase64Url() == id) return static_cast<int>(i);
        return -1;
    }

    // The one gate to onMove, so the owner gets two different indexes within the rows. Callers may
    // pass an index past the end: with three rows, Alt+Down on the last asks for 2 to 3 and is
    // refused here.
    bool move(std::size_t from, std::size_t to) {
        if (from >= rows.size() || to >= rows.size() || from == to || !owner.onMove) return false;
        return owner.onMove(from, to);
    }

    // Needs a source with a content, which setRows checks first. The content is packed into the
    // row but stays the owner's.
    std::unique_ptr<SubItemCardRowParts> makeRow(const SubItemCardRow& source) {
        auto made = std::make_unique<SubItemCardRowParts>();
        SubItemCardRowParts& row = *made;
        row.uuid = source.uuid;
        row.content = source.content;
        row.content->set_hexpand(true);
        row.line.pack_start(*row.content, Gtk::PACK_EXPAND_WIDGET);
        row.handleIcon.set_from_icon_name("list-drag-handle-symbolic", Gtk::ICON_SIZE_BUTTON);
        row.handle.add(row.handleIcon);
        row.handle.get_style_context()->add_class("ksv-sub-items-handle");
        row.handle.set_valign(Gtk::ALIGN_CENTER);
        row.handle.set_tooltip_text(subItemHandleTip());
        row.line.pack_end(row.handle, Gtk::PACK_SHRINK);
        row.row.add(row.line);
        // A content that takes the focus (a tile, named by its text) is the row's one Tab stop: the
        // unnamed list row around it would be a second.
        if (row.content->get_can_focus()) passRowFocusToContent(row.row);
        // Sets only the least height; -1 leaves the width to the list.
        row.row.set_size_request(-1, rowHeight);
        row.row.show_all();

        // The target name keeps lists of different kinds apart, and TARGET_SAME_APP refuses drags
        // from other programs.
        const std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(target, Gtk::TARGET_SAME_APP)};
        row.handle.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
        row.handle.drag_source_set_icon("list-drag-handle-symbolic");
        row.handle.signal_drag_data_get().connect(
            [this, &row](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                // The drag carries the uuid, not an index, so it still names the right row if the
                // list changes before the drop. The 8 is the number of bits per unit of the data.
                const std::string id = row.uuid.toBase64Url();
                data.set(target, 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
            });
        row.row.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
        row.row.signal_drag_data_received().connect([this, &row](const Glib::RefPtr<Gdk::DragContext>& context, int,
                                                                  int, const Gtk::SelectionData& data, guint,
                                                                  guint time) {
            // Both places are looked up at the moment of the drop. With rows A, B, C, dropping A
            // on C gives from 0 and to 2.
            const int from = indexOf(data.get_data_as_string());
            const int to = row.row.get_index();
            // The checks for -1 must come before the casts, which would turn it into a huge index.
            const bool moved = from >= 0 && to >= 0 && move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
            context->drag_finish(moved, false, time);
        });
        // A key pressed in the row's content reaches the row as it travels up from the focused
        // widget. The trailing false connects this ahead of the default handler. A key that moves
        // nothing returns false and goes on to other handlers.
        row.row.signal_key_press_event().connect(
            [this, &row](GdkEventKey* key) {
                if (!(key->state & GDK_MOD1_MASK)) return false;
                const int place = row.row.get_index();
                if (place < 0) return false;
                const auto at = static_cast<std::size_t>(place);
                if (key->keyval == GDK_KEY_Up && at > 0) return move(at, at - 1);
                if (key->keyval == GDK_KEY_Down) return move(at, at + 1);
                return false;
            },
            false);
        return made;
    }

    // The row holding the window's focus, if any.
    SubItemCardRowParts* focusedRow() {
        auto* window = dynamic_cast<Gtk::Window*>(card.get_toplevel());
        Gtk::Widget* focus = window ? window->get_focus() : nullptr;
        if (!focus) return nullptr;
        // The focus may be on the list row itself or on anything inside it.
        for (auto& r : rows)
            if (focus == &r->row || focus->is_ancestor(r->row)) return r.get();
        return nullptr;
    }

    // Works in a fixed order: note the focus, sort the old rows into kept and gone, take the gone
    // ones apart, put the rest in their places, then restore or hand on the focus. The focus has
    // to be read first, because taking a row out of the list loses it.
    void setRows(const std::vector<SubItemCardRow>& next, int listHeight) {
        SubItemCardRowParts* focused = focusedRow();
        Gtk::Widget* focusWidget = nullptr;
        if (focused)
            if (auto* window = dynamic_cast<Gtk::Window*>(card.get_toplevel())) focusWidget = window->get_focus();
        // Looks in the new list only, so it answers the same before and after the rows are
        // rebuilt.
        const auto listed = [&](const Uuid& uuid) {
            return std::any_of(next.begin(), next.end(), [&](const SubItemCardRow& r) { return r.uuid == uuid; });
        };
        // A focused row that leaves hands the focus to a neighbour that stays: the order before.
        std::vector<Uuid> before;
        // The place of the leaving row in `before`. It is set only when the focused row is really
        // going, and is what later decides whether the focus is handed on.
        std::optional<std::size_t> leaving;
        if (focused && !listed(focused->uuid))
            for (std::size_t i = 0; i < rows.size(); ++i) {
                before.push_back(rows[i]->uuid);
                if (rows[i].get() == focused) leaving = i;
            }
        // The old rows are moved in here by uuid. Each one found again is moved back out, so what
        // is left after the loop is exactly the rows to remove.
        std::unordered_map<Uuid, std::unique_ptr<SubItemCardRowParts>> kept;
        for (auto& r : rows) kept.emplace(r->uuid, std::move(r));
        rows.clear();
        for (const SubItemCardRow& source : next) {
            auto it = kept.find(source.uuid);
            // A kept row goes on showing the content it was made with; the content in the new
            // entry is not looked at. A new uuid without a content gets no row.
            if (it != kept.end()) {
                rows.push_back(std::move(it->second));
                kept.erase(it);
            } else if (source.content) {
                rows.push_back(makeRow(source));
            }
        }
        for (auto& [uuid, gone] : kept) {
            // The pointer is cleared because its row is destroyed below and the code after that
            // still tests it.
            if (gone.get() == focused) focused = nullptr;
            // The parent is checked first, since the owner may already have moved the content
            // elsewhere.
            if (gone->content && gone->content->get_parent() == &gone->line) gone->line.remove(*gone->content);
            if (gone->row.get_parent()) list.remove(gone->row);
        }
        kept.clear();
        // Rows move rather than being made again: a drop keeps the owner's widgets as they were.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A row already in place is left alone. Going from A, B, C to C, A, B takes C from 2
            // and inserts it at 0; A and B then stand at 1 and 2 and are not touched.
            Gtk::ListBoxRow& row = rows[i]->row;
            if (row.get_parent() == &list && row.get_index() == static_cast<int>(i)) continue;
            if (row.get_parent()) list.remove(row);
            list.insert(row, static_cast<int>(i));
        }
        // A row taken out and put back loses the focus; Alt+Up pressed again must find it there.
        if (focused && focusWidget && !focusWidget->has_focus()) focusWidget->grab_focus();
        scroll.set_size_request(-1, listHeight);
        // Comes before the focus is handed on, as the choice below depends on whether the card
        // still shows.
        card.set_visible(!rows.empty());
        if (leaving) {
            // The answer is an index into the old order, not into the new rows, so the row is
            // found by its uuid. With A, B, C and B leaving, the search starts from 1.
            const std::optional<std::size_t> at =
                rowTakingFocus(before.size(), *leaving, [&](std::size_t i) { return listed(before[i]); });
            Gtk::Widget* row = nullptr;
            for (auto& r : rows)
                if (at && r->uuid == before[*at])
                    // The row's own content is its stop when it takes the focus (a tile), else the row.
                    row = r->content && r->content->get_can_focus() ? r->content : static_cast<Gtk::Widget*>(&r->row);
            if (row || card.get_visible()) {
                // The row is null here when no old row stayed but new ones keep the card visible;
                // the add button is given as the alternative.
                handFocusOn(row, {&add});
            } else {
                // The owner shows its add row once it hears the count, after this returns; ahead
                // of the page's own idle check, which would send the focus to the top of the form.
                pendingHandOff.disconnect();
                pendingHandOff = Glib::signal_idle().connect(
                    [this] {
                        // The controls are read when the callback runs, so the ones set last are
                        // used.
                        handFocusOn(nullptr, focusWhenHidden);
                        return false;
                    },
                    Glib::PRIORITY_HIGH_IDLE);
            }
        }
    }
};

SubItemCard::SubItemCard(std::string dragTarget, int rowHeight)
    : parts_(std::make_unique<Parts>(*this, std::move(dragTarget), rowHeight)) {
    parts_->build();
}

SubItemCard::~SubItemCard() {
    // The callback would otherwise run on a destroyed object.
    parts_->pendingHandOff.disconnect();
    // The contents are the owner's: out of the rows before they go.
    for (auto& r : parts_->rows)
        if (r->content && r->content->get_parent() == &r->line) r->line.remove(*r->content);
}

Gtk::Widget& SubItemCard::widget() { return parts_->card; }

void SubItemCard::setTitle(const std::string& title) { parts_->title.set_text(title); }

// The button shows only an icon, so without this it has no text for a screen reader.
void SubItemCard::setAddName(const std::string& name) {
    parts_->add.set_tooltip_text(name);
    setAccessibleName(parts_->add, name);
}

void SubItemCard::setFocusWhenHidden(std::vector<Gtk::Widget*> controls) {
    parts_->focusWhenHidden = std::move(controls);
}

void SubItemCard::setAddShown(bool shown) { parts_->add.set_visible(shown); }

void SubItemCard::retitle() {
    // Only the rows present now need it: later ones ask for the text when they are made.
    for (auto& r : parts_->rows) r->handle.set_tooltip_text(subItemHandleTip());
}

void SubItemCard::setRows(const std::vector<SubItemCardRow>& rows, int listHeight) { parts_->setRows(rows, listHeight); }

// The rows as shown, which leaves out new entries that came without a content.
std::vector<Uuid> SubItemCard::order() const {
    std::vector<Uuid> out;
    for (const auto& r : parts_->rows) out.push_back(r->uuid);
    return out;
}

}  // namespace ksv
