/*
 * Builds a row of toggle chips, one per language choice, and a button that expands or collapses
 * the row. A tap never changes the selection by itself: the handler works out the next value, puts
 * the chips back as they were and passes that value to the callback. The owner then calls show
 * with the stored value, which marks the chips and renews labels and visibility in one pass.
 */
#include "shell/language_chips.hpp"

#include <gtkmm.h>

#include <vector>

#include "app/widgets/accessible.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::string languageChoiceLabel(std::string_view code) {
    if (code == "en") return "English";
    if (code == "zh") return "中文";
    if (code == "es") return "Español";
    if (code == "ja") return "日本語";
    return tr("Follow System", "跟随系统", "システムに従う", "Seguir al sistema");
}

// With "es" stored, a tap on "ja" gives "ja", while a tap on "es" gives the empty string.
std::string languageAfterTap(std::string_view code, std::string_view current) {
    return code == current ? std::string() : std::string(code);
}

std::string adoptedSystemLanguage(std::string_view systemLocale) {
    // The support check comes before the lookup, so an empty or unsupported locale never reaches
    // it.
    if (systemLocale.empty() || !AppLocalizations::isSupported(systemLocale)) return {};
    return AppLocalizations::lookup(systemLocale).localeName();
}

struct LanguageChips::Impl {
    std::function<void(std::string)> onChange;
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 8};
    std::vector<std::unique_ptr<Gtk::ToggleButton>> chips;
    Gtk::Button toggle;
    bool expanded = false;
    bool showing = false;  // set_active emits "clicked": those are not the user's taps
    std::string current;

    explicit Impl(std::function<void(std::string)> f) : onChange(std::move(f)) {
        box.set_halign(Gtk::ALIGN_START);
        for (std::string_view code : kLanguageChoices) {
            auto chip = std::make_unique<Gtk::ToggleButton>();
            chip->get_style_context()->add_class("ksv-chip");
            std::string value(code);
            chip->signal_clicked().connect([this, value] {
                if (showing) return;
                // The toggle button has already flipped itself when "clicked" arrives, so the next
                // value is worked out from the stored one and not from the button's state.
                std::string next = languageAfterTap(value, current);
                // Put the chip back as the stored value has it until the new value arrives.
                show(current);
                onChange(next);
            });
            box.pack_start(*chip, Gtk::PACK_SHRINK);
            chips.push_back(std::move(chip));
        }
        toggle.set_relief(Gtk::RELIEF_NONE);
        toggle.signal_clicked().connect([this] {
            expanded = !expanded;
            show(current);
        });
        box.pack_start(toggle, Gtk::PACK_SHRINK);
        box.show_all();
        // A show_all of the page must not bring back the chips the collapsed state hides.
        for (auto& chip : chips) chip->set_no_show_all(true);
    }

    void show(std::string_view value) {
        current = std::string(value);
        // Raised around the whole loop, because each set_active that changes a chip would
        // otherwise come back as a tap and call onChange.
        showing = true;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            auto& chip = *chips[i];
            chip.set_label(languageChoiceLabel(kLanguageChoices[i]));
            chip.set_active(kLanguageChoices[i] == value);
            // Collapsed, only indexes 0 and 1 pass the test; expanded, all five do.
            chip.set_visible(expanded || i < kCollapsedLanguageChips);
        }
        showing = false;
        toggle.set_image_from_icon_name(expanded ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
        std::string name = expanded ? tr("Fewer languages", "收起语言", "言語を折りたたむ", "Menos idiomas")
                                    : tr("More languages", "更多语言", "その他の言語", "Más idiomas");
        setAccessibleName(toggle, name);
        toggle.set_tooltip_text(name);
    }
};

LanguageChips::LanguageChips(std::function<void(std::string)> onChange)
    : impl_(std::make_unique<Impl>(std::move(onChange))) {
    impl_->show("");
}
LanguageChips::~LanguageChips() = default;
void LanguageChips::show(std::string_view current) { impl_->show(current); }
Gtk::Widget& LanguageChips::widget() { return impl_->box; }

}  // namespace ksv
