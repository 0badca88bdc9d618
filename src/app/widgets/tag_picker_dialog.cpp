#include "app/widgets/tag_picker_dialog.hpp"

#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>

#include <memory>

#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_styles.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {
std::string tagPickerFolded(std::string_view text) {
    gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
    std::string out = folded ? folded : "";
    g_free(folded);
    return out;
}

class TagPickerDialogView : public Gtk::Dialog {
public:
    TagPickerDialogView() : Gtk::Dialog(tr("Select ", "选择 ", "選択: ", "Seleccionar ") + "tags", true) {
        set_name("tag-picker-dialog");
        set_default_size(320, 420);
        search_.set_placeholder_text(tr("Search", "搜索", "検索", "Buscar"));
        setAccessibleName(search_, tr("Search", "搜索", "検索", "Buscar"));
        search_.signal_search_changed().connect([this] { render(); });
        list_.set_orientation(Gtk::ORIENTATION_VERTICAL);
        scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll_.set_vexpand(true);
        scroll_.add(list_);
        empty_.set_text(tr("No items available", "没有可用项目", "項目がありません", "No hay elementos disponibles"));
        empty_.get_style_context()->add_class("dim-label");
        auto* area = get_content_area();
        area->set_spacing(8);
        area->set_border_width(12);
        area->pack_start(search_, Gtk::PACK_SHRINK);
        area->pack_start(empty_, Gtk::PACK_SHRINK);
        area->pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
        add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), GTK_RESPONSE_CANCEL);
        show_all_children();
        render();
    }
    void setTags(std::vector<std::string> tags) {
        tags_ = std::move(tags);
        render();
    }
    std::optional<std::string> chosen;

private:
    void render() {
        for (auto& b : rows_) list_.remove(*b);
        rows_.clear();
        for (const auto& tag : tagsMatching(tags_, search_.get_text().raw())) {
            auto b = std::make_unique<Gtk::Button>(tag);
            b->set_relief(Gtk::RELIEF_NONE);
            if (auto* label = dynamic_cast<Gtk::Label*>(b->get_child())) label->set_xalign(0);
            b->signal_clicked().connect([this, tag] {
                chosen = tag;
                response(GTK_RESPONSE_OK);
            });
            list_.pack_start(*b, Gtk::PACK_SHRINK);
            b->show();
            rows_.push_back(std::move(b));
        }
        empty_.set_visible(tags_.empty());
    }

    Gtk::SearchEntry search_;
    Gtk::Label empty_;
    Gtk::ScrolledWindow scroll_;
    Gtk::Box list_;
    std::vector<std::unique_ptr<Gtk::Button>> rows_;
    std::vector<std::string> tags_;
};

// Fills the open dialog when the source answers; a dialog already closed is left alone.
Task<void> fillTagPickerDialog(std::shared_ptr<std::unique_ptr<TagPickerDialogView>> holder, TagSource source) {
    std::vector<std::string> tags;
    try {
        tags = co_await source();
    } catch (const std::exception& e) {
        Logger::instance().warning("The plan tags could not be read", e.what());
        co_return;
    }
    if (*holder) (*holder)->setTags(std::move(tags));
}
}  // namespace

std::vector<std::string> tagsMatching(const std::vector<std::string>& tags, std::string_view typed) {
    if (typed.empty()) return tags;
    const std::string needle = tagPickerFolded(typed);
    std::vector<std::string> out;
    for (const auto& tag : tags) {
        if (tagPickerFolded(tag).find(needle) != std::string::npos) out.push_back(tag);
    }
    return out;
}

Task<std::optional<std::string>> showTagPickerDialog(Gtk::Widget* over, TagSource tags) {
    ensureFilterWidgetStyles();
    auto holder = std::make_shared<std::unique_ptr<TagPickerDialogView>>(std::make_unique<TagPickerDialogView>());
    if (tags) spawn(fillTagPickerDialog(holder, std::move(tags)), "reading the plan tags");
    const int id = co_await awaitDialogResponse(**holder, over);
    std::optional<std::string> chosen = id == GTK_RESPONSE_OK ? (*holder)->chosen : std::nullopt;
    holder->reset();
    co_return chosen;
}

}  // namespace ksv
