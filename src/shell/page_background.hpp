// The bottom layer of the day and progress pages: the settings' background image (the dark one
// in a dark theme when there is one), scaled to cover the page, or the theme's surface colour
// when there is none or it does not load. A bundled image is named "assets/images/...", any
// other value is a file path.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/settings_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;

inline constexpr std::string_view kBundledImagePrefix = "assets/images/";

// The image value the page shows: in a dark theme `backgroundImageDark` when it is set, else
// (and in a light theme) `backgroundImage`; none when that is unset or empty.
std::optional<std::string> backgroundImageChoice(const SettingsModel& settings, bool dark);

// The file of an image value: a bundled image under `installRoot`, anything else as it is.
std::filesystem::path backgroundImageFile(std::string_view value, const std::filesystem::path& installRoot);

class PageBackground {
public:
    // Follows the settings and the theme for its whole life.
    explicit PageBackground(ProviderContainer& container);
    ~PageBackground();
    PageBackground(const PageBackground&) = delete;
    PageBackground& operator=(const PageBackground&) = delete;

    Gtk::Widget& widget();
    // The file whose image is drawn; none while the plain surface colour is.
    std::optional<std::filesystem::path> shownImage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
