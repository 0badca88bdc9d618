// The intro's language selector: one chip per choice of the language list ("" follows the
// system), the first two shown until the toggle expands the rest. Tapping a chip chooses its
// language; tapping the chosen one again goes back to following the system.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Gtk {
class Widget;
}

namespace ksv {

// The choices in their order: follow the system, then the four languages.
inline constexpr std::array<std::string_view, 5> kLanguageChoices{"", "en", "zh", "es", "ja"};
// Chips shown while collapsed.
inline constexpr std::size_t kCollapsedLanguageChips = 2;

// "English", "中文", "Español", "日本語" in every language; "Follow System" in the current one.
std::string languageChoiceLabel(std::string_view code);
// The locale value a tap on `code` stores while `current` is stored.
std::string languageAfterTap(std::string_view code, std::string_view current);
// The locale the tour adopts on a first run: the system locale's language when the program
// speaks it, else none (the setting stays "").
std::string adoptedSystemLanguage(std::string_view systemLocale);

class LanguageChips {
public:
    explicit LanguageChips(std::function<void(std::string)> onChange);
    ~LanguageChips();
    LanguageChips(const LanguageChips&) = delete;
    LanguageChips& operator=(const LanguageChips&) = delete;

    // Marks the chip of the stored value and renews the labels in the current language.
    void show(std::string_view current);
    Gtk::Widget& widget();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
